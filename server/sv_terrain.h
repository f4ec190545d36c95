// World collision against the heightmap terrain that hangs on the server's world model.
// Owns: Terrain_ClipTrace.
// Depends on: the terrain record, the server's world model, the trace record.
#pragma once

#include "foundation/mathlib.h"

struct Edict;
struct TraceResult;

// Clips a box move against the terrain of the server's world model: an end below the ground
// is raised onto it, a start below the ground is all-solid and start-solid. Leaves the trace
// alone when no terrain is loaded, its height scale is not above 0, or the end lies outside
// the grid (called by world collision with a fresh trace).
void Terrain_ClipTrace(Edict* entity, const Vector3& start, const Vector3& mins,
                       const Vector3& maxs, const Vector3& end, TraceResult* trace);
