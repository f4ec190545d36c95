// Fog zones: the target of a fog transition held in seven cvars, the commands that save, load
// and show it, and the per-scene step that moves the current fog toward it.
// Depends on: cvars, commands and the command buffer, the search path and the hunk, the client
// (a map must be loaded to save).
#pragma once

struct ConsoleVar;

// The current fog and the transition target (registered by the renderer set-up).
extern ConsoleVar gl_fogenable, gl_fogstart, gl_fogend, gl_fogred, gl_fogblue, gl_foggreen;
extern ConsoleVar zone_foggreen, zone_fogblue, zone_fogred, zone_speed, zone_enable, zone_start, zone_end;

// One scene's step of the transition: each fog colour moves by zone_speed * 0.01 and each
// distance by zone_speed toward its target; once all five arrived zone_enable becomes 0.
void R_FogZoneTransition();

void R_LoadZone_f();
void R_SaveZone_f();
void R_ShowZone_f();
void R_Auto2Zone_f();
