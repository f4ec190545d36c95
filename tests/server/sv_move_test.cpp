// Monster steps with the shared generator seeded: ledges refused unless the monster already
// hangs over one, swimmers kept in the water, flyers kept above their enemy, the chase
// direction by `mod_smartroute`, and the step-toward-goal built-in.
#include "tests/server/sv_fixture.h"

namespace {

constexpr float EPS = DIST_EPSILON;

class MoveTest : public ServerTest {
protected:
    static Edict* Monster(const Vector3& origin, int flags, const Vector3& mins = {-16, -16, -24},
                          const Vector3& maxs = {16, 16, 40})
    {
        Edict* e = NewEntity(origin, mins, maxs);
        F(e)->movetype = MOVETYPE_STEPPER;
        F(e)->flags = float(flags);
        F(e)->yaw_speed = 360;  // turns at once
        SV_LinkIntoArea(e, 0);
        return e;
    }
};

TEST_F(MoveTest, AStepOffALedgeIsRefusedUnlessAlreadyOverAnEdge)
{
    WriteMap(MapC_Ledge(), "ledge");
    Spawn("ledge");
    // On the ledge (x >= 64, 64 high), stepping west so that the box hangs over the drop.
    const Vector3 top = {84, 0, 64 + 24 + EPS};
    Edict* m = Monster(top, FL_ONGROUND);
    EXPECT_EQ(SV_TryMonsterStep(m, {-24, 0, 0}, 1), 0);
    EXPECT_EQ(F(m)->origin.x, top.x);
    // A step that stays on firm ground is fine.
    EXPECT_EQ(SV_TryMonsterStep(m, {16, 0, 0}, 1), 1);
    EXPECT_NEAR(F(m)->origin.x, 100, 1e-3);
    EXPECT_EQ(SV_HasFooting(m), 1);

    F(m)->origin = top;
    F(m)->flags = FL_ONGROUND | FL_PARTIALGROUND;
    EXPECT_EQ(SV_TryMonsterStep(m, {-24, 0, 0}, 1), 1);
    EXPECT_NEAR(F(m)->origin.x, 60, 1e-3);
    EXPECT_EQ(SV_HasFooting(m), 0);
}

TEST_F(MoveTest, ASwimmerStaysInTheWater)
{
    WriteMap(MapC_WaterPool(), "pool");
    Spawn("pool");
    // The pool: x, y -64..64, z -128..0.
    Edict* fish = Monster({0, 0, -64}, FL_SWIM, {-8, -8, -8}, {8, 8, 8});
    EXPECT_EQ(SV_TryMonsterStep(fish, {0, 0, 70}, 1), 0);  // out through the surface
    EXPECT_EQ(F(fish)->origin.z, -64);
    EXPECT_EQ(SV_TryMonsterStep(fish, {20, 0, 0}, 1), 1);
    EXPECT_EQ(F(fish)->origin.x, 20);
}

TEST_F(MoveTest, AFlyerKeepsItsHeightOverItsEnemy)
{
    WriteMap(MapC_BoxRoom(), "box");
    Spawn("box");
    Edict* enemy = Monster({0, 60, 24 + EPS}, FL_ONGROUND);
    struct HeightCase {
        float above;   // of the enemy's origin
        float change;  // of the flyer's height on its step
    };
    for (const HeightCase c : {HeightCase{50, -8}, HeightCase{35, 0}, HeightCase{20, 8}}) {
        SCOPED_TRACE(c.above);
        Edict* bird = Monster({0, -40, F(enemy)->origin.z + c.above}, FL_FLY, {-8, -8, -8}, {8, 8, 8});
        F(bird)->enemy = EDICT_TO_PROG(enemy);
        const float z = F(bird)->origin.z;
        EXPECT_EQ(SV_TryMonsterStep(bird, {10, 0, 0}, 1), 1);
        EXPECT_NEAR(F(bird)->origin.z, z + c.change, 1e-3);
        ED_Release(bird);
    }
}

TEST_F(MoveTest, ChaseDirectionsBySmartRoute)
{
    WriteMap(MapC_BoxRoom(), "box");
    Spawn("box");
    struct ChaseCase {
        const char* what;
        float smartroute;
        float old_yaw;
        Vector3 goal;
        float want_yaw;
    };
    const ChaseCase cases[] = {
        {"plain diagonal", 0, 90, {100, 100, 24}, 45},
        {"finer diagonal with smart route 3", 3, 90, {100, 100, 24}, 23},
        {"plain diagonal south-west", 0, 90, {-100, -100, 24}, 225},
        {"finer diagonal south-west", 3, 90, {-100, -100, 24}, 203},
        {"straight along x", 0, 90, {100, 2, 24}, 0},
        {"straight along y", 1, 0, {-3, -100, 24}, 270},
        {"never straight back while the old heading is open", 1, 90, {-3, -100, 24}, 90},
    };
    for (const ChaseCase& c : cases) {
        SCOPED_TRACE(c.what);
        Cvar_SetNumber("mod_smartroute", c.smartroute);
        Rng_Seed(7);
        Edict* m = Monster({0, 0, 24 + EPS}, FL_ONGROUND);
        F(m)->ideal_yaw = c.old_yaw;
        F(m)->angles.y = c.old_yaw;
        Edict* goal = NewEntity(c.goal, {-8, -8, -8}, {8, 8, 8});
        SV_PickChaseDirection(m, goal, 8);
        EXPECT_FLOAT_EQ(F(m)->ideal_yaw, c.want_yaw);
        // The step was taken along that heading.
        const float moved = Math_Length(Math_Subtract(F(m)->origin, {0, 0, 24 + EPS}));
        EXPECT_NEAR(moved, 8, 1e-3);
        ED_Release(m);
        ED_Release(goal);
    }
    Cvar_SetNumber("mod_smartroute", 1);
}

TEST_F(MoveTest, StepTowardGoalIsRepeatableWithASeed)
{
    WriteMap(MapC_BoxRoom(), "box");
    Spawn("box");
    auto run = [&](uint32_t seed) {
        Rng_Seed(seed);
        Edict* m = Monster({-60, -60, 24 + EPS}, FL_ONGROUND);
        Edict* goal = NewEntity({90, 30, 24}, {-8, -8, -8}, {8, 8, 8});
        F(m)->goalentity = EDICT_TO_PROG(goal);
        std::vector<float> path;
        for (int i = 0; i < 12; i++) {
            pr_global_struct->self = EDICT_TO_PROG(m);
            pr_globals[PROGS_OFS_PARM0].f = 10;
            SV_StepTowardGoal();
            path.push_back(F(m)->origin.x);
            path.push_back(F(m)->origin.y);
        }
        ED_Release(m);
        ED_Release(goal);
        return path;
    };
    const std::vector<float> first = run(99);
    EXPECT_EQ(first, run(99));
    // It gets closer to the goal.
    EXPECT_GT(first[first.size() - 2], -60 + 40);

    // In the air nothing happens and the result is 0.
    Edict* falling = Monster({0, 0, 100}, 0);
    Edict* goal = NewEntity({90, 30, 24}, {-8, -8, -8}, {8, 8, 8});
    F(falling)->goalentity = EDICT_TO_PROG(goal);
    pr_global_struct->self = EDICT_TO_PROG(falling);
    pr_globals[PROGS_OFS_PARM0].f = 10;
    pr_globals[PROGS_OFS_RETURN].f = 5;
    SV_StepTowardGoal();
    EXPECT_EQ(pr_globals[PROGS_OFS_RETURN].f, 0);
    EXPECT_EQ(F(falling)->origin.x, 0);
}

}  // namespace
