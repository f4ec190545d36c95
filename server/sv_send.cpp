// Entity updates and client data: the fat visibility set around each client's eye, the
// selection and bits of every entity update, the player data, and the end-of-frame entity step.
#include "server/server.h"

uint8_t* SV_VisibilityNearPoint(const Vector3&) { return nullptr; }
int SV_VisibilitySize() { return 0; }
void SV_WriteEntityUpdates(Edict*, MessageBuffer*) {}
void SV_WritePlayerData(Edict*, MessageBuffer*) {}
void SV_EndFrameEntities() {}
void SV_MouseHudPick(Edict*) {}
void SV_DrawEdictBox(Edict*) {}
