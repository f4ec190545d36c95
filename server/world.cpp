// World collision: hulls, the area tree, linking with leaf lists and trigger touches, point
// contents and box traces (see world.h).
#include "server/world.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "common/model_table.h"
#include "foundation/console.h"
#include "foundation/host_error.h"
#include "foundation/sys.h"
#include "server/progs/progs.h"
#include "server/server_state.h"
#include "server/sv_terrain.h"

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

// --- Box hull -----------------------------------------------------------------------------

HullNode box_clipnodes[6];
BrushPlane box_planes[6];
ClipHull box_hull;

// --- The finer index of solid entities -------------------------------------------------------

// Below each leaf node of the area tree its region is split FINE_DEPTH more times, the same
// way, and every entity of the leaf node's solid list is also linked into the deepest of these
// finer nodes that holds its box. A trace that reaches a leaf node examines the entities of the
// finer nodes its box reaches, in the order of the leaf node's list, instead of the whole
// list: with 2000 entities a leaf node holds a hundred or more, and reading each one's fields
// was most of a server frame. The area tree, its lists and their order stay as they were;
// this index only leaves out entities whose linked boxes the trace's box cannot meet.
constexpr int FINE_DEPTH = 6;
constexpr int FINE_NODES_PER_LEAF = (2 << FINE_DEPTH) - 1;
constexpr int AREA_LEAF_NODES = 1 << AREA_DEPTH;
constexpr int FINE_NODES = AREA_LEAF_NODES * FINE_NODES_PER_LEAF;
// Finer nodes a walk can have waiting: one per level.
constexpr int FINE_WALK_STACK = FINE_DEPTH + 2;

// One entity in a finer node: its number, the moment it was linked (a leaf node's list holds
// its entities in that order) and the box it was linked with. Kept in an array per node, so a
// trace reads them without visiting the edicts.
struct FineEntry {
    float absmin[3], absmax[3];
    uint64_t order;
    int number;
};

struct FineNode {
    int axis;  // -1 for a leaf
    float dist;
    int children[2];  // 0 above the split, 1 below
    int parent;       // -1 for the root
    int held;         // entries here and below: a walk skips a node that holds none
    std::vector<FineEntry> entries;
};

// Where an edict's entry is; node -1 when it has none.
struct FineSlot {
    int node = -1;
    int index = 0;
};

FineNode fine_nodes[FINE_NODES];
int fine_node_count;
// Per area node, the root of its finer nodes; -1 for none (an inner node, or before the first
// level), and then its solid list is walked whole.
int fine_roots[AREA_NODES] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
static_assert(AREA_NODES == 32, "one -1 per area node above");
FineSlot fine_slots[MAX_EDICTS];
uint64_t fine_link_clock;

// Solid links at or below each area node, so that a trace passes over parts of the tree that
// hold none; kept from a level's start while every solid link is an edict of the array
// (`solids_counted`; until then the other two arrays are not looked at).
int solids_held[AREA_NODES];
int area_parents[AREA_NODES];          // -1 for the root
int8_t solid_area_node[MAX_EDICTS];    // the area node of an edict's solid link, -1 for none
bool solids_counted;

// The edict's number in the edict array, -1 for a record outside it.
int EdictNumberOf(const Edict* ent)
{
    const ptrdiff_t bytes = reinterpret_cast<const uint8_t*>(ent) - reinterpret_cast<const uint8_t*>(server_state.edicts);
    if (pr_edictbytes <= 0 || bytes < 0 || bytes % pr_edictbytes != 0 || bytes / pr_edictbytes >= MAX_EDICTS)
        return -1;
    return int(bytes / pr_edictbytes);
}

Edict* EdictOfNumber(int number)
{
    return reinterpret_cast<Edict*>(reinterpret_cast<uint8_t*>(server_state.edicts) + ptrdiff_t(number) * pr_edictbytes);
}

int BuildFineNode(int depth, const Vector3& mins, const Vector3& maxs, int parent)
{
    const int index = fine_node_count++;
    FineNode* node = &fine_nodes[index];
    node->entries.clear();
    node->children[0] = node->children[1] = -1;
    node->parent = parent;
    node->held = 0;
    if (depth == FINE_DEPTH) {
        node->axis = -1;
        node->dist = 0;
        return index;
    }
    // The area tree's own rule: the longer of x and y, at its middle.
    const Vector3 size = Math_Subtract(maxs, mins);
    node->axis = size.x > size.y ? 0 : 1;
    node->dist = 0.5f * (maxs[node->axis] + mins[node->axis]);
    Vector3 upper_mins = mins, lower_maxs = maxs;
    upper_mins[node->axis] = node->dist;
    lower_maxs[node->axis] = node->dist;
    const int upper = BuildFineNode(depth + 1, upper_mins, maxs, index);
    const int lower = BuildFineNode(depth + 1, mins, lower_maxs, index);
    fine_nodes[index].children[0] = upper;
    fine_nodes[index].children[1] = lower;
    return index;
}

// Gives every leaf node of the area tree below `node` (whose region is mins..maxs) its finer
// nodes.
void BuildFineIndex(AreaTreeNode* node, const Vector3& mins, const Vector3& maxs)
{
    if (node->axis == -1) {
        if (fine_node_count + FINE_NODES_PER_LEAF <= FINE_NODES)
            fine_roots[node - sv_areanodes] = BuildFineNode(0, mins, maxs, -1);
        return;
    }
    Vector3 upper_mins = mins, lower_maxs = maxs;
    upper_mins[node->axis] = node->dist;
    lower_maxs[node->axis] = node->dist;
    BuildFineIndex(node->children[0], upper_mins, maxs);
    BuildFineIndex(node->children[1], mins, lower_maxs);
}

void CountSolids(int area_node, int change)
{
    for (int n = area_node; n >= 0; n = area_parents[n])
        solids_held[n] += change;
}

void ResetSolidCounts()
{
    memset(solids_held, 0, sizeof solids_held);
    memset(solid_area_node, -1, sizeof solid_area_node);
    for (int i = 0; i < AREA_NODES; ++i)
        area_parents[i] = -1;
    for (int i = 0; i < sv_numareanodes; ++i)
        for (AreaTreeNode* child : sv_areanodes[i].children)
            if (child)
                area_parents[child - sv_areanodes] = i;
    solids_counted = true;
}

void ResetFineIndex()
{
    fine_node_count = 0;
    for (int& root : fine_roots)
        root = -1;
    for (FineSlot& slot : fine_slots)
        slot = FineSlot{};
    fine_link_clock = 0;
}

void FineUnlink(const Edict* ent)
{
    const int number = EdictNumberOf(ent);
    if (number < 0 || fine_slots[number].node < 0)
        return;
    const FineSlot slot = fine_slots[number];
    std::vector<FineEntry>& entries = fine_nodes[slot.node].entries;
    // The last entry takes the place of the removed one: the order is kept in the entries.
    entries[size_t(slot.index)] = entries.back();
    fine_slots[entries[size_t(slot.index)].number].index = slot.index;
    entries.pop_back();
    for (int n = slot.node; n >= 0; n = fine_nodes[n].parent)
        fine_nodes[n].held--;
    fine_slots[number] = FineSlot{};
}

// Indexes a solid entity just appended to the leaf node's solid list in its finer node, by the
// same descent as the area tree's.
void FineLinkInto(const Edict* ent, const EntityFields* fields, const AreaTreeNode* leaf)
{
    int& root = fine_roots[leaf - sv_areanodes];
    if (root < 0)
        return;
    const int number = EdictNumberOf(ent);
    if (number < 0) {
        // Not an edict of the array: this leaf node's list is walked whole from now on.
        root = -1;
        return;
    }
    int index = root;
    while (fine_nodes[index].axis != -1) {
        const FineNode& node = fine_nodes[index];
        if (fields->absmin[node.axis] > node.dist)
            index = node.children[0];
        else if (fields->absmax[node.axis] < node.dist)
            index = node.children[1];
        else
            break;
    }
    FineEntry entry;
    for (int axis = 0; axis < 3; ++axis) {
        entry.absmin[axis] = fields->absmin[axis];
        entry.absmax[axis] = fields->absmax[axis];
    }
    entry.order = ++fine_link_clock;
    entry.number = number;
    std::vector<FineEntry>& entries = fine_nodes[index].entries;
    fine_slots[number] = {index, int(entries.size())};
    entries.push_back(entry);
    for (int n = index; n >= 0; n = fine_nodes[n].parent)
        fine_nodes[n].held++;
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

// One entity of a solid list; false when an all-solid result ended the clip.
bool ClipToListedEntity(Edict* touch, ClipMoveContext* clip)
{
    const EntityFields* tf = ED_Fields(touch);
    if (tf->solid == SOLID_NONE || touch == clip->passedict)
        return true;
    if (tf->solid == SOLID_SENSOR)
        Host_Error("Trigger in clipping list");
    if (clip->type == MOVE_NOMONSTERS && tf->solid != SOLID_BSP)
        return true;
    if (clip->boxmins[0] > tf->absmax.x || clip->boxmins[1] > tf->absmax.y ||
        clip->boxmins[2] > tf->absmax.z || clip->boxmaxs[0] < tf->absmin.x ||
        clip->boxmaxs[1] < tf->absmin.y || clip->boxmaxs[2] < tf->absmin.z)
        return true;
    if (clip->passedict && SkipForPassingEntity(touch, tf, clip->passedict))
        return true;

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
    return true;
}

// A leaf node's entities through its finer nodes: of the finer nodes the move's box reaches
// (by the area tree's rule, so every entity whose linked box meets the move's box is in one of
// them), the entities whose linked boxes meet the move's box, in the order of the leaf node's
// list. The boxes are those the entities were linked with, which their fields hold until the
// next link; each entity met is then clipped by its fields as before. (An entity whose box
// fields the game program rewrites without relinking is met where it was linked.)
bool ClipToFineNodes(int root, ClipMoveContext* clip)
{
    struct Found {
        uint64_t order;
        int number;
    };
    // Every linked edict at most once. Static: clips never nest (no game code runs in one).
    static Found found[MAX_EDICTS];
    int count = 0;
    int waiting[FINE_WALK_STACK];
    int pending = 0;
    if (fine_nodes[root].held == 0)
        return true;
    waiting[pending++] = root;
    while (pending > 0) {
        const FineNode& node = fine_nodes[waiting[--pending]];
        for (const FineEntry& e : node.entries) {
            if (clip->boxmins[0] > e.absmax[0] || clip->boxmins[1] > e.absmax[1] ||
                clip->boxmins[2] > e.absmax[2] || clip->boxmaxs[0] < e.absmin[0] ||
                clip->boxmaxs[1] < e.absmin[1] || clip->boxmaxs[2] < e.absmin[2])
                continue;
            if (count < MAX_EDICTS)
                found[count++] = {e.order, e.number};
        }
        if (node.axis == -1)
            continue;
        if (clip->boxmaxs[node.axis] > node.dist && fine_nodes[node.children[0]].held)
            waiting[pending++] = node.children[0];
        if (clip->boxmins[node.axis] < node.dist && fine_nodes[node.children[1]].held)
            waiting[pending++] = node.children[1];
    }
    // Usually a handful: insertion sorts them fastest.
    if (count <= 16) {
        for (int i = 1; i < count; ++i)
            for (int j = i; j > 0 && found[j].order < found[j - 1].order; --j)
                std::swap(found[j], found[j - 1]);
    } else {
        std::sort(found, found + count, [](const Found& a, const Found& b) { return a.order < b.order; });
    }
    for (int i = 0; i < count; ++i)
        if (!ClipToListedEntity(EdictOfNumber(found[i].number), clip))
            return false;
    return true;
}

// One node's solid list; false when an all-solid result ended the clip.
bool ClipToNodeList(AreaTreeNode* node, ClipMoveContext* clip)
{
    if (node->axis == -1) {
        const int root = fine_roots[node - sv_areanodes];
        if (root >= 0)
            return ClipToFineNodes(root, clip);
    }
    for (ListLink* l = node->solid_edicts.next, *next; l != &node->solid_edicts; l = next) {
        next = l->next;
        if (!ClipToListedEntity(EdictOfAreaLink(l), clip))
            return false;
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
    ResetFineIndex();
    const ModelRecord* world = server_state.worldmodel;
    const Vector3 zero{0, 0, 0};
    const Vector3 mins = world ? world->mins : zero, maxs = world ? world->maxs : zero;
    SV_BuildAreaNode(0, mins, maxs);
    BuildFineIndex(sv_areanodes, mins, maxs);
    ResetSolidCounts();
}

void SV_UnlinkFromArea(Edict* ent)
{
    FineUnlink(ent);
    const int number = EdictNumberOf(ent);
    if (solids_counted && number >= 0 && solid_area_node[number] >= 0) {
        CountSolids(solid_area_node[number], -1);
        solid_area_node[number] = -1;
    }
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
    if (fields->solid != SOLID_SENSOR) {
        const int number = EdictNumberOf(ent);
        if (number < 0) {
            solids_counted = false;
        } else if (solids_counted) {
            solid_area_node[number] = int8_t(node - sv_areanodes);
            CountSolids(solid_area_node[number], 1);
        }
        if (node->axis == -1)
            FineLinkInto(ent, fields, node);
    }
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
        // Nothing solid is linked here or below (before the first level, nothing is counted).
        if (solids_counted && solids_held[node - sv_areanodes] == 0)
            return;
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
    // Selects rather than branches: the direction of a move cannot be foretold.
    for (int i = 0; i < 3; ++i) {
        const bool forward = end[i] > start[i];
        const float low = forward ? start[i] : end[i];
        const float high = forward ? end[i] : start[i];
        boxmins[i] = low + mins[i] - 1;
        boxmaxs[i] = high + maxs[i] + 1;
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
