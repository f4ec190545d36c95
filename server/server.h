// Server: the running level (`server_state`) and the client slots that live across levels
// (`server_persistent`; their records are server_state.h's), starting a level from a map, attaching connections and signing them
// on, the level's broadcast buffers, baselines, sounds and particles, the per-client frame
// datagram with its entity updates over the fat visibility set, reading client messages and
// applying moves, the physics of every movetype, and monster steps.
// Files: sv_main.cpp (level and slots), sv_send.cpp (entity updates, client data, frame
// datagrams), sv_user.cpp (client messages and moves), sv_phys.cpp (physics), sv_move.cpp
// (monster movement).
// Depends on: the game program (progs, interpreter, edicts), world collision, the model table,
// the protocol, the net layer, message buffers, cvars and commands, the host.
#pragma once

#include <cstdint>

#include "common/protocol.h"
#include "foundation/cvar.h"
#include "foundation/mathlib.h"
#include "foundation/msg.h"
#include "net/net.h"
#include "server/progs/progs.h"
#include "server/server_state.h"  // the level and the slots

struct ModelRecord;
struct TraceResult;

// The client being processed and its entity.
extern ClientSlot* host_client;
extern Edict* host_player;
// The mouse-HUD pointer position in HUD pixels that picture entities are tested against.
extern int sv_mousehud_x, sv_mousehud_y;
// The local client's mouse as the mouse-HUD picking reads it: whether a mouse button key
// (200, 201) is held, and the pointer where the HUD cursor is drawn. Filled by the client at
// its start-up (the server sits below it); without a client (a dedicated server) no button is
// held and the pointer stays at 0, 0.
struct ServerLocalMouse {
    int (*button_held)(int key);
    void (*pointer)(int* x, int* y);
};
extern ServerLocalMouse sv_local_mouse;
// Takes the local client's pointer into sv_mousehud_x, sv_mousehud_y.
void SV_ReadMouseHudPointer();

// Server cvars.
extern ConsoleVar sv_maxvelocity, sv_gravity, sv_friction, mod_smartroute, edgefriction,
    sv_stopspeed, sv_maxspeed, sv_accelerate, sv_idealpitchscale, sv_aim, sv_nostep,
    sp_nofarsound, impaim, sv_stepsize, sv_skyvalue, sv_skydim, sv_skyspeedscale,
    sv_skyflattern, sv_dismin, r_autolava, r_autohell, r_autotele, r_autosnow, r_autorain,
    r_autofogwater, r_autofogfog, r_autowindx, r_autowindy, r_autowindz, r_autobubbleglobal,
    r_autolightday, r_autozing, r_autobubbles, r_autofoot, r_autograss, r_grassdensity,
    r_grasspeed;
// The server also reads cvars the renderer and the client register (gl_particle_fire,
// mod_showbbox, r_efflies, mod_progs...: common/shared_cvars.h) through their records, and
// extra_fx through the local-client bridge: a dedicated server never registers them, so they
// keep their zero number and default text.

// --- Level and slots (sv_main.cpp) -----------------------------------------------------------

// Registers the server cvars, then builds the inline-model names.
void SV_RegisterCvars();
// "*0" .. "*255".
const char* SV_InlineModelName(int number);
// 1 when a map name may be used in paths and command lines: not empty, at most 63
// characters, no ';', quotes, line ends or other control characters, no "..", no '/', '\\' or
// ':'.
int SV_IsSafeMapName(const char* name);
// Starts a level from a map; the server stays inactive when the map cannot be loaded. The
// name is copied first, so it may point into server_state (the running map's name). A name
// SV_IsSafeMapName refuses is reported and changes nothing.
void SpawnServer(const char* mapname);
// 1 while SpawnServer runs: a recoverable error raised then belongs to the map being started.
extern int sv_level_starting;
inline void SV_SpawnServer(const char* mapname)
{
    SpawnServer(mapname);
}
void SV_StartSound(Edict* entity, int channel, const char* sample, int volume, float attenuation);
void SV_WriteParticleEffect(const Vector3& origin, const Vector3& direction, int colour, int count);
// Index of the name in the model precache; 0 for a null or empty name; absent: Host_Error.
int SV_ModelIndex(const char* name);
void Host_CheckForNewClients();
void SV_AttachClient(int slot_number);
void SV_SendLevelInfo(ClientSlot* client);
void SV_ResetDatagram();
void SV_SendFrameMessages();
void SV_StoreSpawnParms();
void SV_BroadcastReconnect();
void SV_WriteBaselines();
// 1 sent, 0 the client was dropped.
int SV_SendFrameDatagram(ClientSlot* client);
void SV_SendKeepAlive(ClientSlot* client);
void SV_BroadcastFragChanges();
// The "prespawn" answer: appends the whole sign-on buffer and "svc_signonnum 2" to the slot's
// reliable message and marks the sign-on due. The send phase hands the net layer at most
// SV_RELIABLE_CHUNK bytes of whole commands at a time, so a message of any size goes out.
void SV_QueueSignon(ClientSlot* client);
// Sends the next piece of the slot's reliable message (whole commands, at most
// SV_RELIABLE_CHUNK bytes when they can be told apart); -1 when the connection failed.
int SV_SendReliablePiece(ClientSlot* client);

// --- The host's side of the client slots (sv_clients.cpp) -----------------------------------

// Prints into host_client's reliable message (svc_print / svc_stufftext), and svc_print to
// every active, spawned client.
void Host_TellClient(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Host_StuffClient(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Host_TellAllClients(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Drops host_client.
void Host_RemoveClient(int crash);
void Host_ShutdownServer(int crash);
// Level memory: the model table's entries, the hunk above the host's mark, and the records
// of the level on both ends.
void Host_ClearLevelMemory();

// --- Entity updates and client data (sv_send.cpp) ---------------------------------------------

// The fat visibility set around a point: (leaf count + 31) / 8 bytes, valid until the next call.
uint8_t* SV_VisibilityNearPoint(const Vector3& point);
int SV_VisibilitySize();
void SV_WriteEntityUpdates(Edict* player, MessageBuffer* message);
void SV_WritePlayerData(Edict* player, MessageBuffer* message);
void SV_EndFrameEntities();
void SV_MouseHudPick(Edict* entity);
void SV_DrawEdictBox(Edict* entity);

// --- Client messages and moves (sv_user.cpp) --------------------------------------------------

void SV_ProcessClients();
// 1 keep the client, 0 drop it.
int SV_ReadClientMessage();
void SV_ReadMoveCommand(ClientSlot* client);
void SV_RunClientMove();
void SV_ComputeIdealPitch();
void SV_SwimMove();
// Turns the player entity of the program's `self` (the local player) by degrees about the
// vertical, fixed on its client; 0 without a running level. The screen's "rotate90" reaches
// it through the local-client bridge (common/local_client.h).
int SV_TurnLocalPlayer(float degrees);
void SV_WalkOrAirMove();
void SV_EndWaterJump();
void SV_DecayPunchAngle();
void SV_ApplyGroundFriction();
void SV_ApplyAcceleration();
void SV_ApplyAirAcceleration(Vector3 wishveloc);
void SV_RexecClient(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// 1 when a remote client may run this command line: its whole first word, as the command
// tokenizer reads it, is one of the allowed commands (compared without regard to case). The
// line is tokenized as a side effect.
int SV_ClientCommandAllowed(const char* text);

// --- Physics (sv_phys.cpp) --------------------------------------------------------------------

// Blocked bits of the fly move and velocity clipping.
enum { SV_BLOCKED_FLOOR = 1, SV_BLOCKED_WALL = 2 };

void SV_Physics();
void SV_Physics_client(Edict* entity, int client_number);
// 0 when the entity was freed by its think, else 1.
int SV_RunEdictThink(Edict* entity);
void SV_RunImpact(Edict* e1, Edict* e2);
int SV_DeflectVelocity(const Vector3& in, const Vector3& normal, Vector3* out, float overbounce);
int SV_FlyMove(Edict* entity, float time, TraceResult* steptrace);
// The trace of the move (TraceResult is world collision's).
TraceResult SV_ShoveEdict(Edict* entity, const Vector3& push);
void SV_ClampVelocity(Edict* entity);
void SV_ApplyGravity(Edict* entity);
void SV_PullTowardPoint(Edict* entity);
void SV_PullTowardEntity(Edict* entity);
int SV_ProbeWaterLevel(Edict* entity);
void SV_WaterTransition(Edict* entity);
void SV_RunUnstick(Edict* entity);
void SV_WalkWithSteps(Edict* entity);
void SV_PusherPhysics(Edict* entity);
void SV_TossPhysics(Edict* entity);
void SV_StepPhysics(Edict* entity);
void SV_AttachPhysics(Edict* entity);
void SV_FollowPhysics(Edict* entity);
void SV_NoclipPhysics(Edict* entity);
// Contents of the world's point hull at a point (-1, empty, when no level is loaded): the probes
// of water level, water transitions and footing.
int SV_WorldContents(const Vector3& point);

// --- Monster movement (sv_move.cpp) -----------------------------------------------------------

// The step-toward-goal built-in: self is the monster, the distance is parameter 0.
void SV_StepTowardGoal();
int SV_StepInDirection(Edict* entity, float yaw, float distance);
int SV_TryMonsterStep(Edict* entity, const Vector3& move, int relink);
int SV_HasFooting(Edict* entity);
void SV_PickChaseDirection(Edict* entity, Edict* goal, float distance);
int SV_WithinReach(Edict* entity, Edict* goal, float distance);
void SV_SetPartialGround(Edict* entity);
