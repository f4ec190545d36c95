// World collision's hull traces (see collision.h): point contents and the recursive trace of
// a segment through a collision hull, with the placement of its impact point.
#include "common/collision.h"

#include <cmath>

#include "foundation/console.h"
#include "foundation/host_error.h"

namespace {

// The plane distance of a point: the coordinate itself for axial planes.
inline float PlaneDistance(const BrushPlane* plane, const Vector3& p)
{
    if (plane->type < 3)
        return p[plane->type] - plane->dist;
    return Math_Dot(plane->normal, p) - plane->dist;
}

// Any path through an acyclic hull visits each node at most once, so a walk longer than the
// hull's node range has met a cycle in a damaged map: it is reported as a bad node instead of
// looping or recursing without end.
inline int HullNodeRange(const ClipHull* hull) { return hull->lastclipnode - hull->firstclipnode + 1; }

// --- Point contents and the recursive trace -------------------------------------------------

int HullPointContentsChecked(const ClipHull* hull, int num, const Vector3& point)
{
    int steps = HullNodeRange(hull);
    while (num >= 0) {
        if (num < hull->firstclipnode || num > hull->lastclipnode || --steps < 0)
            Host_Error("SV_HullPointContents: bad node number");
        const HullNode* node = &hull->clipnodes[num];
        const BrushPlane* plane = &hull->planes[node->planenum];
        num = node->children[PlaneDistance(plane, point) < 0 ? 1 : 0];
    }
    return num;
}

// What the recursion reports: go on, stopped by a hit, or (only while `far_start` is set) that
// the segment's start point lies in solid, before anything of the trace was changed.
enum HullCheckResult { HULL_STOPPED = 0, HULL_GO_ON = 1, HULL_START_SOLID = 2 };

// --- Where the impact point lies, without walking the hull from its root again ---------------
//
// At an impact the algorithm asks the contents of the split point `mid` from the hull's root.
// That walk made every hit cost nearly twice the nodes of the trace itself; most of its answer
// is known already:
// - Below the impact node, the last piece of the near side ends at mid and the first piece of
//   the far side starts there, and each was steered by the very plane distances of mid that
//   the walk computes. So the walk's leaf below the near child is the near side's last leaf,
//   and below the far child it is solid (that is why this node is the impact).
// - Above it, the walk takes the trace's own path wherever the trace's piece lay wholly on one
//   side of an axial plane by WALK_MARGIN or more: every point split off the trace's ends lies
//   within WALK_ROUNDING per split of the piece it came from (while every coordinate stays
//   within WALK_BOUND, checked at the start), so mid lies on that side too and the walk would
//   compute the same child. The other nodes of the path (splits, planes that are not axial,
//   smaller margins) are kept and asked as the walk asks them; where mid turns off the path,
//   the ordinary walk goes on from there.
// The answer is the walk's own, bit for bit; only nodes whose answer is certain are skipped.
constexpr float WALK_BOUND = 16384.0f;
// Per coordinate, a split point a + f (b - a) lies within 5 u R (u = 2^-24, R = 2 x WALK_BOUND)
// of the segment ab: 0.0098. Over three times that, a power of two.
constexpr float WALK_ROUNDING = 1.0f / 32.0f;
constexpr float WALK_MARGIN = 1.0f;
// Kept nodes of one path; with more, the margin would not cover the splits below it.
constexpr int WALK_KEPT = int(WALK_MARGIN / WALK_ROUNDING) - 2;

// A node of the trace's path whose answer for mid is not certain, and the node (or leaf) the
// path went on to.
struct WalkStep {
    int node;
    int next;
};

// One trace through a hull.
struct HullWalk {
    const ClipHull* hull;
    TraceResult* trace;
    bool path_known;  // from the root, within WALK_BOUND: the path may stand in for the walk
    int last_leaf;    // the contents of the leaf reached last
    WalkStep kept[WALK_KEPT];
};

// The contents at mid from the hull's root, for an impact at `node` whose near side is
// `side`, with `kept` steps kept above it. On the first test of the impact (`first`) the
// walk's leaf below the node is known: `near_leaf` on the near side, solid on the far side.
int ContentsAtSplit(const HullWalk* walk, int kept, int node, int side, const Vector3& mid, bool first, int near_leaf)
{
    const ClipHull* hull = walk->hull;
    if (!walk->path_known || kept >= WALK_KEPT)
        return HullPointContentsChecked(hull, hull->firstclipnode, mid);
    for (int i = 0; i < kept; ++i) {
        const HullNode* n = &hull->clipnodes[walk->kept[i].node];
        const int next = n->children[PlaneDistance(&hull->planes[n->planenum], mid) < 0 ? 1 : 0];
        if (next != walk->kept[i].next)
            return HullPointContentsChecked(hull, next, mid);
    }
    const HullNode* n = &hull->clipnodes[node];
    const int child = PlaneDistance(&hull->planes[n->planenum], mid) < 0 ? 1 : 0;
    if (first)
        return child == side ? near_leaf : CONTENTS_SOLID;
    return HullPointContentsChecked(hull, n->children[child], mid);
}

// The walk down a segment always reaches the leaf that holds its start point first, before it
// changes anything in the trace. So the far side of a split is traced with far_start set:
// when its first leaf is solid it answers HULL_START_SOLID, which is exactly the far-side
// contents test of the algorithm, without walking down to that leaf twice.
// `kept` steps of the path above `num` are kept in the walk.
int RecursiveHullCheck(HullWalk* walk, int num, float p1f, float p2f, const Vector3& p1, const Vector3& p2,
                       int depth_left, bool* far_start, int kept)
{
    const ClipHull* hull = walk->hull;
    TraceResult* trace = walk->trace;
    // Both points on one side: go on down that side without a new frame.
    const HullNode* node;
    const BrushPlane* plane;
    float t1, t2;
    for (;;) {
        if (num < 0) {
            walk->last_leaf = num;
            const bool first_leaf = *far_start;
            *far_start = false;
            if (num == CONTENTS_SOLID) {
                if (first_leaf)
                    return HULL_START_SOLID;
                trace->startsolid = 1;
            } else {
                trace->allsolid = 0;
                if (num == CONTENTS_EMPTY)
                    trace->inopen = 1;
                else
                    trace->inwater = 1;
            }
            return HULL_GO_ON;
        }
        if (num < hull->firstclipnode || num > hull->lastclipnode || --depth_left < 0)
            Host_Error("SV_RecursiveHullCheck: bad node number");
        node = &hull->clipnodes[num];
        plane = &hull->planes[node->planenum];
        t1 = PlaneDistance(plane, p1);
        t2 = PlaneDistance(plane, p2);
        int next;
        if (t1 >= 0 && t2 >= 0)
            next = node->children[0];
        else if (t1 < 0 && t2 < 0)
            next = node->children[1];
        else
            break;
        // Certain for mid unless the plane is not axial or the piece comes close to it.
        if ((plane->type >= 3 || fabsf(t1) < WALK_MARGIN || fabsf(t2) < WALK_MARGIN) && kept < WALK_KEPT)
            walk->kept[kept++] = {num, next};
        num = next;
    }

    // The segment crosses the plane: split it DIST_EPSILON short of the plane on the near side.
    float frac = t1 < 0 ? (t1 + DIST_EPSILON) / (t1 - t2) : (t1 - DIST_EPSILON) / (t1 - t2);
    if (!(frac >= 0))  // also catches a NaN from points that are not numbers
        frac = 0;
    if (frac > 1)
        frac = 1;
    float midf = p1f + (p2f - p1f) * frac;
    Vector3 mid = Math_MultiplyAdd(p1, frac, Math_Subtract(p2, p1));
    const int side = t1 < 0 ? 1 : 0;

    // Below here the path holds this split (a full path: the root walk answers, see above).
    const int below = kept < WALK_KEPT ? kept + 1 : WALK_KEPT;
    if (kept < WALK_KEPT)
        walk->kept[kept] = {num, node->children[side]};
    const int near = RecursiveHullCheck(walk, node->children[side], p1f, midf, p1, mid, depth_left, far_start, below);
    if (near != HULL_GO_ON)
        return near;
    const int near_leaf = walk->last_leaf;

    bool far_first = true;
    if (kept < WALK_KEPT)
        walk->kept[kept] = {num, node->children[side ^ 1]};
    const int far = RecursiveHullCheck(walk, node->children[side ^ 1], midf, p2f, mid, p2, depth_left, &far_first, below);
    if (far != HULL_START_SOLID)
        return far;

    // Never got out of the solid area.
    if (trace->allsolid)
        return 0;

    // The far side is solid: this plane is the impact.
    if (side == 0) {
        trace->plane_normal = plane->normal;
        trace->plane_dist = plane->dist;
    } else {
        trace->plane_normal = Math_Scale(plane->normal, -1);
        trace->plane_dist = -plane->dist;
    }

    // The epsilon can leave the split point inside solid where planes meet at sharp angles:
    // back off toward p1 until the point is clear.
    bool first = true;
    while (ContentsAtSplit(walk, kept, num, side, mid, first, near_leaf) == CONTENTS_SOLID) {
        first = false;
        frac -= 0.1f;
        if (frac < 0) {
            trace->fraction = midf;
            trace->endpos = mid;
            Console_DevPrintf("backup past 0\n");
            return 0;
        }
        midf = p1f + (p2f - p1f) * frac;
        mid = Math_MultiplyAdd(p1, frac, Math_Subtract(p2, p1));
    }
    trace->fraction = midf;
    trace->endpos = mid;
    return 0;
}

bool WithinWalkBound(const Vector3& p)
{
    return fabsf(p.x) <= WALK_BOUND && fabsf(p.y) <= WALK_BOUND && fabsf(p.z) <= WALK_BOUND;
}

}  // namespace

int SV_HullPointContents(const ClipHull* hull, int num, const Vector3& point)
{
    return HullPointContentsChecked(hull, num, point);
}

int SV_RecursiveHullCheck(const ClipHull* hull, int num, float p1f, float p2f, const Vector3& p1,
                          const Vector3& p2, TraceResult* trace)
{
    bool far_start = false;
    HullWalk walk;
    walk.hull = hull;
    walk.trace = trace;
    walk.path_known = num == hull->firstclipnode && WithinWalkBound(p1) && WithinWalkBound(p2);
    walk.last_leaf = 0;
    return RecursiveHullCheck(&walk, num, p1f, p2f, p1, p2, HullNodeRange(hull), &far_start, 0);
}

void SV_InitTrace(TraceResult* trace, const Vector3& end)
{
    *trace = TraceResult{};
    trace->allsolid = 1;
    trace->fraction = 1.0f;
    trace->endpos = end;
}

