// Client-side tracing and world queries: line traces against the loaded map and the
// brush-model entities the client shows (doors, platforms, lifts), also when no local server
// runs, and the contents of a point of the map. A double-precision copy of the hull trace
// with rotated brush entities, a brush-entity list rebuilt every frame, and the six-plane box
// hull the server's world clearing shares. The hull a box uses is the one world collision
// picks (SV_HullIndexForBox), so both ends clip against the same hull.
// Depends on: the client records, the model table and brush records, the hull traces
// (common/collision.h), world collision's hull choice, the local server's world (point
// contents before the client has a map).
#pragma once

#include "client/client_state.h"
#include "common/collision.h"  // ClipHull, TraceResult

// One trace: the hull, the result being filled, and the whole segment in double precision.
struct ClientTraceContext {
    const ClipHull* hull;
    TraceResult* trace;
    double start[3];
    double end[3];
    double delta[3];
};

extern ClipHull client_box_hull;
extern RenderEntity* client_brush_entities[MAX_CLIENT_ENTITIES];
extern int num_client_brush_entities;
// The client entity the last trace of CL_TraceOneModel hit, null when none.
extern RenderEntity* cl_trace_hit_entity;

// The contents of the world's point hull at point (CONTENTS_EMPTY without a brush world): the
// client's map, or the local server's while the client has none yet.
int CL_PointContents(const Vector3& point);

// The free fraction of start..end; 1 when no world model is loaded. The impact outputs may be
// null.
float CL_TraceSegment(const Vector3& start, const Vector3& end, Vector3* impact, Vector3* normal, int unused,
                      int check_entities);
void CL_TraceOneModel(TraceResult* trace, RenderEntity* ent, ModelRecord* model, const Vector3& origin,
                      const Vector3& angles, const Vector3& box_min, const Vector3& box_max, const Vector3& start,
                      const Vector3& mins, const Vector3& maxs, const Vector3& end);
// 0 open, 1 solid, 2 impact found.
int CL_RecurseHull(ClientTraceContext* ctx, int node, double f1, double f2, const double p1[3], const double p2[3]);
const ClipHull* CL_HullForModel(ModelRecord* model, const Vector3& origin, const Vector3& mins,
                                const Vector3& maxs, Vector3* offset);
const ClipHull* CL_HullForBox(const Vector3& origin, const Vector3& box_min, const Vector3& box_max,
                              const Vector3& mins, const Vector3& maxs, Vector3* offset);
void CL_BuildBoxHull();
void CL_CollectBrushEntities();
