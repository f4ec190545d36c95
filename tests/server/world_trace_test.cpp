// World collision on maps made with the content kit: box traces through the world's hulls of
// both map versions (where a box stops, with which plane, and which hull a box size uses),
// start-solid and all-solid results, the terrain under the world, point contents, brush entities turned by their angles,
// box entities met by each trace type, linking (items wider, the leaf list) and trigger
// touches that remove other triggers.
#include "server/world.h"

#include "foundation/filesys.h"
#include "foundation/host_error.h"
#include "render/gl_model.h"
#include "render/terrain.h"
#include "server/progs/edict.h"
#include "tests/server/progs_fixture.h"
#include "tools/kit/mapc.h"

#include <string>

namespace {

// Builds small maps, loads each as the level's world and checks traces, point contents, linking
// and touches against positions worked out by hand. StartMap has to come first in a test, since it
// loads the program, fills the model slots, prepares edict 0 and resets the area tree. BoxEntity
// then puts numbered edicts into that tree, and Trace sends moves through the world and those
// edicts. In the program, touch_a counts its call, notes other and frees the edict in victim,
// while touch_b only counts, which lets a test remove a trigger in the middle of the touch pass.
// Misuse is expected to surface as a HostAbort exception.
const char* const PROGRAM = R"(
.layout standard
.file "world.kasm"
.global entity victim
.global float touches_a
.global float touches_b
.global entity seen_other
.builtin release_entity 100
.function touch_a()
    ADD_F touches_a, 1, touches_a
    SET other, seen_other
    CALL release_entity(victim)
.end
.function touch_b()
    ADD_F touches_b, 1, touches_b
.end
)";

// Frees the edict passed as the program's first argument, while the engine may still be walking
// the trigger list.
void Builtin_Release() { ED_Release(PR_ParmEdict(0)); }

constexpr float EPS = DIST_EPSILON;
constexpr float NEAR = 0.002f;  // well below the epsilon a trace stops short by

class WorldTest : public ProgsTest {
protected:
    // Null until StartMap has loaded a map.
    ModelRecord* world = nullptr;

    void SetUp() override
    {
        ProgsTest::SetUp();
        Mod_InvalidateAll();
        PR_RegisterBuiltin(100, Builtin_Release);
    }

    // Compiles the map, loads it as the level's world with its submodels as models 2 onward,
    // and sets up the world entity and the area tree.
    void StartMap(const MapDescription& desc, int edicts = 8)
    {
        Load(PROGRAM, edicts);
        // Static, so maps started within one run get different names and a second map is not taken
        // for the first.
        static int serial = 0;
        const std::string name = "world" + std::to_string(serial++) + ".bsp";
        ASSERT_TRUE(MapC_WriteMap(desc, GameDir().file(name)));
        COM_AddSearchDir(GameDir().path().c_str());
        world = Mod_FindOrLoad(name.c_str(), 1);
        // Emptied before the check, so the test directory does not stay in the search list when
        // the load fails.
        com_searchpaths = nullptr;
        ASSERT_NE(world, nullptr);
        server_state.worldmodel = world;
        server_state.models[1] = world;
        // Submodel i is named "*i" and goes into slot i + 1, because slot 1 is the world: a door
        // that is submodel 1 becomes model 2. The second condition keeps the writes inside the
        // model table.
        for (int i = 1; i < world->numsubmodels && i + 1 < SV_MAX_MODELS; ++i)
            server_state.models[i + 1] = Mod_FindOrLoad(std::string("*").append(std::to_string(i)).c_str(), 1);
        // Tracing against the world picks a hull through edict 0, which fails unless it is a
        // pusher with a brush model.
        Edict* w = EDICT_NUM(0);
        ED_ClearFields(w);
        ED_Fields(w)->solid = SOLID_BSP;
        ED_Fields(w)->movetype = MOVETYPE_PUSH;
        ED_Fields(w)->modelindex = 1;
        // Needs worldmodel to be set, since the splits come from the world's bounds.
        SV_ResetAreaTree();
    }

    static TraceResult Trace(Vector3 start, Vector3 end, Vector3 mins = {0, 0, 0},
                             Vector3 maxs = {0, 0, 0}, int type = MOVE_NORMAL,
                             Edict* pass = nullptr)
    {
        return SV_TraceBox(start, mins, maxs, end, type, pass);
    }

    // A fresh edict with a box, linked.
    static Edict* BoxEntity(int number, Vector3 origin, Vector3 mins, Vector3 maxs,
                            int solid = SOLID_BOX)
    {
        Edict* ed = EDICT_NUM(number);
        // Wipes flags, owner and touch left by an earlier case that used the same number. Tests
        // that need them set them after this call.
        ED_ClearFields(ed);
        EntityFields* f = ED_Fields(ed);
        f->origin = origin;
        f->mins = mins;
        f->maxs = maxs;
        f->size = Math_Subtract(maxs, mins);
        // Solidity must be set before linking, because linking uses it to choose between the solid
        // and the trigger lists.
        f->solid = float(solid);
        SV_LinkIntoArea(ed, 0);
        return ed;
    }
};

// A tolerance of 0 asks for exact equality.
void ExpectVector(const Vector3& got, const Vector3& want, float tolerance = NEAR)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// Traces up to the ceiling (z 192) and out to the wall (x 128) of the kit's box room; where
// each box size stops shows the hull it was given, by map version.
struct HullCase {
    const char* what;
    int version;
    Vector3 mins, maxs;
    float ceiling_z;  // end of the upward trace
    float wall_x;     // end of the trace toward +x
};

// A box is clipped as if it had its hull's height, measured up from its own bottom. In version 30
// hull 1 is 72 high, so the 56 high box reaches from -24 to 48 and stops at 192 - 48 = 144. The 53
// high box gets the 36 high hull 3, reaches only 12 and stops at 180. In version 29 the 36 high
// box gets the 56 high hull 1: -18 + 56 = 38, hence 154.
const HullCase hull_cases[] = {
    {"point, version 29", 29, {0, 0, 0}, {0, 0, 0}, 192 - EPS, 128 - EPS},
    {"player box, version 29 (hull 1)", 29, {-16, -16, -24}, {16, 16, 32}, 160 - EPS, 112 - EPS},
    {"32 x 32 x 36, version 29 (hull 1: its hull 3 is the same box)", 29, {-16, -16, -18},
     {16, 16, 18}, 154 - EPS, 112 - EPS},
    {"64 wide, version 29 (hull 2)", 29, {-32, -32, -24}, {32, 32, 64}, 128 - EPS, 96 - EPS},
    {"point, version 30", 30, {0, 0, 0}, {0, 0, 0}, 192 - EPS, 128 - EPS},
    {"player box, version 30 (hull 1)", 30, {-16, -16, -36}, {16, 16, 36}, 156 - EPS, 112 - EPS},
    {"32 x 32 x 36, version 30 (hull 3)", 30, {-16, -16, -18}, {16, 16, 18}, 174 - EPS,
     112 - EPS},
    {"56 high, version 30 (hull 1)", 30, {-16, -16, -24}, {16, 16, 32}, 144 - EPS, 112 - EPS},
    {"53 high, version 30 (hull 3)", 30, {-16, -16, -24}, {16, 16, 29}, 180 - EPS, 112 - EPS},
    {"64 wide, version 30 (hull 2)", 30, {-32, -32, -32}, {32, 32, 32}, 160 - EPS, 96 - EPS},
};

TEST_F(WorldTest, BoxesStopShortOfWallsByTheEpsilonInTheirHull)
{
    for (int version : {29, 30}) {
        SCOPED_TRACE(version);
        StartMap(MapC_BoxRoom(version));
        for (const HullCase& c : hull_cases) {
            if (c.version != version)
                continue;
            SCOPED_TRACE(c.what);
            const Vector3 start{0, 0, 64};
            TraceResult up = Trace(start, {0, 0, 400}, c.mins, c.maxs);
            EXPECT_NEAR(up.endpos.z, c.ceiling_z, NEAR);
            // The upward move is 336 long, from 64 to 400. For the version 29 player box the
            // fraction is about (160 - 64) / 336, or 0.286.
            EXPECT_NEAR(up.fraction, (c.ceiling_z - 64) / 336, 1e-4);
            // The normal points back toward the mover: down from the ceiling, and toward -x from
            // the wall.
            ExpectVector(up.plane_normal, {0, 0, -1});
            EXPECT_EQ(up.ent, EDICT_NUM(0));
            EXPECT_EQ(up.startsolid, 0);
            EXPECT_EQ(up.allsolid, 0);

            TraceResult side = Trace(start, {400, 0, 64}, c.mins, c.maxs);
            EXPECT_NEAR(side.endpos.x, c.wall_x, NEAR);
            ExpectVector(side.plane_normal, {-1, 0, 0});
        }
        // Prepares the fixture again so that the next version's map starts from a reset state
        // within the same test.
        SetUp();
    }
}

TEST_F(WorldTest, TheClientChoosesTheSameHullForEachBox)
{
    StartMap(MapC_BoxRoom(30));
    // The cases sit close to the limits. With a width of 32, a height of 54 still gives hull 1 and
    // 53 gives hull 3. A width of 2 counts as a point, and 34 already needs hull 2.
    const struct {
        Vector3 mins, maxs;
        int hull;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 0},           {{-1, -1, -1}, {1, 1, 1}, 0},
        {{-16, -16, -36}, {16, 16, 36}, 1},  {{-16, -16, -27}, {16, 16, 27}, 1},
        {{-16, -16, -18}, {16, 16, 18}, 3},  {{-16, -16, -26}, {16, 16, 27}, 3},
        {{-17, -17, -18}, {17, 17, 18}, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SV_HullIndexForBox(world, c.mins, c.maxs), c.hull) << c.maxs.z - c.mins.z;
        // Only the flag on the loaded model is switched, to ask what the other map version would
        // choose: hull 3 falls back to hull 1 and the rest stay. It is put back before the next
        // case.
        world->map_version30 = 0;
        EXPECT_EQ(SV_HullIndexForBox(world, c.mins, c.maxs), c.hull == 3 ? 1 : c.hull);
        world->map_version30 = 1;
    }
}

TEST_F(WorldTest, StartingInSolidIsReportedAndAMoveWhollyInsideStaysAllSolid)
{
    StartMap(MapC_BoxRoom());
    // Starts 8 units inside the wall at x = 128 and comes out into the room, so the start is in
    // solid but the move as a whole is not.
    TraceResult out = Trace({136, 0, 64}, {0, 0, 64});
    EXPECT_EQ(out.startsolid, 1);
    EXPECT_EQ(out.allsolid, 0);
    EXPECT_EQ(out.inopen, 1);
    EXPECT_EQ(out.ent, EDICT_NUM(0));

    TraceResult inside = Trace({130, 0, 64}, {140, 0, 64});
    EXPECT_EQ(inside.startsolid, 1);
    EXPECT_EQ(inside.allsolid, 1);
    // A move that never leaves solid reports a full fraction and the requested end. Callers have
    // to look at allsolid before they trust either.
    EXPECT_EQ(inside.fraction, 1.0f);
    ExpectVector(inside.endpos, {140, 0, 64}, 0);
    EXPECT_EQ(inside.ent, EDICT_NUM(0));

    TraceResult open = Trace({0, 0, 64}, {50, 50, 100});
    EXPECT_EQ(open.fraction, 1.0f);
    // No entity is named when nothing was hit, which differs from edict 0, the world.
    EXPECT_EQ(open.ent, nullptr);
    ExpectVector(open.endpos, {50, 50, 100}, 0);

    // The box spans x 132 to 140 and lies wholly in the wall, so the test names the world. The
    // free box gets null.
    Edict* stuck = BoxEntity(2, {136, 0, 64}, {-4, -4, -4}, {4, 4, 4});
    EXPECT_EQ(SV_TestPosition(stuck), EDICT_NUM(0));
    Edict* free_box = BoxEntity(3, {0, 0, 64}, {-4, -4, -4}, {4, 4, 4});
    EXPECT_EQ(SV_TestPosition(free_box), nullptr);
}

TEST_F(WorldTest, TheWorldsTerrainHoldsBoxesUpUnlessAWallIsNearer)
{
    StartMap(MapC_BoxRoom());
    // Flat ground at height 10 over the room: one unit per cell and per height step.
    const std::vector<uint8_t> heights(TERRAIN_FILE_BYTES, 10);
    Terrain_LoadHeightmap(world, heights.data());
    // Moves the corner of the height grid to the corner of the room, so the ground covers the
    // places the traces below pass over.
    terrain_record.origin = {-128, -128, 0};
    terrain_record.scale = {1, 1, 1};
    const float stand = 10 + TERRAIN_STAND_HEIGHT;

    // The end lies on the ground itself, below standing height, so the move must stop early, at
    // the ground plus the stand height.
    TraceResult fall = Trace({0, 0, 150}, {0, 0, 10});
    EXPECT_NEAR(fall.endpos.z, stand, 0.1);
    EXPECT_NEAR(fall.fraction, (150 - stand) / 140, 0.01);
    ExpectVector(fall.plane_normal, {0, 0, 1});
    EXPECT_EQ(fall.ent, EDICT_NUM(0));

    // Its end would be raised onto the ground beyond the wall, but the wall comes first.
    TraceResult side = Trace({0, 0, 60}, {300, 0, 45});
    // The wall is met after 128 of the 300 units, when the move is still at about z 53.6.
    EXPECT_NEAR(side.endpos.x, 128 - EPS, 0.01);
    ExpectVector(side.plane_normal, {-1, 0, 0});
}

TEST_F(WorldTest, PointContentsAndTracesThroughWater)
{
    StartMap(MapC_WaterPool());
    const ClipHull* hull = &world->hulls[0];
    // Open air, water, the floor under the pool and the solid ground beside it.
    const struct {
        Vector3 point;
        int contents;
    } cases[] = {
        {{0, 0, 64}, CONTENTS_EMPTY},
        {{0, 0, -64}, CONTENTS_WATER},
        {{0, 0, -136}, CONTENTS_SOLID},
        {{200, 0, -10}, CONTENTS_SOLID},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SV_HullPointContents(hull, hull->firstclipnode, c.point), c.contents)
            << c.point.x << " " << c.point.z;

    TraceResult dive = Trace({0, 0, 64}, {0, 0, -64});
    // Water does not stop a trace. It only sets inwater, next to inopen for the air above.
    EXPECT_EQ(dive.fraction, 1.0f);
    EXPECT_EQ(dive.inopen, 1);
    EXPECT_EQ(dive.inwater, 1);
    EXPECT_EQ(dive.allsolid, 0);
}

TEST_F(WorldTest, BadNodeNumbersEndTheGame)
{
    StartMap(MapC_BoxRoom());
    const ClipHull* hull = &world->hulls[1];
    const Vector3 p{0, 0, 64};
    // One past the last node is the first number that is out of range, so this tests the limit
    // itself.
    EXPECT_THROW(SV_HullPointContents(hull, hull->lastclipnode + 1, p), HostAbort);
    TraceResult trace;
    // The recursive check only updates a result, so it has to be given a prepared one.
    SV_InitTrace(&trace, p);
    EXPECT_THROW(SV_RecursiveHullCheck(hull, hull->lastclipnode + 1, 0, 1, p, p, &trace),
                 HostAbort);
    const ClipHull* points = &world->hulls[0];
    // The point hull keeps its own node range, so it is tried as well, with a number far beyond
    // it.
    EXPECT_THROW(SV_HullPointContents(points, 30000, p), HostAbort);
}

TEST_F(WorldTest, TurnedDoorsClipInTheirOwnFrameAndAnswerInWorldSpace)
{
    StartMap(MapC_DoorRooms());
    ASSERT_NE(server_state.models[2], nullptr);
    // The closed door shows a face at x = -8. Turned by 90 degrees about the origin, that face
    // lies at y = -8, and the door's edge 32 units from the origin comes to x = 32. The expected
    // end points are these faces less or plus the epsilon, in world space and not in the door's
    // own frame.
    const struct {
        const char* what;
        float yaw;
        Vector3 start, end;
        bool hit;
        Vector3 endpos, normal;
    } cases[] = {
        {"closed door, straight on", 0, {-100, 0, 64}, {100, 0, 64}, true, {-8 - EPS, 0, 64},
         {-1, 0, 0}},
        {"beside the closed door", 0, {20, -100, 64}, {20, 100, 64}, false, {20, 100, 64}, {}},
        {"turned door reaches into the room", 90, {20, -100, 64}, {20, 100, 64}, true,
         {20, -8 - EPS, 64}, {0, -1, 0}},
        {"turned door seen from the far room", 90, {100, 0, 64}, {-100, 0, 64}, true,
         {32 + EPS, 0, 64}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Edict* door = EDICT_NUM(2);
        ED_ClearFields(door);
        EntityFields* f = ED_Fields(door);
        f->solid = SOLID_BSP;
        f->movetype = MOVETYPE_PUSH;
        f->modelindex = 2;
        f->mins = server_state.models[2]->mins;
        f->maxs = server_state.models[2]->maxs;
        // Angles are set before linking. The third case crosses at x = 20, well outside the closed
        // door's 8 units, so the trace reaches the door only if the linked bounds allow for the
        // turn.
        f->angles = {0, c.yaw, 0};
        SV_LinkIntoArea(door, 0);

        TraceResult t = Trace(c.start, c.end);
        EXPECT_EQ(t.fraction < 1, c.hit);
        ExpectVector(t.endpos, c.endpos);
        // A miss has no plane or entity worth checking. Its end point was already compared above.
        if (c.hit) {
            ExpectVector(t.plane_normal, c.normal);
            EXPECT_EQ(t.ent, door);
        }
    }
}

TEST_F(WorldTest, BoxEntitiesMeetEachTraceType)
{
    StartMap(MapC_BoxRoom());
    enum Setup { PLAIN, MONSTER, OWNED_BY_MOVER, OWNS_MOVER };
    // The box's near face is at 64 - 16 = 48, and a missile meets a monster there 15 units sooner,
    // at 33. Where the box is passed, the move goes on to the wall at 128.
    const struct {
        const char* what;
        Setup setup;
        int type;
        bool with_mover;
        float end_x;
        bool hits_box;
    } cases[] = {
        {"a box blocks", PLAIN, MOVE_NORMAL, false, 48 - EPS, true},
        {"no monsters passes boxes", PLAIN, MOVE_NOMONSTERS, false, 128 - EPS, false},
        {"missiles meet monsters 15 units early", MONSTER, MOVE_MISSILE, false, 33 - EPS, true},
        {"missiles meet other boxes as they are", PLAIN, MOVE_MISSILE, false, 48 - EPS, true},
        {"what the mover owns lets it pass", OWNED_BY_MOVER, MOVE_NORMAL, true, 128 - EPS, false},
        {"the mover's owner lets it pass", OWNS_MOVER, MOVE_NORMAL, true, 128 - EPS, false},
        {"an unrelated mover is blocked", PLAIN, MOVE_NORMAL, true, 48 - EPS, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both edicts are rebuilt for each case, which clears the flags and owners set by the one
        // before.
        Edict* box = BoxEntity(2, {64, 0, 0}, {-16, -16, 0}, {16, 16, 32});
        // Not solid, so the mover cannot block the trace itself. It matters only as the passing
        // entity in the cases that hand it over.
        Edict* mover = BoxEntity(3, {0, 0, 16}, {0, 0, 0}, {0, 0, 0}, SOLID_NONE);
        // Set after linking, which is enough because the trace reads flags and owner when it runs.
        if (c.setup == MONSTER)
            ED_Fields(box)->flags = FL_MONSTER;
        if (c.setup == OWNED_BY_MOVER)
            ED_Fields(box)->owner = EDICT_TO_PROG(mover);
        if (c.setup == OWNS_MOVER)
            ED_Fields(mover)->owner = EDICT_TO_PROG(box);
        TraceResult t = Trace({0, 0, 16}, {200, 0, 16}, {0, 0, 0}, {0, 0, 0}, c.type,
                              c.with_mover ? mover : nullptr);
        EXPECT_NEAR(t.endpos.x, c.end_x, NEAR);
        EXPECT_EQ(t.ent, c.hits_box ? box : EDICT_NUM(0));
    }
}

TEST_F(WorldTest, ItemsLinkWiderThanTheirBoxAndEveryEntityListsItsLeafs)
{
    StartMap(MapC_BoxRoom());
    const struct {
        int flags;
        float width;
    } cases[] = {{FL_ITEM, 46}, {0, 16}, {FL_MONSTER, 16}};
    // An item's 16 unit box grows by 15 on both sides in x and y, giving 46, and keeps its height
    // of 16. Other entities are linked at exactly their own size.
    for (const auto& c : cases) {
        Edict* ed = EDICT_NUM(2);
        ED_ClearFields(ed);
        EntityFields* f = ED_Fields(ed);
        f->origin = {10, 20, 24};
        f->mins = {-8, -8, 0};
        f->maxs = {8, 8, 16};
        f->flags = float(c.flags);
        f->solid = SOLID_SENSOR;
        // An index other than 0 makes linking fill the leaf list. The plain box further down has
        // none and lists nothing.
        f->modelindex = 3;
        SV_LinkIntoArea(ed, 0);
        EXPECT_EQ(f->absmax.x - f->absmin.x, c.width) << c.flags;
        EXPECT_EQ(f->absmax.y - f->absmin.y, c.width) << c.flags;
        EXPECT_EQ(f->absmax.z - f->absmin.z, 16) << c.flags;

        const BrushLeaf* leaf = Mod_PointInLeaf(f->origin, world);
        // Leaf numbers in the list leave out leaf 0, so leaf 5 of the model is stored as 4.
        const int16_t wanted = int16_t(leaf - world->leafs - 1);
        ASSERT_GT(ed->num_leafs, 0);
        bool listed = false;
        for (int i = 0; i < ed->num_leafs; ++i) {
            EXPECT_GE(ed->leafnums[i], 0);
            EXPECT_LT(ed->leafnums[i], world->numleafs);  // the visible leafs
            listed = listed || ed->leafnums[i] == wanted;
        }
        EXPECT_TRUE(listed);
    }
    // Without a model nothing is listed; the world and free edicts are never linked.
    Edict* plain = BoxEntity(3, {0, 0, 24}, {-1, -1, -1}, {1, 1, 1});
    EXPECT_EQ(plain->num_leafs, 0);
    EXPECT_NE(plain->area.prev, nullptr);
    // The call is expected to do nothing: a null area.prev means the edict is in no list.
    SV_LinkIntoArea(EDICT_NUM(0), 0);
    EXPECT_EQ(EDICT_NUM(0)->area.prev, nullptr);
    // Freeing takes the edict out of its list, and linking it while free must not put it back.
    ED_Release(plain);
    EXPECT_EQ(plain->area.prev, nullptr);
    SV_LinkIntoArea(plain, 0);
    EXPECT_EQ(plain->area.prev, nullptr);
}

TEST_F(WorldTest, ATouchThatRemovesAnotherTriggerSkipsIt)
{
    StartMap(MapC_BoxRoom());
    // In the first case touch_a frees the trigger that would come next, whose function must then
    // not run. In the second it frees its own trigger, and the pass must still go on to the other
    // one although the current links are gone.
    const struct {
        const char* what;
        int victim;  // the trigger touch_a removes
        int expect_b;
    } cases[] = {
        {"the next trigger is removed", 3, 0},
        {"the trigger itself is removed", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Global("touches_a")->f = 0;
        Global("touches_b")->f = 0;
        // The order matters: a is linked before b, so it comes first in the list and is touched
        // first. Clearing the fields also makes an edict freed by the previous case usable again.
        Edict* a = BoxEntity(2, {0, 0, 24}, {-32, -32, 0}, {32, 32, 32}, SOLID_SENSOR);
        Edict* b = BoxEntity(3, {0, 0, 24}, {-32, -32, 0}, {32, 32, 32}, SOLID_SENSOR);
        ED_Fields(a)->touch = Function("touch_a");
        ED_Fields(b)->touch = Function("touch_b");
        Global("victim")->i = Entity(c.victim);
        // Marker values for self and other, so that the checks below can see them restored after
        // the touches.
        pr_sysglobals->self = Entity(5);
        pr_sysglobals->other = Entity(6);

        // The mover's box meets both triggers at a face only.
        Edict* mover = BoxEntity(4, {0, 0, 56 + 16}, {-16, -16, -16}, {16, 16, 16});
        // BoxEntity linked the mover without touching anything. This second link, with 1, runs the
        // touches.
        SV_LinkIntoArea(mover, 1);
        EXPECT_EQ(Global("touches_a")->f, 1);
        EXPECT_EQ(Global("touches_b")->f, c.expect_b);
        // While touch_a ran, other was the entity being linked.
        EXPECT_EQ(Global("seen_other")->i, Entity(4));
        EXPECT_EQ(pr_sysglobals->self, Entity(5));
        EXPECT_EQ(pr_sysglobals->other, Entity(6));
        EXPECT_EQ(EDICT_NUM(c.victim)->free, 1);
    }
}

TEST_F(WorldTest, AreaTreeSplitsTheWorldFourTimes)
{
    StartMap(MapC_RoomGrid(2, 4));
    // Four levels of splits give 1 + 2 + 4 + 8 + 16 = 31 nodes.
    EXPECT_EQ(sv_numareanodes, 31);
    // The world is longer in x: the root splits x at the middle of the world's box.
    EXPECT_EQ(sv_areanodes[0].axis, 0);
    EXPECT_FLOAT_EQ(sv_areanodes[0].dist, 0.5f * (world->mins.x + world->maxs.x));
    int leaf_nodes = 0;
    for (int i = 0; i < sv_numareanodes; ++i)
        leaf_nodes += sv_areanodes[i].axis == -1;
    // Nodes with axis -1 are not split further: the 16 of the last level, against 15 that are
    // split.
    EXPECT_EQ(leaf_nodes, 16);
}

}  // namespace

namespace {

TEST_F(WorldTest, ATriggerFoundAmongSolidsEndsTheGame)
{
    StartMap(MapC_BoxRoom());
    Edict* box = BoxEntity(2, {64, 0, 0}, {-16, -16, 0}, {16, 16, 32});
    // The box stays in the solid list, where a trigger must not be. Unlike SOLID_NONE, which a
    // trace skips, this ends the game.
    ED_Fields(box)->solid = SOLID_SENSOR;  // changed without relinking
    EXPECT_THROW(Trace({0, 0, 16}, {200, 0, 16}), HostAbort);
    EXPECT_NE(Log().find("Trigger in clipping list"), std::string::npos);
}

TEST_F(WorldTest, BrushEntitiesNeedAPusherAndABrushModel)
{
    StartMap(MapC_DoorRooms());
    Edict* door = EDICT_NUM(2);
    ED_ClearFields(door);
    ED_Fields(door)->solid = SOLID_BSP;
    // Model 2 is the door and is a brush model, so the movetype left at its cleared value is what
    // makes the first call fail.
    ED_Fields(door)->modelindex = 2;
    Vector3 offset;
    const Vector3 zero{0, 0, 0};
    EXPECT_THROW(SV_PickEntityHull(door, zero, zero, &offset), HostAbort);
    EXPECT_NE(Log().find("SOLID_BSP with a non bsp model"), std::string::npos);
    ED_Fields(door)->movetype = MOVETYPE_PUSH;
    // No model, a slot this map does not fill, a negative index and one far beyond the table: each
    // must be refused rather than used to read a model.
    for (float index : {0.0f, 40.0f, -1.0f, 1e9f}) {
        ED_Fields(door)->modelindex = index;
        EXPECT_THROW(SV_PickEntityHull(door, zero, zero, &offset), HostAbort) << index;
    }
    EXPECT_NE(Log().find("MOVETYPE_PUSH with a non bsp model"), std::string::npos);
}

}  // namespace
