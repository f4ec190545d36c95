// Client connection, sign-on and frame (see client/client.h).
#include "client/client.h"

#include "foundation/cvar.h"

ClientConnection client_conn = {.state = CONN_DISCONNECTED, .demo_loop_index = -1, .forcetrack = -1};
ClientLevelState cl;
RenderEntity client_entities[MAX_CLIENT_ENTITIES];
RenderEntity static_entities[MAX_STATIC_ENTITIES];
RenderEntity* visible_entities[MAX_VISIBLE_ENTITIES];
int num_visible_entities;
DynamicLight dynamic_lights[MAX_DLIGHTS];
LightStyle light_styles[MAX_LIGHTSTYLES];
Efrag cl_efrags[MAX_EFRAGS];

void CL_Startup() {}
void CL_ResetLevelState() {}
void CL_EstablishConnection(const char*) {}
void CL_CloseConnection() {}
void CL_LeaveServer_f() {}
void CL_AnswerSignon() {}
void CL_PlayNextDemo() {}
int CL_ReadFromServer() { return 0; }
void CL_WriteToServer() {}
MessageBuffer* CL_ReliableMessage() { return nullptr; }
void CL_ListEntities_f() {}
void CL_SetFog_f() {}
void CL_ShowTracePos_f() {}
void CL_ShowViewPos_f() {}
void CL_ShowMapName_f() {}
