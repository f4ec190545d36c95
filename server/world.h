// World collision: what contents a point is in, and how far a box can move along a line before
// it meets the map or an entity. Solid and trigger entities are kept in an area tree (the
// world's bounds halved four times, 16 leaf nodes); each entity also keeps the list of map
// leafs its box touches (the visibility test reads it). Linking runs trigger touches. Boxes
// are traced through the map's collision hulls, through brush entities (rotated ones in their
// own frame), through plain boxes (a six-plane hull sized per use) and through the terrain.
// The hull for a moving box is chosen by one function (SV_HullIndexForBox) that the client's
// own trace calls too, so both ends always clip the same box against the same hull.
// Beside the area tree, a finer index of the solid entities below each of its leaf nodes lets a
// trace examine only the entities whose linked boxes its move can meet, in the order of the
// tree's lists, so results and touches are those of the plain walk of the lists.
// The hull traces themselves, and the trace record, are the vocabulary every end shares
// (common/collision.h).
// Limits: 256 leafs per entity (the first 256 are kept); the box hull is one shared record, so
// a trace must finish before the next one sizes it.
// Depends on: the hull traces (common/collision.h), the model table and brush records
// (render/gl_model.h, common/brush_model.h), the game program (edicts, fields, PR_ExecuteProgram
// for touches), the server state (level time, world model, precached models), the terrain
// (render/terrain.h), mathlib, console, host.
#pragma once

#include <cstdint>

#include "common/collision.h"
#include "foundation/common.h"
#include "foundation/mathlib.h"

struct BrushNode;
struct Edict;
struct ModelRecord;

// --- Shared vocabulary of collision, physics and movement --------------------------------

// Plain int constants: the game program keeps these in float fields, and floats compare with
// ints without the deprecated float-to-enumeration comparison.
using SolidType = int;
constexpr SolidType SOLID_NONE = 0;    // not in the area tree
constexpr SolidType SOLID_SENSOR = 1;  // a trigger: touches, never blocks
constexpr SolidType SOLID_BOX = 2;
constexpr SolidType SOLID_SLIDER = 3;
constexpr SolidType SOLID_BSP = 4;     // a brush model; must move as MOVETYPE_PUSH
constexpr SolidType SOLID_PASSBOX = 5;

using MoveType = int;
constexpr MoveType MOVETYPE_THINKONLY = 0;
constexpr MoveType MOVETYPE_WALKER = 3;
constexpr MoveType MOVETYPE_STEPPER = 4;
constexpr MoveType MOVETYPE_FLYER = 5;
constexpr MoveType MOVETYPE_BALLISTIC = 6;
constexpr MoveType MOVETYPE_PUSH = 7;
constexpr MoveType MOVETYPE_GHOST = 8;
constexpr MoveType MOVETYPE_MISSILE = 9;
constexpr MoveType MOVETYPE_BOUNCER = 10;
constexpr MoveType MOVETYPE_FLOATMISSILE = 11;
constexpr MoveType MOVETYPE_ATTACHED = 12;
constexpr MoveType MOVETYPE_MAGNETIC = 13;
constexpr MoveType MOVETYPE_MAGNETICFOLLOW = 14;
constexpr MoveType MOVETYPE_RELATIVESTATIC = 15;
constexpr MoveType MOVETYPE_WALLWALK = 16;
constexpr MoveType MOVETYPE_FLOATER = 19;

// Entity flag bits read by the engine.
using EntityFlagBits = int;
constexpr EntityFlagBits FL_FLY = 0x1;
constexpr EntityFlagBits FL_SWIM = 0x2;
constexpr EntityFlagBits FL_MONSTER = 0x20;
constexpr EntityFlagBits FL_GODMODE = 0x40;
constexpr EntityFlagBits FL_NOTARGET = 0x80;
constexpr EntityFlagBits FL_ITEM = 0x100;
constexpr EntityFlagBits FL_ONGROUND = 0x200;
constexpr EntityFlagBits FL_PARTIALGROUND = 0x400;
constexpr EntityFlagBits FL_WATERJUMP = 0x800;

// Move types of a trace.
enum TraceMoveType {
    MOVE_NORMAL = 0,
    MOVE_NOMONSTERS = 1,  // only brush entities block
    MOVE_MISSILE = 2,     // monsters are met with the box grown by MISSILE_GROWTH
};
constexpr float MISSILE_GROWTH = 15.0f;
// Items link with their box this much wider in x and y, so they are picked up from a little
// further away than their own box.
constexpr float ITEM_LINK_GROWTH = 15.0f;

// DIST_EPSILON and TraceResult, the hull traces' vocabulary, are in common/collision.h.

// --- Area tree -------------------------------------------------------------------------------

constexpr int AREA_DEPTH = 4;
constexpr int AREA_NODES = 32;  // the tree uses 31: 16 leaf nodes

struct AreaTreeNode {
    int axis;  // -1 for a leaf node
    float dist;
    AreaTreeNode* children[2];  // 0 above the split, 1 below
    ListLink trigger_edicts;
    ListLink solid_edicts;
};

extern AreaTreeNode sv_areanodes[AREA_NODES];
extern int sv_numareanodes;

// One box trace through the linked entities.
struct ClipMoveContext {
    float boxmins[3], boxmaxs[3];  // enclosing the whole move
    const Vector3* mins;           // the moving box
    const Vector3* maxs;
    Vector3 mins2, maxs2;  // the box monsters are met with (grown for missiles)
    const Vector3* start;
    const Vector3* end;
    TraceResult trace;
    int type;
    Edict* passedict;
};

// --- Hulls -----------------------------------------------------------------------------------

// The six-plane hull of a box.
void SV_SetupBoxHull();
ClipHull* SV_SizeBoxHull(const Vector3& mins, const Vector3& maxs);
// Which of a brush model's four hulls a moving box of this size uses: 0 for a point-size box
// (x below 3), 2 for a box wider than 32; otherwise 1, except in a version-30 map, where a box
// lower than 54 uses 3 (its crouching hull; a version-29 map's hull 3 is its hull 1). The
// client's trace calls the same function, so server and client clip a box against the same
// hull.
int SV_HullIndexForBox(const ModelRecord* model, const Vector3& mins, const Vector3& maxs);
// The hull to clip a moving box against an entity with, and the offset of the hull's space.
ClipHull* SV_PickEntityHull(Edict* ent, const Vector3& mins, const Vector3& maxs, Vector3* offset);

// --- Area tree and linking -------------------------------------------------------------------

void SV_ResetAreaTree();
AreaTreeNode* SV_BuildAreaNode(int depth, const Vector3& mins, const Vector3& maxs);
// Links the entity (unlinking it first); with touch_triggers set, runs the touches of every
// trigger its box meets.
void SV_LinkIntoArea(Edict* ent, int touch_triggers);
void SV_UnlinkFromArea(Edict* ent);
void SV_RunTriggerTouches(Edict* ent, AreaTreeNode* node);
void SV_CollectLeafs(Edict* ent, BrushNode* node);

// --- Contents and traces ---------------------------------------------------------------------

// SV_HullPointContents, SV_RecursiveHullCheck and SV_InitTrace: common/collision.h.
TraceResult SV_ClipToEntity(Edict* ent, const Vector3& start, const Vector3& mins,
                            const Vector3& maxs, const Vector3& end);
void SV_ClipToAreaLists(AreaTreeNode* node, ClipMoveContext* clip);
void SV_SweptBounds(const Vector3& start, const Vector3& mins, const Vector3& maxs,
                    const Vector3& end, float* boxmins, float* boxmaxs);
// The one call the server uses to move or test boxes.
TraceResult SV_TraceBox(const Vector3& start, const Vector3& mins, const Vector3& maxs,
                        const Vector3& end, int type, Edict* passedict);
// The world entity when the entity's box at its origin starts in solid, else null.
Edict* SV_TestPosition(Edict* ent);
