// Client-side tracing (see client/cl_trace.h).
#include "client/cl_trace.h"

RenderEntity* client_brush_entities[MAX_CLIENT_ENTITIES];
int num_client_brush_entities;
RenderEntity* cl_trace_hit_entity;

float CL_TraceSegment(const Vector3&, const Vector3&, Vector3*, Vector3*, int, int) { return 1; }
void CL_TraceOneModel(TraceResult*, RenderEntity*, ModelRecord*, const Vector3&, const Vector3&, const Vector3&,
                      const Vector3&, const Vector3&, const Vector3&, const Vector3&, const Vector3&) {}
int CL_RecurseHull(ClientTraceContext*, int, double, double, const double*, const double*) { return 0; }
const ClipHull* CL_HullForModel(ModelRecord*, const Vector3&, const Vector3&, const Vector3&, Vector3*) { return nullptr; }
const ClipHull* CL_HullForBox(const Vector3&, const Vector3&, const Vector3&, const Vector3&, const Vector3&, Vector3*) { return nullptr; }
void CL_BuildBoxHull() {}
void CL_CollectBrushEntities() {}
