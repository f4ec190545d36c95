// Client-side tracing: the point contents of the client's map, and line and box traces through
// it and the brush entities it shows, in double precision, with rotated brush entities traced
// in their own frame. Every clip-node number is checked against its hull before it is followed, so a
// broken map cannot send the walk outside the hull's nodes.
// Depends on: the client records, the model table and brush records, world collision (the
// shared hull choice, point contents), the local server's world.
#include "client/cl_trace.h"

#include <cmath>
#include <cstring>

#include "common/brush_model.h"
#include "common/model_table.h"
#include "server/server.h"  // server_state.worldmodel
#include "server/world.h"  // SV_HullIndexForBox: the hull both ends pick

// Traces a line or box by walking a hull's clip-node tree. CL_TraceSegment runs CL_TraceOneModel
// on the world first, then on the list CL_CollectBrushEntities filled, and keeps the nearest
// result. CL_TraceOneModel moves the segment into the hull's space, lets CL_RecurseHull fill the
// result, and maps it back to world space. The list must be rebuilt after entities change, before
// a trace that checks them. The box hull and the hit entity are shared globals that later calls
// overwrite.
ClipHull client_box_hull;
RenderEntity* client_brush_entities[MAX_CLIENT_ENTITIES];
int num_client_brush_entities;
RenderEntity* cl_trace_hit_entity;

static HullNode box_clipnodes[6];
static BrushPlane box_planes[6];
static bool box_hull_built;

// The distance a trace stops in front of the plane it meets.
static constexpr double TRACE_EPSILON = 0.03125;
// Deepest walk through a hull: more levels than any sane tree, fewer than the stack can take.
static constexpr int MAX_TRACE_DEPTH = 256;

// ---------------------------------------------------------------------------------------------
// Point contents.

int CL_PointContents(const Vector3& point)
{
    ModelRecord* world = cl.worldmodel ? cl.worldmodel : server_state.worldmodel;
    if (!world || world->type != ModelBrush || !world->hulls[0].clipnodes)
        return CONTENTS_EMPTY;
    // The point is tested in hull 0 as it stands, without an offset, because CL_TraceSegment
    // likewise places the world at the origin, unrotated.
    const ClipHull* hull = &world->hulls[0];
    return SV_HullPointContents(hull, hull->firstclipnode, point);
}

// ---------------------------------------------------------------------------------------------
// Hulls.

void CL_BuildBoxHull()
{
    client_box_hull.clipnodes = box_clipnodes;
    client_box_hull.planes = box_planes;
    client_box_hull.firstclipnode = 0;
    client_box_hull.lastclipnode = 5;
    // The six nodes form a chain: the outer side of each plane is empty, the inner side leads to
    // the next node, and node 5 ends in solid. All normals point along the positive axis, so the
    // outer side is child 0 for the upper faces (even i) and child 1 for the lower faces (odd i).
    // Planes 2 and 3, for example, bound y.
    for (int i = 0; i < 6; i++) {
        box_clipnodes[i].planenum = i;
        const int side = i & 1;
        box_clipnodes[i].children[side] = CONTENTS_EMPTY;
        box_clipnodes[i].children[side ^ 1] = static_cast<int16_t>(i != 5 ? i + 1 : CONTENTS_SOLID);
        box_planes[i].type = static_cast<uint8_t>(i >> 1);
        box_planes[i].normal = {0, 0, 0};
        box_planes[i].normal[i >> 1] = 1;
        box_planes[i].signbits = 0;
    }
    box_hull_built = true;
}

const ClipHull* CL_HullForBox(const Vector3& origin, const Vector3& box_min, const Vector3& box_max,
                              const Vector3& mins, const Vector3& maxs, Vector3* offset)
{
    if (!box_hull_built)
        CL_BuildBoxHull();
    for (int axis = 0; axis < 3; axis++) {
        // Growing the target by the moving box lets the trace follow a single point. With box_max
        // 16 and mins -16 the upper plane lies at 32; with box_min -16 and maxs 16 the lower one
        // lies at -32. Both are relative to origin, which goes out separately as the offset.
        box_planes[axis * 2].dist = box_max[axis] - mins[axis];
        box_planes[axis * 2 + 1].dist = box_min[axis] - maxs[axis];
    }
    *offset = origin;
    // Each call returns the same hull with its distances rewritten, so a trace must be finished
    // before the next box is set up.
    return &client_box_hull;
}

const ClipHull* CL_HullForModel(ModelRecord* model, const Vector3& origin, const Vector3& mins,
                                const Vector3& maxs, Vector3* offset)
{
    // The server picks the hull with the same function, so both ends clip the same box.
    const int index = SV_HullIndexForBox(model, mins, maxs);
    // The hull was built for a box starting at clip_mins, so the offset also makes up for a caller
    // whose mins differ. With clip_mins.x -16 and mins.x 0 it is origin.x - 16, which shifts the
    // traced point by +16, to where the hull expects it.
    const ClipHull* hull = &model->hulls[index];
    *offset = Math_Add(Math_Subtract(hull->clip_mins, mins), origin);
    return hull;
}

// ---------------------------------------------------------------------------------------------
// The recursion.

static int CL_RecurseDepth(ClientTraceContext* ctx, int node, double f1, double f2, const double p1[3],
                           const double p2[3], int depth)
{
    const ClipHull* hull = ctx->hull;
    TraceResult* trace = ctx->trace;
    // f1 and f2 are the fractions of the whole segment at which the piece p1..p2 begins and ends.
    // The loop descends while the piece stays on one side of a plane and recurses only where it is
    // split.
    for (;;) {
        // Negative child numbers are leaf contents, not nodes, so this test must come before the
        // number is used as an index.
        if (node < 0) {
            if (node != CONTENTS_SOLID) {
                trace->allsolid = 0;
                if (node == CONTENTS_EMPTY)
                    trace->inopen = 1;
                else
                    trace->inwater = 1;
                return 0;
            }
            // Near pieces are walked first, so allsolid still being set means no open or liquid
            // leaf came before this one: the segment starts in solid.
            if (trace->allsolid)
                trace->startsolid = 1;
            return 1;
        }
        if (node < hull->firstclipnode || node > hull->lastclipnode || depth > MAX_TRACE_DEPTH)
            return 0;  // a broken tree: treated as open rather than followed
        const HullNode* clip = &hull->clipnodes[node];
        const BrushPlane* plane = &hull->planes[clip->planenum];
        double t1, t2;
        // Types 0 to 2 are planes across one axis with a positive unit normal, so the type picks
        // the coordinate and the dot product is not needed.
        if (plane->type < 3) {
            t1 = p1[plane->type] - plane->dist;
            t2 = p2[plane->type] - plane->dist;
        } else {
            t1 = plane->normal.x * p1[0] + plane->normal.y * p1[1] + plane->normal.z * p1[2] - plane->dist;
            t2 = plane->normal.x * p2[0] + plane->normal.y * p2[1] + plane->normal.z * p2[2] - plane->dist;
        }
        // A point exactly on the plane counts as in front, here and in the choice of side below.
        if (t1 >= 0 && t2 >= 0) {
            node = clip->children[0];
            continue;
        }
        if (t1 < 0 && t2 < 0) {
            node = clip->children[1];
            continue;
        }

        const int side = t1 < 0;
        auto distance = [&](const double p[3]) {
            return plane->normal.x * p[0] + plane->normal.y * p[1] + plane->normal.z * p[2] - plane->dist;
        };
        // The split is measured from the ends of the whole segment, not of this piece, so rounding
        // does not build up with depth. With d1 = 96 and d2 = -32 the crossing is at 96 / 128 =
        // 0.75.
        const double d1 = distance(ctx->start);
        const double d2 = distance(ctx->end);
        double midf = d1 != d2 ? d1 / (d1 - d2) : f1;
        // Rounding could put the crossing outside this piece; clamping keeps the fractions in
        // order from start to end.
        if (midf < f1)
            midf = f1;
        if (midf > f2)
            midf = f2;
        double mid[3];
        for (int axis = 0; axis < 3; axis++)
            mid[axis] = ctx->start[axis] + midf * ctx->delta[axis];

        // The near piece goes first so that the earliest impact wins. If it is solid or already
        // holds an impact, the far piece is not walked; a start in solid therefore ends the walk
        // with allsolid still set.
        int result = CL_RecurseDepth(ctx, clip->children[side], f1, midf, p1, mid, depth + 1);
        if (result != 0)
            return result;
        result = CL_RecurseDepth(ctx, clip->children[side ^ 1], midf, f2, mid, p2, depth + 1);
        // 0 means the far piece is open too, 2 that a deeper call has recorded the impact. Only
        // open space followed directly by solid goes on.
        if (result != 1)
            return result;

        // The far side is solid: the impact is on this plane.
        double normal[3] = {plane->normal.x, plane->normal.y, plane->normal.z};
        double dist = plane->dist;
        // The reported normal must face the side the move came from, so a start behind the plane
        // flips both normal and distance.
        if (side) {
            for (double& n : normal)
                n = -n;
            dist = -dist;
        }
        // The plane is moved towards the start before the fraction is worked out. Going from x =
        // 100 to -100 against a plane at 0, s is 99.96875 and e is -100.03125, so the fraction is
        // about 0.4998 and the move stops at x = 0.03125.
        const double D = dist + TRACE_EPSILON;
        const double s = normal[0] * ctx->start[0] + normal[1] * ctx->start[1] + normal[2] * ctx->start[2] - D;
        const double e = normal[0] * ctx->end[0] + normal[1] * ctx->end[1] + normal[2] * ctx->end[2] - D;
        double fraction = s != e ? s / (s - e) : 0;
        // A start already closer than the epsilon makes s negative; the clamp stops the move there
        // instead of pushing it backwards.
        if (fraction < 0)
            fraction = 0;
        if (fraction > 1)
            fraction = 1;
        trace->fraction = static_cast<float>(fraction);
        trace->plane_normal = {static_cast<float>(normal[0]), static_cast<float>(normal[1]), static_cast<float>(normal[2])};
        trace->plane_dist = static_cast<float>(dist);
        for (int axis = 0; axis < 3; axis++)
            trace->endpos[axis] = static_cast<float>(ctx->start[axis] + fraction * ctx->delta[axis]);
        return 2;
    }
}

int CL_RecurseHull(ClientTraceContext* ctx, int node, double f1, double f2, const double p1[3], const double p2[3])
{
    return CL_RecurseDepth(ctx, node, f1, f2, p1, p2, 0);
}

// ---------------------------------------------------------------------------------------------
// One model.

// (p . forward, -(p . right), p . up): a point in the frame of the given axes.
static Vector3 CL_IntoFrame(const Vector3& p, const Vector3& forward, const Vector3& right, const Vector3& up)
{
    return {Math_Dot(p, forward), -Math_Dot(p, right), Math_Dot(p, up)};
}

void CL_TraceOneModel(TraceResult* trace, RenderEntity* ent, ModelRecord* model, const Vector3& origin,
                      const Vector3& angles, const Vector3& box_min, const Vector3& box_max, const Vector3& start,
                      const Vector3& mins, const Vector3& maxs, const Vector3& end)
{
    memset(trace, 0, sizeof *trace);
    trace->fraction = 1;
    // Set in advance because the walk can only disprove it: the first leaf that is not solid
    // clears it.
    trace->allsolid = 1;
    trace->endpos = end;

    const bool brush = model && model->type == ModelBrush;
    Vector3 offset;
    const ClipHull* hull = brush ? CL_HullForModel(model, origin, mins, maxs, &offset)
                                 : CL_HullForBox(origin, box_min, box_max, mins, maxs, &offset);
    if (!hull->clipnodes || !hull->planes)
        return;

    Vector3 start_l = Math_Subtract(start, offset);
    Vector3 end_l = Math_Subtract(end, offset);
    // Only brush models turn; the box hull stays aligned to the axes whatever the angles.
    const bool rotated = brush && (angles.x || angles.y || angles.z);
    if (rotated) {
        Vector3 forward, right, up;
        Math_AnglesToAxes(angles, &forward, &right, &up);
        start_l = CL_IntoFrame(start_l, forward, right, up);
        end_l = CL_IntoFrame(end_l, forward, right, up);
    }

    ClientTraceContext ctx;
    ctx.hull = hull;
    ctx.trace = trace;
    for (int axis = 0; axis < 3; axis++) {
        ctx.start[axis] = start_l[axis];
        ctx.end[axis] = end_l[axis];
        ctx.delta[axis] = ctx.end[axis] - ctx.start[axis];
    }
    CL_RecurseHull(&ctx, hull->firstclipnode, 0, 1, ctx.start, ctx.end);

    if (trace->startsolid) {
        // Starting inside solid nothing of the move is free.
        trace->fraction = 0;
        trace->endpos = start;
    } else if (trace->fraction < 1) {
        if (rotated) {
            const Vector3 back = {-angles.x, -angles.y, -angles.z};
            Vector3 forward, right, up;
            Math_AnglesToAxes(back, &forward, &right, &up);
            trace->endpos = CL_IntoFrame(trace->endpos, forward, right, up);
            trace->plane_normal = CL_IntoFrame(trace->plane_normal, forward, right, up);
        }
        // The way in is undone in reverse order, rotation before offset. A hull-space x of 5 with
        // an offset of 100 becomes 105.
        trace->endpos = Math_Add(trace->endpos, offset);
    } else {
        // Nothing was met: the move ends where it was asked to, in world space.
        trace->endpos = end;
    }
    // A miss leaves the old value in place, so the caller has to clear it before a series of
    // traces.
    if (trace->fraction < 1 || trace->startsolid)
        cl_trace_hit_entity = ent;
}

// ---------------------------------------------------------------------------------------------
// Brush entities and the segment trace.

// The boxes that hold a model at any yaw, and at any rotation.
static void CL_RotatedBoxes(const ModelRecord* model, Vector3* yaw_min, Vector3* yaw_max, Vector3* any_min,
                            Vector3* any_max)
{
    float xy = 0;
    float all = 0;
    // The bits of corner choose maxs or mins per axis, and the farthest corner from the model's
    // origin gives the radius. Corners at x = ±30, y = ±40 give a yaw radius of 50.
    for (int corner = 0; corner < 8; corner++) {
        const float x = (corner & 1) ? model->maxs.x : model->mins.x;
        const float y = (corner & 2) ? model->maxs.y : model->mins.y;
        const float z = (corner & 4) ? model->maxs.z : model->mins.z;
        xy = fmaxf(xy, sqrtf(x * x + y * y));
        all = fmaxf(all, sqrtf(x * x + y * y + z * z));
    }
    *yaw_min = {-xy, -xy, model->mins.z};
    *yaw_max = {xy, xy, model->maxs.z};
    *any_min = {-all, -all, -all};
    *any_max = {all, all, all};
}

void CL_CollectBrushEntities()
{
    num_client_brush_entities = 0;
    const int count = cl.num_entities < MAX_CLIENT_ENTITIES ? cl.num_entities : MAX_CLIENT_ENTITIES;
    // Entity 0 is left out because CL_TraceSegment traces the world on its own.
    for (int number = 1; number < count; number++) {
        RenderEntity* ent = &client_entities[number];
        const ModelRecord* model = ent->model;
        // Names beginning with '*' are the submodels inside a map; brush models loaded from their
        // own files are not collected.
        if (!model || model->name[0] != '*' || model->type != ModelBrush)
            continue;
        Vector3 yaw_min, yaw_max, any_min, any_max;
        CL_RotatedBoxes(model, &yaw_min, &yaw_max, &any_min, &any_max);
        // Pitch or roll can swing a corner in any direction and needs the full cube, while yaw
        // alone leaves the height unchanged and gets the tighter box.
        if (ent->angles.x || ent->angles.z) {
            ent->abs_min = Math_Add(ent->origin, any_min);
            ent->abs_max = Math_Add(ent->origin, any_max);
        } else if (ent->angles.y) {
            ent->abs_min = Math_Add(ent->origin, yaw_min);
            ent->abs_max = Math_Add(ent->origin, yaw_max);
        } else {
            ent->abs_min = Math_Add(ent->origin, model->mins);
            ent->abs_max = Math_Add(ent->origin, model->maxs);
        }
        client_brush_entities[num_client_brush_entities++] = ent;
    }
}

float CL_TraceSegment(const Vector3& start, const Vector3& end, Vector3* impact, Vector3* normal, int /*unused*/,
                      int check_entities)
{
    // Without a map the impact outputs are left untouched, so callers cannot rely on them being
    // filled.
    if (!cl.worldmodel)
        return 1;
    const Vector3 zero = {0, 0, 0};
    cl_trace_hit_entity = nullptr;
    TraceResult best;
    CL_TraceOneModel(&best, nullptr, cl.worldmodel, zero, zero, zero, zero, start, zero, zero, end);
    if (check_entities) {
        for (int i = 0; i < num_client_brush_entities; i++) {
            RenderEntity* ent = client_brush_entities[i];
            TraceResult trace;
            CL_TraceOneModel(&trace, ent, ent->model, ent->origin, ent->angles, ent->abs_min, ent->abs_max, start,
                             zero, zero, end);
            // Starting inside an entity overrides whatever was found before. Otherwise only a
            // strictly shorter fraction replaces the result, so on a tie the world or the earlier
            // entity stays.
            if (trace.allsolid || trace.startsolid || trace.fraction < best.fraction)
                best = trace;
        }
    }
    if (impact)
        *impact = best.endpos;
    // The normal is zero when nothing was hit or the start was in solid, since no plane was
    // recorded.
    if (normal)
        *normal = best.plane_normal;
    return best.fraction;
}
