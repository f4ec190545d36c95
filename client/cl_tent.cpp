// Temporary entities, beams and static effect emitters (see client/cl_tent.h).
#include "client/cl_tent.h"

BeamRecord client_beams[MAX_BEAMS];
StaticFxEmitter staticfx_emitters[MAX_STATICFX];
RenderEntity effect_entities[MAX_EFFECT_ENTITIES];
int num_effect_entities;

void CL_ParseTEnt() {}
void CL_ReadBeam(ModelRecord*, int) {}
void CL_ReadNamedBeam() {}
void CL_ReadStaticFx() {}
void CL_SpawnStaticFx(const Vector3&, const Vector3&, int, int, int, int, int) {}
void CL_ClearStaticFx() {}
void CL_RunStaticFx() {}
void CL_SpawnFireEmitterPair(const Vector3&) {}
void CL_SpawnFadingFirePair(const Vector3&) {}
RenderEntity* CL_AddTempEntity() { return nullptr; }
void CL_RefreshTempEntities() {}
int CL_PointContents(const Vector3&) { return -1; }
void CL_ProbeSolidNeighbours(const Vector3&, Vector3* out) { *out = {0, 0, 0}; }
void CL_DrawColouredLine(const Vector3&, const Vector3&, float, float, float) {}
void CL_SpawnElectricBolt(const Vector3&, const Vector3&) {}
void CL_PrecacheTempEntityMedia() {}
