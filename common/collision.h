// World collision's shared vocabulary: the contents of map leafs and hulls, the collision hull
// records of a brush map, the trace record, and the hull traces themselves (what contents a
// point of a hull is in, how far a segment gets through a hull). The server moves and tests
// boxes with them (server/world.h adds the area tree of entities on top); the client's trace,
// the chase camera, the renderer's model lighting and the particles trace through the same
// functions, so every end clips against the map the same way.
// Every node number met in a hull is checked against the hull's range before it is used; a
// bad one (or a cycle in a damaged map) is a recoverable error.
// Owns: SV_HullPointContents, SV_RecursiveHullCheck, SV_InitTrace.
// Depends on: the vector math, the console, recoverable errors.
#pragma once

#include <cstdint>

#include "foundation/mathlib.h"

struct Edict;

// Leaf and hull contents.
enum {
    CONTENTS_EMPTY = -1,
    CONTENTS_SOLID = -2,
    CONTENTS_WATER = -3,
    CONTENTS_SLIME = -4,
    CONTENTS_LAVA = -5,
    CONTENTS_SKY = -6,
};

// Collision hulls per model: 0 for points, 1 to 3 for boxes.
constexpr int MAX_MAP_HULLS = 4;

// One node of a collision hull: the same layout on disk and in memory.
struct HullNode {
    int32_t planenum;
    int16_t children[2];  // >= 0 clip node index, negative contents
};

// A collision hull: nodes firstclipnode..lastclipnode of a brush model's clip nodes, and the
// box it was built for.
struct ClipHull {
    HullNode* clipnodes;
    BrushPlane* planes;
    int firstclipnode;
    int lastclipnode;
    Vector3 clip_mins;
    Vector3 clip_maxs;
    Vector3 box_size;  // version-30 maps only, zero otherwise
};

// A trace stops this far in front of the plane it meets (in the hull's space), so the next
// trace from the end position starts in the open.
constexpr float DIST_EPSILON = 0.03125f;

struct TraceResult {
    int allsolid;    // the whole move was inside solid
    int startsolid;  // the start point was inside solid
    int inopen;      // some part of the move was in an empty leaf
    int inwater;     // some part of the move was in a liquid or sky leaf
    float fraction;  // of the move done; 1.0: nothing was hit
    Vector3 endpos;
    Vector3 plane_normal;  // the impact plane
    float plane_dist;
    Edict* ent;  // the entity hit, null when nothing was
};

// The contents at a point of the hull from node `num`; Host_Error on a bad node number.
int SV_HullPointContents(const ClipHull* hull, int num, const Vector3& point);
// Traces p1..p2 (fractions p1f..p2f of the whole move) from node `num`; 1 go on, 0 stopped.
// The impact point is placed from the trace's own path where that is certain, instead of
// walking the hull from its root again (see collision.cpp for why both give the same answer).
int SV_RecursiveHullCheck(const ClipHull* hull, int num, float p1f, float p2f, const Vector3& p1,
                          const Vector3& p2, TraceResult* trace);
// A trace that has met nothing yet: all in solid until a leaf says otherwise, fraction 1.
void SV_InitTrace(TraceResult* trace, const Vector3& end);
