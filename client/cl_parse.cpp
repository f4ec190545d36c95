// Server-message parsing (see client/client.h).
#include "client/client.h"

void CL_ParseServerMessage() {}
RenderEntity* CL_EntityNum(int number) { return &client_entities[0]; }
void CL_KeepaliveMessage() {}
void CL_NewTranslation(int) {}
void CL_ParseStartSoundPacket() {}
void CL_ReadServerInfo() {}
void CL_ParseModel(int) {}
void CL_ReadBaseline(RenderEntity*) {}
void CL_ReadClientData(int) {}
void CL_ReadStaticEntity() {}
void CL_ReadStaticEntityAlpha() {}
void CL_ReadStaticSound() {}
