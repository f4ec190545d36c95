// Client messages and player movement: reading each client's messages, the allowed client
// commands, the move command, and applying it to the player's entity.
#include "server/server.h"

void SV_ProcessClients() {}
int SV_ReadClientMessage() { return 1; }
void SV_ReadMoveCommand(ClientSlot*) {}
void SV_RunClientMove() {}
void SV_ComputeIdealPitch() {}
void SV_SwimMove() {}
void SV_WalkOrAirMove() {}
void SV_EndWaterJump() {}
void SV_DecayPunchAngle() {}
void SV_ApplyGroundFriction() {}
void SV_ApplyAcceleration() {}
void SV_ApplyAirAcceleration(Vector3) {}
void SV_RexecClient(const char*, ...) {}
int SV_ClientCommandAllowed(const char*) { return 0; }
