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
//   - the screen's "rotate90" turning the local server's player.
// The engine fills `local_client_bridge` at start-up (Host_InstallHooks, host/engine.h); an
// entry left null answers as a dedicated server does: no client, nothing drawn or played,
// no player to turn. Neither end includes the other's headers for these steps.
// Owns: `local_client_bridge` and the LocalClient_* / LocalServer_* calls.
// Depends on: vector math.
#pragma once

#include "foundation/mathlib.h"

struct ModelRecord;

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
// Turns the local server's player; false when there is none.
bool LocalServer_TurnPlayer(float degrees);
