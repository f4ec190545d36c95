// Built-in functions of the game program: the numbered engine services a program calls (a
// function whose first statement is -k is built-in k, run from slot k of pr_builtintable),
// their calling convention, the join buffer and the string result buffer they share, the
// send rule that decides whether a built-in acts on the local client directly or sends a
// server message, and the classic set in slots 0 to 78.
// Parameters are read with the interpreter's PR_Parm* helpers (entity values and string
// offsets checked there) and results written with PR_Return*; every number a program passes
// that indexes a table (a precache slot, a light style, a message destination, a client) is
// checked here and a bad one is a run error of the program, never a fault of the engine.
// Depends on: the interpreter and program layout (server/progs), edicts and world collision,
// the server state and its messages (server.h, protocol.h), the model table, cvars and
// commands, and the local client's sound, print and particle entry points.
#pragma once

#include <cstdint>

#include "foundation/mathlib.h"

struct Edict;
struct MessageBuffer;

// Texts joined from several string parameters: at most 255 characters, longer ones are cut.
constexpr int PF_JOIN_BUFFER_SIZE = 256;
// Results of the number-to-text, vector-to-text and cvar-text built-ins: at most 127
// characters, in the engine-memory scratch string of the program strings.
constexpr int PF_STRING_RESULT_SIZE = 128;
// Slots of the classic set.
constexpr int PF_CLASSIC_SLOTS = 79;

// Puts the classic built-ins into slots 0 to 78 (slots without a function there get the
// "unimplemented builtin" run error).
void PR_InstallClassicBuiltins();

// The send rule of the built-ins that may act on the local client directly (sound, print to
// all, print to one, centre print, particles): 1 when they send their server message (the
// local client records a demo, deathmatch or coop is set, or there is no local client at all,
// as on a dedicated server), 0 when they act locally (single player without a recording).
int PF_SendsMessages();

// Every string parameter from `first` to the last of the call joined (cut at 255 characters).
// Valid until the next call.
const char* PF_JoinStrings(int first);
// The buffer chosen by WriteDest (parameter 0): 0 the level's unreliable datagram, 1 the
// reliable message of the client in the message-entity global, 2 the reliable broadcast, 3
// the sign-on buffer; any other value is a run error.
MessageBuffer* PF_WriteDest();
// Sets mins, maxs and size and relinks without trigger touches; a mins component above the
// maxs component is the run error "backwards mins/maxs".
void PF_SetBounds(Edict* entity, const Vector3& mins, const Vector3& maxs);
// The flame models replaced by fire models when gl_particle_fire is set and the fire model is
// already precached; the name itself otherwise.
const char* PF_FlameToFire(const char* name);
// The next client entity in use, alive and targetable after `previous` (wrapping), with its
// visibility row stored for the visible-client built-in.
int PF_NextVisibleClient(int previous);
// Formatting of the number-to-text and vector-to-text built-ins into a buffer of size bytes
// (cut at the buffer; huge values never overrun it).
void PF_FormatFloat(char* out, int size, float value);
void PF_FormatVector(char* out, int size, const Vector3& v);
// A client entity's number 1..max clients, or 0 when the entity is not a client.
int PF_ClientNumber(const Edict* entity);

// The classic built-ins (slot numbers in pr_builtins.cpp).
void PF_Unimplemented();
void PF_ComputeAxes();
void PF_PlaceEntity();
void PF_AssignModel();
void PF_AssignSize();
void PF_DebugBreak();
void PF_RandomUnit();
void PF_StartEntitySound();
void PF_NormalizeVec();
void PF_ServerError();
void PF_EntityError();
void PF_VecLength();
void PF_VecYaw();
void PF_SpawnEntity();
void PF_RemoveEntity();
void PF_TraceSegment();
void PF_PickVisibleClient();
void PF_Find();
void PF_precache_sound();
void PF_precache_model();
void PF_ClientCommand();
void PF_FindInRadius();
void PF_BroadcastPrint();
void PF_ClientPrint();
void PF_DeveloperPrint();
void PF_FloatToString();
void PF_VecToString();
void PF_PrintAllEdicts();
void PF_StatementTraceOn();
void PF_StatementTraceOff();
void PF_PrintEdict();
void PF_WalkStep();
void PF_DropToGround();
void PF_SetLightStyle();
void PF_RoundNearest();
void PF_RoundDown();
void PF_RoundUp();
void PF_CheckGround();
void PF_ContentsAt();
void PF_Absolute();
void PF_AutoAim();
void PF_CvarValue();
void PF_LocalCommand();
void PF_NextEntity();
void PF_SpawnParticles();
void PF_TurnToIdealYaw();
void PF_DirectionAngles();
void PF_MsgByte();
void PF_MsgChar();
void PF_MsgShort();
void PF_MsgLong();
void PF_MsgCoord();
void PF_MsgAngle();
void PF_MsgString();
void PF_MsgEntity();
void PF_IgnorePrecache();
void PF_FreezeAsStatic();
void PF_QueueLevelChange();
void PF_AssignCvar();
void PF_ClientCenterPrint();
void PF_StaticSound();
void PF_LoadSpawnParms();
