// Heightmap terrain (placeholder header: holds only what other modules need so far).
#pragma once

// The terrain cvars and the "loadenv" command.
void Terrain_Startup();

struct Edict;
struct TraceResult;
struct Vector3;
// Clips a box move against the terrain of the world entity's model; leaves the trace alone
// when no terrain is loaded (called by world collision).
void Terrain_ClipTrace(Edict* entity, const Vector3& start, const Vector3& mins,
                       const Vector3& maxs, const Vector3& end, TraceResult* trace);
// Draws the terrain of the world model (nothing without one).
void Terrain_Draw();
