// World collision (see world.h).
#include "server/world.h"

AreaTreeNode sv_areanodes[AREA_NODES];
int sv_numareanodes;

void SV_SetupBoxHull() {}
ClipHull* SV_SizeBoxHull(const Vector3&, const Vector3&) { return nullptr; }
int SV_HullIndexForBox(const ModelRecord*, const Vector3&, const Vector3&) { return 0; }
ClipHull* SV_PickEntityHull(Edict*, const Vector3&, const Vector3&, Vector3*) { return nullptr; }
void SV_ResetAreaTree() {}
AreaTreeNode* SV_BuildAreaNode(int, const Vector3&, const Vector3&) { return nullptr; }
void SV_LinkIntoArea(Edict*, int) {}
void SV_UnlinkFromArea(Edict*) {}
void SV_RunTriggerTouches(Edict*, AreaTreeNode*) {}
void SV_CollectLeafs(Edict*, BrushNode*) {}
int SV_HullPointContents(const ClipHull*, int, const Vector3&) { return CONTENTS_EMPTY; }
int SV_PointContents(const Vector3&) { return CONTENTS_EMPTY; }
int SV_RecursiveHullCheck(const ClipHull*, int, float, float, const Vector3&, const Vector3&,
                          TraceResult*)
{
    return 1;
}
void SV_InitTrace(TraceResult* trace, const Vector3& end)
{
    *trace = TraceResult{};
    trace->allsolid = 1;
    trace->fraction = 1.0f;
    trace->endpos = end;
}
TraceResult SV_ClipToEntity(Edict*, const Vector3&, const Vector3&, const Vector3&,
                            const Vector3& end)
{
    TraceResult trace;
    SV_InitTrace(&trace, end);
    return trace;
}
void SV_ClipToAreaLists(AreaTreeNode*, ClipMoveContext*) {}
void SV_SweptBounds(const Vector3&, const Vector3&, const Vector3&, const Vector3&, float*, float*) {}
TraceResult SV_TraceBox(const Vector3&, const Vector3&, const Vector3&, const Vector3& end, int,
                        Edict*)
{
    TraceResult trace;
    SV_InitTrace(&trace, end);
    return trace;
}
Edict* SV_TestPosition(Edict*) { return nullptr; }
