// The local-client bridge: the shortcuts between the server and the client that the design
// allows because a listen server and its local client share one process. Everything else
// between the two ends goes through messages; these few steps take the short way:
//   - whether this process has a client at all (a dedicated server has none): the host
//     commands, loading a game, the game program's builtins, the modal question of the
//     screen, the CD player and the host's start-up ask it;
//   - whether the local client records a demo (the program's effects then go as messages);
//   - the host's "viewmodel" commands reading and writing the local client's model table;
//   - the listen server's extra effects on its own client ("extra_fx": impact puffs, a spike's
//     ricochet sound) and the game program's local-only effects (particle bursts and coloured
//     lines drawn by the local client's particle systems);
//   - the game program's local-only steps: its centre text, its sounds (the client's view and
//     sound table), the contents at a point of the client's world, a menu slot's cvar names;
//   - the server's own steps on its client: the strafe roll of the player's view angles,
//     the bounding-box debug lines, clearing the coronas and loading the map shots of a new
//     level, and closing the local connection or clearing the client's level records with
//     the server's;
//   - the datagram driver's connect steps on the client's screen and menu (refreshing the
//     screen while it waits, the reason of a failure, the menu to go back to);
//   - the screen's "rotate90" turning the local server's player.
// The engine fills `local_client_bridge` at start-up (Host_InstallHooks, host/engine.h); an
// entry left null answers as a dedicated server does: no client, nothing drawn or played,
// no player to turn. Neither end includes the other's headers for these steps.
// Owns: `local_client_bridge` and the LocalClient_* / LocalServer_* calls.
// Depends on: vector math.
#pragma once

#include "foundation/mathlib.h"

struct ModelRecord;
struct sfx_t;

struct LocalClientBridge {
    // --- The local client, asked by the server and the host ---------------------------------
    int (*present)();    // a client runs in this process
    int (*recording)();  // it records a demo
    // The client's model table (indices checked by the callers).
    ModelRecord* (*model)(int index);
    void (*set_model)(int index, ModelRecord* model);
    float (*extra_effects)();  // the "extra_fx" level
    void (*impact_puffs)(const Vector3& point);
    void (*ricochet_sound)(const Vector3& point);
    void (*particle_effect)(const Vector3& point, const Vector3& direction, int colour, int count);
    void (*coloured_line)(const Vector3& start, const Vector3& end, const Vector3& colour);
    void (*center_text)(const char* text);
    // The origin of the client's view entity; 0 when it has none in range.
    int (*view_origin)(Vector3* origin);
    sfx_t* (*sound)(int index);  // the client's sound table (index checked by the callers)
    int (*point_contents)(const Vector3& point);
    void (*menu_item_cvars)(int item, const char** label_cvar, const char** command_cvar);
    float (*strafe_roll)(const Vector3& angles, const Vector3& velocity);
    void (*debug_line)(const Vector3& start, const Vector3& end);
    void (*clear_coronas)();
    void (*load_map_shots)(const char* map_name);
    void (*close_connection)();  // only when connected
    void (*clear_level)();       // the client's sign-on and level records

    // --- The local client, asked by the datagram driver while it connects -------------------
    void (*refresh_screen)();
    void (*connect_failed)(const char* reason);
    void (*connect_ended)(int accepted);  // back to the menu after a failure, when asked

    // --- The local server, asked by the client's screen --------------------------------------
    // Turns the local server's player by degrees about the vertical; 0 without a running level.
    int (*turn_player)(float degrees);
};

extern LocalClientBridge local_client_bridge;

// A client runs in this process (false on a dedicated server).
bool LocalClient_Present();
bool LocalClient_Recording();
// The local client's model in slot index, or null (no client, or index outside 0..MAX_MODELS-1).
ModelRecord* LocalClient_Model(int index);
// Puts model into the local client's slot index; nothing without a client or outside the table.
void LocalClient_SetModel(int index, ModelRecord* model);
// The "extra_fx" level of the local client; 0 without one, so a dedicated server adds none.
float LocalClient_ExtraEffects();
void LocalClient_ImpactPuffs(const Vector3& point);
void LocalClient_RicochetSound(const Vector3& point);
void LocalClient_ParticleEffect(const Vector3& point, const Vector3& direction, int colour, int count);
void LocalClient_ColouredLine(const Vector3& start, const Vector3& end, const Vector3& colour);
void LocalClient_CenterText(const char* text);
// The origin of the local client's view entity; false without one.
bool LocalClient_ViewOrigin(Vector3* origin);
// The local client's sound in slot index, or null (no client, or index outside 0..MAX_SOUNDS-1).
sfx_t* LocalClient_Sound(int index);
// The contents at point of the local client's world; false without a client (the caller then
// asks the server's world, as the client does when it has no world).
bool LocalClient_PointContents(const Vector3& point, int* contents);
// The names of a menu slot's two cvars; false without a client.
bool LocalClient_MenuItemCvars(int item, const char** label_cvar, const char** command_cvar);
// The roll the client's view takes from strafing; 0 without a client.
float LocalClient_StrafeRoll(const Vector3& angles, const Vector3& velocity);
void LocalClient_DebugLine(const Vector3& start, const Vector3& end);
void LocalClient_ClearCoronas();
void LocalClient_LoadMapShots(const char* map_name);
void LocalClient_CloseConnection();
void LocalClient_ClearLevel();
void LocalClient_RefreshScreen();
void LocalClient_ConnectFailed(const char* reason);
void LocalClient_ConnectEnded(bool accepted);
// Turns the local server's player; false when there is none.
bool LocalServer_TurnPlayer(float degrees);
