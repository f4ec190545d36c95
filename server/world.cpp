// World collision: hulls, the area tree, linking with leaf lists and trigger touches, point
// contents and box traces (see world.h).
#include "server/world.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/console.h"
#include "foundation/host.h"
#include "foundation/sys.h"
#include "render/gl_model.h"
#include "render/terrain.h"
#include "server/progs/progs.h"
#include "server/server.h"

AreaTreeNode sv_areanodes[AREA_NODES];
int sv_numareanodes;

namespace {

// --- Helpers ------------------------------------------------------------------------------

Edict* WorldEdict() { return server_state.edicts; }

Edict* EdictOfAreaLink(ListLink* link)
{
    return reinterpret_cast<Edict*>(reinterpret_cast<uint8_t*>(link) - offsetof(Edict, area));
}

int FlagBits(const EntityFields* fields) { return Math_FloatToInt(fields->flags); }

bool AnglesSet(const Vector3& angles) { return angles.x != 0 || angles.y != 0 || angles.z != 0; }

// The entity's brush model by its model index, or null when the index names none.
ModelRecord* BrushModelOf(const EntityFields* fields)
{
    const int index = Math_FloatToInt(fields->modelindex);
    if (index < 0 || index >= SV_MAX_MODELS)
        return nullptr;
    ModelRecord* model = server_state.models[index];
    if (!model || model->type != ModelBrush)
        return nullptr;
    return model;
}

// A point into an entity's frame: (p . forward, -(p . right), p . up).
Vector3 RotateIntoFrame(const Vector3& p, const Vector3& forward, const Vector3& right,
                        const Vector3& up)
{
    return {Math_Dot(p, forward), -Math_Dot(p, right), Math_Dot(p, up)};
}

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

// --- Box hull -----------------------------------------------------------------------------

HullNode box_clipnodes[6];
BrushPlane box_planes[6];
ClipHull box_hull;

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

// The walk down a segment always reaches the leaf that holds its start point first, before it
// changes anything in the trace. So the far side of a split is traced with far_start set:
// when its first leaf is solid it answers HULL_START_SOLID, which is exactly the far-side
// contents test of the algorithm, without walking down to that leaf twice.
int RecursiveHullCheck(const ClipHull* hull, int num, float p1f, float p2f, const Vector3& p1,
                       const Vector3& p2, TraceResult* trace, int depth_left, bool* far_start)
{
    // Both points on one side: go on down that side without a new frame.
    const HullNode* node;
    const BrushPlane* plane;
    float t1, t2;
    for (;;) {
        if (num < 0) {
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
        if (t1 >= 0 && t2 >= 0)
            num = node->children[0];
        else if (t1 < 0 && t2 < 0)
            num = node->children[1];
        else
            break;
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

    const int near = RecursiveHullCheck(hull, node->children[side], p1f, midf, p1, mid, trace,
                                        depth_left, far_start);
    if (near != HULL_GO_ON)
        return near;

    bool far_first = true;
    const int far = RecursiveHullCheck(hull, node->children[side ^ 1], midf, p2f, mid, p2, trace,
                                       depth_left, &far_first);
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
    while (HullPointContentsChecked(hull, hull->firstclipnode, mid) == CONTENTS_SOLID) {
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

// --- Linking --------------------------------------------------------------------------------

// Collects the triggers whose boxes meet the entity's, down the tree.
void GatherTriggers(Edict* ent, const EntityFields* fields, AreaTreeNode* node, uint16_t* found,
                    int* count)
{
    for (;;) {
        for (ListLink* l = node->trigger_edicts.next; l != &node->trigger_edicts; l = l->next) {
            Edict* touch = EdictOfAreaLink(l);
            if (touch == ent)
                continue;
            const EntityFields* tf = ED_Fields(touch);
            if (!tf->touch || tf->solid != SOLID_SENSOR)
                continue;
            // Boxes that only meet at a face count as touching.
            if (fields->absmin.x > tf->absmax.x || fields->absmin.y > tf->absmax.y ||
                fields->absmin.z > tf->absmax.z || fields->absmax.x < tf->absmin.x ||
                fields->absmax.y < tf->absmin.y || fields->absmax.z < tf->absmin.z)
                continue;
            if (*count < MAX_EDICTS)
                found[(*count)++] = uint16_t(NUM_FOR_EDICT(touch));
        }
        if (node->axis == -1)
            return;
        const bool above = fields->absmax[node->axis] > node->dist;
        const bool below = fields->absmin[node->axis] < node->dist;
        if (above && below)
            GatherTriggers(ent, fields, node->children[0], found, count);
        if (above && !below)
            node = node->children[0];
        else if (below)
            node = node->children[1];
        else
            return;
    }
}

// --- Clipping against the linked entities ---------------------------------------------------

bool SkipForPassingEntity(Edict* touch, const EntityFields* tf, Edict* pass)
{
    const EntityFields* pf = ED_Fields(pass);
    if (pf->size.x != 0 && tf->size.x == 0)
        return true;
    if (tf->owner == EDICT_TO_PROG(pass) || pf->owner == EDICT_TO_PROG(touch))
        return true;
    if (pf->solid == SOLID_PASSBOX && (tf->solid == SOLID_SLIDER || tf->solid == SOLID_PASSBOX))
        return true;
    if (pf->solid == SOLID_SLIDER && tf->solid == SOLID_PASSBOX)
        return true;
    return false;
}

// One node's solid list; false when an all-solid result ended the clip.
bool ClipToNodeList(AreaTreeNode* node, ClipMoveContext* clip)
{
    for (ListLink* l = node->solid_edicts.next, *next; l != &node->solid_edicts; l = next) {
        next = l->next;
        Edict* touch = EdictOfAreaLink(l);
        const EntityFields* tf = ED_Fields(touch);
        if (tf->solid == SOLID_NONE || touch == clip->passedict)
            continue;
        if (tf->solid == SOLID_SENSOR)
            Host_Error("Trigger in clipping list");
        if (clip->type == MOVE_NOMONSTERS && tf->solid != SOLID_BSP)
            continue;
        if (clip->boxmins[0] > tf->absmax.x || clip->boxmins[1] > tf->absmax.y ||
            clip->boxmins[2] > tf->absmax.z || clip->boxmaxs[0] < tf->absmin.x ||
            clip->boxmaxs[1] < tf->absmin.y || clip->boxmaxs[2] < tf->absmin.z)
            continue;
        if (clip->passedict && SkipForPassingEntity(touch, tf, clip->passedict))
            continue;

        const TraceResult trace =
            (FlagBits(tf) & FL_MONSTER)
                ? SV_ClipToEntity(touch, *clip->start, clip->mins2, clip->maxs2, *clip->end)
                : SV_ClipToEntity(touch, *clip->start, *clip->mins, *clip->maxs, *clip->end);
        if (trace.allsolid) {
            clip->trace = trace;
            return false;
        }
        if (trace.startsolid || trace.fraction < clip->trace.fraction) {
            const int had_startsolid = clip->trace.startsolid;
            clip->trace = trace;
            if (had_startsolid)
                clip->trace.startsolid = 1;
        }
    }
    return true;
}

}  // namespace

// --- Hulls -----------------------------------------------------------------------------------

void SV_SetupBoxHull()
{
    box_hull.clipnodes = box_clipnodes;
    box_hull.planes = box_planes;
    box_hull.firstclipnode = 0;
    box_hull.lastclipnode = 5;
    for (int i = 0; i < 6; ++i) {
        box_clipnodes[i].planenum = i;
        const int side = i & 1;
        box_clipnodes[i].children[side] = CONTENTS_EMPTY;
        box_clipnodes[i].children[side ^ 1] = int16_t(i != 5 ? i + 1 : CONTENTS_SOLID);
        box_planes[i] = BrushPlane{};
        box_planes[i].type = uint8_t(i >> 1);
        box_planes[i].normal[i >> 1] = 1;
    }
}

ClipHull* SV_SizeBoxHull(const Vector3& mins, const Vector3& maxs)
{
    if (!box_hull.clipnodes)
        SV_SetupBoxHull();
    for (int axis = 0; axis < 3; ++axis) {
        box_planes[axis * 2].dist = maxs[axis];
        box_planes[axis * 2 + 1].dist = mins[axis];
    }
    return &box_hull;
}

int SV_HullIndexForBox(const ModelRecord* model, const Vector3& mins, const Vector3& maxs)
{
    const Vector3 size = Math_Subtract(maxs, mins);
    if (size.x < 3)
        return 0;
    if (size.x > 32)
        return 2;
    // A version-30 map's hull 1 is 72 high and its hull 3 (crouching) 36; a box lower than 54
    // is closer to the crouching hull. A version-29 map's hull 3 is the same box as hull 1.
    if (model && model->map_version30)
        return size.z >= 54 ? 1 : 3;
    return 1;
}

ClipHull* SV_PickEntityHull(Edict* ent, const Vector3& mins, const Vector3& maxs, Vector3* offset)
{
    EntityFields* fields = ED_Fields(ent);
    if (fields->solid != SOLID_BSP) {
        *offset = fields->origin;
        return SV_SizeBoxHull(Math_Subtract(fields->mins, maxs), Math_Subtract(fields->maxs, mins));
    }
    // Both come from the game program's data, so they end the game, not the process.
    if (fields->movetype != MOVETYPE_PUSH)
        Host_Error("SOLID_BSP with a non bsp model");
    ModelRecord* model = BrushModelOf(fields);
    if (!model)
        Host_Error("MOVETYPE_PUSH with a non bsp model");
    ClipHull* hull = &model->hulls[SV_HullIndexForBox(model, mins, maxs)];
    *offset = Math_Add(Math_Subtract(hull->clip_mins, mins), fields->origin);
    return hull;
}

// --- Area tree -------------------------------------------------------------------------------

AreaTreeNode* SV_BuildAreaNode(int depth, const Vector3& mins, const Vector3& maxs)
{
    AreaTreeNode* node = &sv_areanodes[sv_numareanodes++];
    COM_ListInit(&node->trigger_edicts);
    COM_ListInit(&node->solid_edicts);
    if (depth == AREA_DEPTH) {
        node->axis = -1;
        node->children[0] = node->children[1] = nullptr;
        return node;
    }
    const Vector3 size = Math_Subtract(maxs, mins);
    node->axis = size.x > size.y ? 0 : 1;
    node->dist = 0.5f * (maxs[node->axis] + mins[node->axis]);
    Vector3 upper_mins = mins, lower_maxs = maxs;
    upper_mins[node->axis] = node->dist;
    lower_maxs[node->axis] = node->dist;
    node->children[0] = SV_BuildAreaNode(depth + 1, upper_mins, maxs);
    node->children[1] = SV_BuildAreaNode(depth + 1, mins, lower_maxs);
    return node;
}

void SV_ResetAreaTree()
{
    SV_SetupBoxHull();
    memset(sv_areanodes, 0, sizeof sv_areanodes);
    sv_numareanodes = 0;
    const ModelRecord* world = server_state.worldmodel;
    const Vector3 zero{0, 0, 0};
    SV_BuildAreaNode(0, world ? world->mins : zero, world ? world->maxs : zero);
}

void SV_UnlinkFromArea(Edict* ent)
{
    if (!ent->area.prev)
        return;
    COM_ListRemove(&ent->area);
    ent->area.prev = ent->area.next = nullptr;
}

void SV_CollectLeafs(Edict* ent, BrushNode* node)
{
    const ModelRecord* world = server_state.worldmodel;
    const EntityFields* fields = ED_Fields(ent);
    // The map's own tree (its node children were resolved by the loader), walked iteratively
    // down the one-sided branches.
    for (;;) {
        if (node->contents == CONTENTS_SOLID)
            return;
        if (node->contents < 0) {
            if (ent->num_leafs >= EDICT_MAX_LEAFS)
                return;
            const BrushLeaf* leaf = reinterpret_cast<const BrushLeaf*>(node);
            ent->leafnums[ent->num_leafs++] = int16_t(leaf - world->leafs - 1);
            return;
        }
        const BrushPlane* plane = node->plane;
        int sides;
        if (plane->type < 3) {
            if (plane->dist <= fields->absmin[plane->type])
                sides = 1;
            else if (plane->dist >= fields->absmax[plane->type])
                sides = 2;
            else
                sides = 3;
        } else {
            sides = BoxOnPlaneSide(fields->absmin, fields->absmax, plane);
        }
        if (sides == 3) {
            SV_CollectLeafs(ent, node->children[0]);
            node = node->children[1];
        } else {
            node = node->children[sides == 1 ? 0 : 1];
        }
    }
}

void SV_LinkIntoArea(Edict* ent, int touch_triggers)
{
    if (ent->area.prev)
        SV_UnlinkFromArea(ent);
    if (ent == WorldEdict() || ent->free)
        return;

    EntityFields* fields = ED_Fields(ent);
    if (fields->solid == SOLID_BSP && AnglesSet(fields->angles)) {
        // A turned brush model: a cube that holds it at any rotation.
        const float radius = fmaxf(Math_Length(fields->mins), Math_Length(fields->maxs));
        for (int axis = 0; axis < 3; ++axis) {
            fields->absmin[axis] = fields->origin[axis] - radius;
            fields->absmax[axis] = fields->origin[axis] + radius;
        }
    } else {
        fields->absmin = Math_Add(fields->origin, fields->mins);
        fields->absmax = Math_Add(fields->origin, fields->maxs);
    }
    if (FlagBits(fields) & FL_ITEM) {
        fields->absmin.x -= ITEM_LINK_GROWTH;
        fields->absmin.y -= ITEM_LINK_GROWTH;
        fields->absmax.x += ITEM_LINK_GROWTH;
        fields->absmax.y += ITEM_LINK_GROWTH;
    }

    ent->num_leafs = 0;
    const ModelRecord* world = server_state.worldmodel;
    if (fields->modelindex != 0 && world && world->nodes && world->numnodes > 0)
        SV_CollectLeafs(ent, &world->nodes[world->hulls[0].firstclipnode]);

    if (fields->solid == SOLID_NONE || sv_numareanodes == 0)
        return;

    AreaTreeNode* node = sv_areanodes;
    while (node->axis != -1) {
        if (fields->absmin[node->axis] > node->dist)
            node = node->children[0];
        else if (fields->absmax[node->axis] < node->dist)
            node = node->children[1];
        else
            break;
    }
    COM_ListInsertBefore(&ent->area, fields->solid == SOLID_SENSOR ? &node->trigger_edicts
                                                                   : &node->solid_edicts);
    if (touch_triggers)
        SV_RunTriggerTouches(ent, sv_areanodes);
}

void SV_RunTriggerTouches(Edict* ent, AreaTreeNode* node)
{
    // The whole set is gathered before any touch runs: a touch may unlink or free other
    // triggers (or this entity), which would break a walk of the lists. Each trigger is looked
    // at again just before its touch.
    uint16_t found[MAX_EDICTS];
    int count = 0;
    GatherTriggers(ent, ED_Fields(ent), node, found, &count);

    for (int i = 0; i < count; ++i) {
        if (ent->free)
            return;
        if (found[i] >= server_state.num_edicts)
            continue;
        Edict* touch = EDICT_NUM(found[i]);
        EntityFields* tf = ED_Fields(touch);
        if (touch->free || !touch->area.prev || tf->solid != SOLID_SENSOR || !tf->touch)
            continue;
        const int32_t old_self = pr_sysglobals->self;
        const int32_t old_other = pr_sysglobals->other;
        pr_sysglobals->self = EDICT_TO_PROG(touch);
        pr_sysglobals->other = EDICT_TO_PROG(ent);
        pr_sysglobals->time = float(server_state.time);
        PR_ExecuteProgram(tf->touch);
        pr_sysglobals->self = old_self;
        pr_sysglobals->other = old_other;
    }
}

// --- Contents and traces ---------------------------------------------------------------------

int SV_HullPointContents(const ClipHull* hull, int num, const Vector3& point)
{
    return HullPointContentsChecked(hull, num, point);
}

int SV_RecursiveHullCheck(const ClipHull* hull, int num, float p1f, float p2f, const Vector3& p1,
                          const Vector3& p2, TraceResult* trace)
{
    bool far_start = false;
    return RecursiveHullCheck(hull, num, p1f, p2f, p1, p2, trace, HullNodeRange(hull), &far_start);
}

void SV_InitTrace(TraceResult* trace, const Vector3& end)
{
    *trace = TraceResult{};
    trace->allsolid = 1;
    trace->fraction = 1.0f;
    trace->endpos = end;
}

TraceResult SV_ClipToEntity(Edict* ent, const Vector3& start, const Vector3& mins,
                            const Vector3& maxs, const Vector3& end)
{
    TraceResult trace;
    SV_InitTrace(&trace, end);

    Vector3 offset;
    const ClipHull* hull = SV_PickEntityHull(ent, mins, maxs, &offset);
    Vector3 start_l = Math_Subtract(start, offset);
    Vector3 end_l = Math_Subtract(end, offset);

    const EntityFields* fields = ED_Fields(ent);
    const bool rotated = fields->solid == SOLID_BSP && AnglesSet(fields->angles);
    if (rotated) {
        Vector3 forward, right, up;
        Math_AnglesToAxes(fields->angles, &forward, &right, &up);
        start_l = RotateIntoFrame(start_l, forward, right, up);
        end_l = RotateIntoFrame(end_l, forward, right, up);
    }

    SV_RecursiveHullCheck(hull, hull->firstclipnode, 0, 1, start_l, end_l, &trace);

    if (rotated && trace.fraction != 1) {
        Vector3 forward, right, up;
        Math_AnglesToAxes(Math_Scale(fields->angles, -1), &forward, &right, &up);
        trace.endpos = RotateIntoFrame(trace.endpos, forward, right, up);
        trace.plane_normal = RotateIntoFrame(trace.plane_normal, forward, right, up);
    }
    if (trace.fraction != 1)
        trace.endpos = Math_Add(trace.endpos, offset);
    if (trace.fraction < 1 || trace.startsolid)
        trace.ent = ent;

    // The terrain belongs to the world, so it is met once per trace, with the world. Its hit
    // is taken only when it is nearer than the hull's: a far terrain hit must not undo a near
    // wall.
    if (ent == WorldEdict()) {
        TraceResult ground;
        SV_InitTrace(&ground, end);
        Terrain_ClipTrace(ent, start, mins, maxs, end, &ground);
        if ((ground.fraction < 1 || ground.startsolid) && ground.fraction < trace.fraction) {
            trace.fraction = ground.fraction;
            trace.endpos = ground.endpos;
            trace.plane_normal = ground.plane_normal;
            trace.ent = ent;
        }
        if (ground.startsolid) {
            trace.startsolid = 1;
            trace.ent = ent;
        }
    }
    return trace;
}

void SV_ClipToAreaLists(AreaTreeNode* node, ClipMoveContext* clip)
{
    while (!clip->trace.allsolid) {
        if (!ClipToNodeList(node, clip) || node->axis == -1)
            return;
        const bool above = clip->boxmaxs[node->axis] > node->dist;
        const bool below = clip->boxmins[node->axis] < node->dist;
        if (above) {
            if (below) {
                SV_ClipToAreaLists(node->children[1], clip);
                if (clip->trace.allsolid)
                    return;
            }
            node = node->children[0];
        } else if (below) {
            node = node->children[1];
        } else {
            return;
        }
    }
}

void SV_SweptBounds(const Vector3& start, const Vector3& mins, const Vector3& maxs,
                    const Vector3& end, float* boxmins, float* boxmaxs)
{
    for (int i = 0; i < 3; ++i) {
        if (end[i] > start[i]) {
            boxmins[i] = start[i] + mins[i] - 1;
            boxmaxs[i] = end[i] + maxs[i] + 1;
        } else {
            boxmins[i] = end[i] + mins[i] - 1;
            boxmaxs[i] = start[i] + maxs[i] + 1;
        }
    }
}

TraceResult SV_TraceBox(const Vector3& start, const Vector3& mins, const Vector3& maxs,
                        const Vector3& end, int type, Edict* passedict)
{
    ClipMoveContext clip;
    clip.trace = SV_ClipToEntity(WorldEdict(), start, mins, maxs, end);
    clip.start = &start;
    clip.end = &end;
    clip.mins = &mins;
    clip.maxs = &maxs;
    clip.type = type;
    clip.passedict = passedict;
    if (type == MOVE_MISSILE) {
        for (int i = 0; i < 3; ++i) {
            clip.mins2[i] = mins[i] - MISSILE_GROWTH;
            clip.maxs2[i] = maxs[i] + MISSILE_GROWTH;
        }
    } else {
        clip.mins2 = mins;
        clip.maxs2 = maxs;
    }
    SV_SweptBounds(start, clip.mins2, clip.maxs2, end, clip.boxmins, clip.boxmaxs);
    if (sv_numareanodes > 0)
        SV_ClipToAreaLists(sv_areanodes, &clip);
    return clip.trace;
}

Edict* SV_TestPosition(Edict* ent)
{
    const EntityFields* fields = ED_Fields(ent);
    const TraceResult trace =
        SV_TraceBox(fields->origin, fields->mins, fields->maxs, fields->origin, MOVE_NORMAL, ent);
    return trace.startsolid ? WorldEdict() : nullptr;
}
