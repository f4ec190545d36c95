// Server level and client slots: the server cvars, starting a level from a map, attaching
// connections, the level information, sounds and particles of the level's unreliable
// datagram, baselines, and the send phase at the end of every server frame.
#include "server/server.h"

ServerState server_state;
ServerPersistent server_persistent;
ClientSlot* host_client = nullptr;
Edict* host_player = nullptr;
int sv_mousehud_x = 0, sv_mousehud_y = 0;

void SV_RegisterCvars() {}
const char* SV_InlineModelName(int) { return ""; }
int SV_IsSafeMapName(const char*) { return 0; }
void SpawnServer(const char*) {}
void SV_StartSound(Edict*, int, const char*, int, float) {}
void SV_WriteParticleEffect(const Vector3&, const Vector3&, int, int) {}
int SV_ModelIndex(const char*) { return 0; }
void Host_CheckForNewClients() {}
void SV_AttachClient(int) {}
void SV_SendLevelInfo(ClientSlot*) {}
void SV_ResetDatagram() {}
void SV_SendFrameMessages() {}
void SV_StoreSpawnParms() {}
void SV_BroadcastReconnect() {}
void SV_WriteBaselines() {}
int SV_SendFrameDatagram(ClientSlot*) { return 1; }
void SV_SendKeepAlive(ClientSlot*) {}
void SV_BroadcastFragChanges() {}
void SV_QueueSignon(ClientSlot*) {}
