// Entity fragments: an entity's box is pushed down the world's tree; every leaf it reaches gets
// one fragment from the client's free list, appended to the entity's list and pushed at the
// front of the leaf's. The first node whose plane splits the box is kept as the entity's top
// node (or its only leaf when none splits it).
// Depends on: the model table and brush records, the client's tables, the console, the system
// layer (a bad model type in a leaf is fatal), the scene's frame counter.
#include "render/gl_refrag.h"

#include "client/client_state.h"
#include "common/model_table.h"
#include "foundation/console.h"
#include "foundation/sys.h"
#include "render/render_state.h"

namespace {

struct EfragWalk {
    RenderEntity* entity;
    Efrag** tail;  // where the entity's next fragment is linked
    BrushNode* topnode;
    Vector3 mins, maxs;
    int full;      // the pool ran dry: nothing more is linked
};

// 1 wholly in front, 2 wholly behind, 3 both.
int BoxSide(const EfragWalk& walk, const BrushPlane* plane)
{
    if (plane->type < 3) {
        if (plane->dist <= walk.mins[plane->type])
            return 1;
        if (plane->dist >= walk.maxs[plane->type])
            return 2;
        return 3;
    }
    return BoxOnPlaneSide(walk.mins, walk.maxs, plane);
}

void LinkIntoLeaf(EfragWalk& walk, BrushLeaf* leaf)
{
    if (!walk.topnode)
        walk.topnode = reinterpret_cast<BrushNode*>(leaf);
    Efrag* frag = cl.free_efrags;
    if (!frag) {
        Console_Printf("Too many efrags!\n");
        walk.full = 1;
        return;
    }
    cl.free_efrags = frag->entnext;
    frag->entity = walk.entity;
    frag->leaf = leaf;
    frag->entnext = nullptr;
    *walk.tail = frag;
    walk.tail = &frag->entnext;
    frag->leafnext = leaf->efrags;
    leaf->efrags = frag;
}

void SplitOnNode(EfragWalk& walk, BrushNode* node)
{
    if (walk.full || !node)
        return;
    if (node->contents == CONTENTS_SOLID)
        return;
    if (node->contents < 0) {
        LinkIntoLeaf(walk, reinterpret_cast<BrushLeaf*>(node));
        return;
    }
    int sides = BoxSide(walk, node->plane);
    if (sides == 3 && !walk.topnode)
        walk.topnode = node;
    if (sides & 1)
        SplitOnNode(walk, node->children[0]);
    if (sides & 2)
        SplitOnNode(walk, node->children[1]);
}

}  // namespace

void R_PlaceEfrags(RenderEntity* ent)
{
    ModelRecord* world = cl.worldmodel;
    if (!ent || !ent->model || !world || !world->nodes)
        return;
    EfragWalk walk{};
    walk.entity = ent;
    // Fragments already held stay in front: the new ones go to the end of the list.
    walk.tail = &ent->efrag;
    while (*walk.tail)
        walk.tail = &(*walk.tail)->entnext;
    walk.mins = Math_Add(ent->origin, ent->model->mins);
    walk.maxs = Math_Add(ent->origin, ent->model->maxs);
    SplitOnNode(walk, &world->nodes[world->hulls[0].firstclipnode]);
    ent->topnode = walk.topnode;
}

void R_ReleaseEfrags(RenderEntity* ent)
{
    if (!ent)
        return;
    Efrag* frag = ent->efrag;
    while (frag) {
        for (Efrag** link = &frag->leaf->efrags; *link; link = &(*link)->leafnext) {
            if (*link == frag) {
                *link = frag->leafnext;
                break;
            }
        }
        Efrag* next = frag->entnext;
        frag->entnext = cl.free_efrags;
        cl.free_efrags = frag;
        frag = next;
    }
    ent->efrag = nullptr;
}

void R_StoreEfrags(Efrag* chain)
{
    for (Efrag* frag = chain; frag; frag = frag->leafnext) {
        RenderEntity* ent = frag->entity;
        if (!ent->model)
            continue;
        int type = ent->model->type;
        if (type < ModelBrush || type > ModelTagged)
            SysWin_FatalError("R_StoreEfrags: Bad entity type %d\n", type);
        if (ent->visframe == r_framecount)
            continue;
        if (num_visible_entities < MAX_VISIBLE_ENTITIES)
            visible_entities[num_visible_entities++] = ent;
        ent->visframe = r_framecount;
    }
}
