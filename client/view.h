// View effects: each frame fills the renderer's view record (eye and angles) and places the
// weapon model, adding bobbing, strafe roll, damage kick, idle sway, automatic pitch centring
// and step smoothing; keeps the screen's colour shifts (liquids, damage, bonus flashes,
// power-ups) and mixes them into the blend drawn over the scene; reads the damage message.
// Everything that arrives from the server (damage, angles, shift strengths, stat numbers) is
// bounded before use, and a value that is not a finite number is refused, so a peer can
// never put the eye or the blend out of range.
// Depends on: the client records, cvars and commands, vector math, the screen layer (whether
// the console covers the screen), the renderer (R_RenderView), HUD text, sound, the chase
// camera.
#pragma once

#include <cstdint>

#include "client/chase.h"

struct ConsoleVar;
struct Vector3;
struct ColourShift;
struct DamageMsg;

// Cvars, registered by View_Startup in this order.
extern ConsoleVar v_centermove;
extern ConsoleVar v_centerspeed;
extern ConsoleVar v_iyaw_cycle;
extern ConsoleVar v_iroll_cycle;
extern ConsoleVar v_ipitch_cycle;
extern ConsoleVar v_iyaw_level;
extern ConsoleVar v_iroll_level;
extern ConsoleVar v_ipitch_level;
extern ConsoleVar v_idlescale;
extern ConsoleVar cl_crossx;
extern ConsoleVar cl_crossy;
extern ConsoleVar gl_cshiftpercent;
extern ConsoleVar scr_ofsx;
extern ConsoleVar scr_ofsy;
extern ConsoleVar scr_ofsz;
extern ConsoleVar cl_rollspeed;
extern ConsoleVar cl_rollangle;
extern ConsoleVar cl_bob;
extern ConsoleVar cl_bobk2;
extern ConsoleVar cl_stepsound;
extern ConsoleVar cl_bobcycle;
extern ConsoleVar cl_bobup;
extern ConsoleVar v_kicktime;
extern ConsoleVar v_kickroll;
extern ConsoleVar v_kickpitch;
extern ConsoleVar v_gamma;

// The fixed shifts of the eye's contents; the empty one is changed by "v_cshift".
extern ColourShift cshift_empty;
extern ColourShift cshift_water;
extern ColourShift cshift_slime;
extern ColourShift cshift_lava;

// The gamma table (identity: gamma changes only make the screen lay the view out again) and
// the last gamma value taken.
extern uint8_t view_gamma_table[256];
extern float view_last_gamma;

// View state that lives for the whole run (the colour shifts and the pitch drift are in cl).
struct ViewKick {
    float time;   // seconds left
    float roll;
    float pitch;
};
extern ViewKick view_kick;
extern float view_step_height;  // the smoothed eye height over steps
// Second-generation weapon bob: phase and amplitude. They belong to the level: a new level
// (another world model, or a client time that went back) starts them again at 0.
extern float view_bob2_phase;
extern float view_bob2_amplitude;

void View_Startup();

// The 3-D view of a frame (from the screen update) and the colour blend (once a frame after
// it).
void View_RenderFrame();
void View_RefreshPalette();

// The damage message (svc_damage) and the pitch drift.
void View_ReadDamage(const DamageMsg& damage);
void View_HaltPitchDrift();
void View_DriftPitch();

// The contents shift for the contents code at the eye, and the mix of the four shifts into
// screen_blend (client/client_state.h; both from the renderer's frame set-up).
void View_ContentsShift(int contents);
void View_MixBlend();
void View_PowerupShift();
// 1 when v_gamma changed since it was last taken.
int View_CheckGamma();

// The roll of the view while strafing (the server's player movement uses it too).
float View_StrafeRoll(const Vector3& angles, const Vector3& velocity);
float View_ComputeBob();
void View_ApplyRoll();
void View_AddIdleSway(float scale);
void View_BoundViewOrigin();
void View_ComputeView();
void View_IntermissionView();

// Console commands.
void View_ColourShift_f();
void View_BonusFlash_f();
void View_CenterView_f();
