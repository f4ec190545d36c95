// Client connection, sign-on and frame: connecting and disconnecting, the answers to the four
// sign-on stages, reading and parsing every waiting server message each frame and sending the
// move and the reliable text. The demo loop it steps is a module of its own (cl_demoloop.h).
// Every number a server message carries is checked against the table it indexes before use;
// whatever a server or a demo sends can end the game (Host_Error) but never the process.
// Depends on: the host, the net layer, the protocol codec, the model table, the command and
// cvar tables, memory (hunk), the particle effects (fx/) and the sound system. The records it
// fills (`client_conn`, `cl`, the entity arrays, the light pools) and its cvars are declared in
// client/client_state.h, which code that only reads them includes instead.
#pragma once

#include "client/cl_demoloop.h"  // the demo loop, a module of its own below the menus
#include "client/client_state.h"  // the records this module fills, its cvars
#include "foundation/msg.h"

// --- Connection, sign-on and frame ---------------------------------------------------------

void CL_Startup();
// Hands the server's mouse-HUD picking the local mouse buttons and HUD cursor (part of the
// start-up).
void CL_ConnectLocalMouse();
void CL_ResetLevelState();
void CL_EstablishConnection(const char* host);
void CL_CloseConnection();
void CL_LeaveServer_f();
void CL_AnswerSignon();
int CL_ReadFromServer();
void CL_WriteToServer();
// The reliable message to the server (forwarded console commands); null before CL_Startup.
MessageBuffer* CL_ReliableMessage();

void CL_ListEntities_f();
void CL_SetFog_f();
void CL_ShowTracePos_f();
void CL_ShowViewPos_f();
void CL_ShowMapName_f();

// --- Server-message parsing ----------------------------------------------------------------

void CL_ParseServerMessage();
RenderEntity* CL_EntityNum(int number);
void CL_KeepaliveMessage();
void CL_NewTranslation(int slot);
void CL_ParseStartSoundPacket();
void CL_ReadServerInfo();
void CL_ParseModel(int bits);
void CL_ReadBaseline(RenderEntity* ent);
void CL_ReadClientData();
void CL_ReadStaticEntity();
void CL_ReadStaticEntityAlpha();
void CL_ReadStaticSound();

// --- Demos (recording and playback) --------------------------------------------------------

// The next server message into net_inmessage: 0 none waiting, 1 reliable, 2 unreliable, -1
// the connection failed.
int CL_GetMessage();
void CL_StopPlayback();
void CL_Stop_f();
void CL_Record_f();
void CL_PlayDemo_f();
void CL_TimeDemo_f();

// --- Entity relink, dynamic lights and entity effects -------------------------------------

DynamicLight* CL_ClaimDynamicLight(int key);
void CL_FadeDynamicLights();
float CL_InterpolationFraction();
void CL_ApplyEntityEffects(int effects, int effects2, int effectnum, int model_flags, RenderEntity* ent,
                           int light_key);
void CL_LinkFrameEntities();
