// The classic built-ins that stand on a loaded map: precaching a real model, the bounds it
// gives, traces, dropping to the floor, radius searches and the visible-client check across
// two rooms with a solid wall between them.
#include "tests/server/progs_fixture.h"

#include "foundation/host_error.h"
#include "render/gl_model.h"
#include "server/progs/edict.h"
#include "server/progs/pr_builtins.h"
#include "server/world.h"
#include "tools/kit/mapc.h"

namespace {

// The tests call the built-ins directly as C++ functions: each writes its arguments into the
// parameter globals, sets the argument count where the built-in takes arguments, calls the
// function, then checks the return global, the trace globals or the entity fields. The program
// therefore needs only an empty main. All tests share the engine's global server state, which the
// fixture sets up again for each test around a freshly written two-room map, with entity 0 as the
// world.
const char* const PROGRAM = R"(
.file "world.kasm"
.function main()
.end
)";

class BuiltinsOnMap : public ProgsTest {
protected:
    std::string map_name;
    ModelRecord* world = nullptr;

    void SetUp() override
    {
        ProgsTest::SetUp();
        Mod_InvalidateAll();
        Load(PROGRAM, 8);
        PR_InstallClassicBuiltins();
        server_persistent.max_clients = 1;
        // The counter gives each set-up its own map name, so a model loaded by an earlier test
        // cannot match by name.
        static int serial = 0;
        map_name = "maps/rooms" + std::to_string(serial++) + ".bsp";
        ASSERT_TRUE(MapC_WriteMap(MapC_WalledRooms(), GameDir().file(map_name)));
        COM_AddSearchDir(GameDir().path().c_str());

        // The level loads: the world's model is precached like any other.
        static const char* empty = "";
        server_state.state = SERVER_STATE_LOADING;
        // Slot 0 is taken by an empty name, so the map lands in slot 1, the index given to the
        // world entity below.
        server_state.model_precache[0] = empty;
        server_state.sound_precache[0] = empty;
        Precache(map_name.c_str());
        world = server_state.models[1];
        ASSERT_NE(world, nullptr);
        server_state.worldmodel = world;
        Edict* w = EDICT_NUM(0);
        ED_ClearFields(w);
        ED_Fields(w)->solid = SOLID_BSP;
        ED_Fields(w)->movetype = MOVETYPE_PUSH;
        ED_Fields(w)->modelindex = 1;
        // The tree is reset before the world is linked; Box later links its entities into the same
        // tree.
        SV_ResetAreaTree();
        SV_LinkIntoArea(w, 0);
    }
    void TearDown() override { com_searchpaths = nullptr; }

    // Parameters lie three words apart, enough for a vector: parameter 2, word 1 is
    // PROGS_OFS_PARM0 + 7.
    static ProgsWord& Parm(int n, int word = 0) { return pr_globals[PROGS_OFS_PARM0 + 3 * n + word]; }
    static void V(int n, Vector3 v)
    {
        for (int axis = 0; axis < 3; ++axis)
            Parm(n, axis).f = v[axis];
    }
    // Overwrites parameter 0 and the argument count, so a test sets up its own call after this
    // one.
    static void Precache(const char* name)
    {
        Parm(0).i = PR_EngineString(name);
        pr_argument_count = 1;
        PF_precache_model();
    }
    // A solid box entity standing at origin.
    static Edict* Box(int number, Vector3 origin)
    {
        Edict* e = EDICT_NUM(number);
        ED_ClearFields(e);
        EntityFields* f = ED_Fields(e);
        f->solid = SOLID_BOX;
        f->origin = origin;
        // The bottom is 24 below the origin, so a box with origin z 24 stands exactly on the floor
        // at z 0.
        f->mins = {-16, -16, -24};
        f->maxs = {16, 16, 32};
        SV_LinkIntoArea(e, 0);
        return e;
    }
};

TEST_F(BuiltinsOnMap, APrecachedModelLoadsOnceAndGivesItsBounds)
{
    EXPECT_EQ(std::string(server_state.model_precache[1]), map_name);
    Precache(map_name.c_str());
    // The repeated name reused slot 1, so slot 2 is still empty.
    EXPECT_EQ(server_state.model_precache[2], nullptr);

    Parm(0).i = Entity(5);
    Parm(1).i = PR_EngineString(map_name.c_str());
    pr_argument_count = 2;
    PF_AssignModel();
    const EntityFields* f = ED_Fields(EDICT_NUM(5));
    EXPECT_FLOAT_EQ(f->modelindex, 1);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_FLOAT_EQ(f->mins[axis], world->mins[axis]);
        EXPECT_FLOAT_EQ(f->size[axis], world->maxs[axis] - world->mins[axis]);
    }

    // A model the game does not have ends the game and leaves the process running.
    EXPECT_THROW(Precache("progs/missing.mdl"), HostAbort);
    EXPECT_NE(Log().find("progs/missing.mdl"), std::string::npos);
    EXPECT_EQ(server_state.model_precache[2], nullptr);

    Parm(0).i = Entity(5);
    // Mins x of 1 exceeds maxs x of 0; one reversed axis is enough for the error.
    V(1, {1, 0, 0});
    V(2, {0, 0, 0});
    pr_argument_count = 3;
    EXPECT_THROW(PF_AssignSize(), HostAbort);
    EXPECT_NE(Log().find("backwards mins/maxs"), std::string::npos);
}

TEST_F(BuiltinsOnMap, TraceSegmentFillsTheTraceGlobals)
{
    // The line falls from z 100 to z -100 and meets the floor at z 0, so it stops just short of
    // halfway, DIST_EPSILON above the floor.
    V(0, {-100, 0, 100});
    V(1, {-100, 0, -100});
    Parm(2).f = 0;
    Parm(3).i = Entity(0);
    pr_argument_count = 4;
    PF_TraceSegment();
    EXPECT_LT(pr_sysglobals->trace_fraction, 1);
    EXPECT_NEAR(pr_sysglobals->trace_endpos.z, DIST_EPSILON, 0.01);
    EXPECT_FLOAT_EQ(pr_sysglobals->trace_plane_normal.z, 1);
    EXPECT_EQ(pr_sysglobals->trace_startsolid, 0);
    EXPECT_EQ(pr_sysglobals->trace_ent, Entity(0));

    // An open line hits nothing: the world is still the entity of the result.
    V(1, {-100, 0, 50});
    // Only the end point was replaced; the start, the other parameters and the argument count
    // carry over from the first trace.
    PF_TraceSegment();
    EXPECT_FLOAT_EQ(pr_sysglobals->trace_fraction, 1);
    EXPECT_EQ(pr_sysglobals->trace_ent, Entity(0));
    EXPECT_EQ(pr_sysglobals->trace_inopen, 1);
}

TEST_F(BuiltinsOnMap, DropToGroundLandsOnTheFloorOrFailsInSolid)
{
    // The bottom of the box starts at z 76, and landing brings the origin down to about 24.
    Edict* e = Box(5, {-100, 0, 100});
    pr_sysglobals->self = Entity(5);
    PF_DropToGround();
    EXPECT_FLOAT_EQ(pr_globals[PROGS_OFS_RETURN].f, 1);
    EXPECT_NEAR(ED_Fields(e)->origin.z, 24 + DIST_EPSILON, 0.01);
    EXPECT_TRUE(int(ED_Fields(e)->flags) & FL_ONGROUND);
    EXPECT_EQ(ED_Fields(e)->groundentity, Entity(0));

    Edict* stuck = Box(6, {0, 0, 100});  // inside the wall between the rooms
    pr_sysglobals->self = Entity(6);
    PF_DropToGround();
    EXPECT_FLOAT_EQ(pr_globals[PROGS_OFS_RETURN].f, 0);
    // A failed drop leaves the entity where it was.
    EXPECT_FLOAT_EQ(ED_Fields(stuck)->origin.z, 100);
}

TEST_F(BuiltinsOnMap, FindInRadiusChainsEachFoundEntityToTheOneBefore)
{
    Box(3, {-100, 0, 24});
    Box(4, {-150, 0, 24});
    Box(5, {100, 0, 24});  // 200 away
    Edict* sensorless = EDICT_NUM(6);
    ED_ClearFields(sensorless);
    ED_Fields(sensorless)->origin = {-100, 0, 24};  // solid none: never found
    // The box spans -24 to 32, so its centre is 4 above the origin and this point is the centre of
    // box 3. Box 4 is 50 away, inside the radius of 60.
    V(0, {-100, 0, 28});
    Parm(1).f = 60;
    pr_argument_count = 2;
    PF_FindInRadius();
    // The result is the last entity found, and the chain runs back from 4 to 3 and ends at the
    // world.
    EXPECT_EQ(pr_globals[PROGS_OFS_RETURN].i, Entity(4));
    EXPECT_EQ(ED_Fields(EDICT_NUM(4))->chain, Entity(3));
    EXPECT_EQ(ED_Fields(EDICT_NUM(3))->chain, Entity(0));
}

TEST_F(BuiltinsOnMap, VisibleClientOnlyThroughTheVisibilityOfItsLeaf)
{
    Edict* player = Box(1, {-100, 0, 24});
    ED_Fields(player)->health = 100;
    ED_Fields(player)->view_ofs = {0, 0, 22};
    Edict* monster = Box(5, {-200, 50, 24});
    ED_Fields(monster)->view_ofs = {0, 0, 16};
    pr_sysglobals->self = Entity(5);
    // Both of the first two queries run at time 1; the clock advances only before the query with
    // the dead client.
    server_state.time = 1.0;
    PF_PickVisibleClient();
    EXPECT_EQ(pr_globals[PROGS_OFS_RETURN].i, Entity(1));

    // The other room, behind the solid wall: not seen.
    ED_Fields(monster)->origin = {150, 0, 24};
    PF_PickVisibleClient();
    EXPECT_EQ(pr_globals[PROGS_OFS_RETURN].i, Entity(0));

    // A dead client is never returned.
    ED_Fields(monster)->origin = {-200, 50, 24};
    ED_Fields(player)->health = 0;
    server_state.time = 2.0;
    PF_PickVisibleClient();
    EXPECT_EQ(pr_globals[PROGS_OFS_RETURN].i, Entity(0));
}

}  // namespace
