// Entity effects, trails and flames over a small world (open air above z = 0, a chosen
// contents below): the rate limiters, the fly cycle, how the rocket and smoke trails cut the
// way since the last frame, and what each spawner makes in air and in water.
#include "fx/haze.h"

#include "client/client.h"
#include "common/brush_model.h"
#include "foundation/rng.h"
#include "fx/corona.h"
#include "render/gl_model.h"
#include "render/vid.h"
#include "tests/render/model_fixture.h"

#include <cmath>
#include <functional>

namespace {

// Calls the entity effects with a hand-built entity and clock, then examines the particles that
// each call added. Spawned gathers them from the head of the live list, so tests can rely on the
// newest coming first and the oldest last. The entity carries the state between calls: trail_time
// limits the rate or holds the end of the fly cycle, trail_strength fades a trail, and trail_point
// is where the way began. Tests set these fields and cl.time before a call and read them back
// after it. The pool, the coronas, the palette and the random generator are global, so tests clear
// or seed them where counts depend on them.
constexpr double NOW = 100;

class Trails : public ModelFixture {
protected:
    // A pool of 1024 particles, a number the full pool test at the end counts on.
    const char* args[3] = {"", "-particles", "1024"};
    // The normal points up and the distance is 0, so the front side is everything above z = 0.
    BrushPlane plane = {{0, 0, 1}, 0, 2, 0};
    // The world and its leaves live in the fixture, and cl.worldmodel merely points at them.
    BrushLeaf above{}, below{};
    BrushNode node{};
    ModelRecord world{};
    RenderEntity ent{};

    void SetUp() override
    {
        ModelFixture::SetUp();
        // Has to come before HazeFx_Init, which takes the size of the pool from these arguments.
        Args_Init(3, args);
        // Clears the whole client state, so the clock and the world pointer must be set after it.
        cl = ClientLevelState{};
        cl.time = NOW;
        cl.oldtime = NOW - 0.1;
        HazeFx_Init();
        R_ClearCoronas();
        // A fixed seed makes the random choices of the spawners repeat from run to run.
        Rng_Seed(11);
        MakeWorld(CONTENTS_WATER);
        ent = RenderEntity{};
        ent.origin = {0, 0, 40};
        ent.trail_strength = 9;
    }
    void TearDown() override
    {
        // Drops the pointer before the fixture, and the world inside it, is destroyed.
        cl.worldmodel = nullptr;
        ModelFixture::TearDown();
    }

    // A world whose floor is the plane z = 0 with the given contents below it.
    void MakeWorld(int contents_below)
    {
        above.contents = CONTENTS_EMPTY;
        below.contents = contents_below;
        // Zero marks an inner node, while a leaf has negative contents. A walk down the tree uses
        // this to know where to stop.
        node.contents = 0;
        node.plane = &plane;
        // Child 0 is the front of the plane and child 1 the back. Leaves are stored through node
        // pointers because both begin with the contents field that tells them apart.
        node.children[0] = reinterpret_cast<BrushNode*>(&above);
        node.children[1] = reinterpret_cast<BrushNode*>(&below);
        world.nodes = &node;
        world.numnodes = 1;
        cl.worldmodel = &world;
    }

    // The particles one call made (new ones go to the head of the live list).
    static std::vector<HazeParticle*> Spawned(const std::function<void()>& call)
    {
        // The old head marks where the new particles end. With an empty list it is null and the
        // walk runs to the end. This holds only while the call itself does not take the old head
        // out of the list.
        HazeParticle* before = haze_active;
        call();
        std::vector<HazeParticle*> made;
        for (HazeParticle* p = haze_active; p && p != before; p = p->next)
            made.push_back(p);
        return made;
    }
    static void FillPool()
    {
        // Allocates until the pool returns null; the particles stay live, so a later spawner finds
        // nothing free.
        while (HazeFx_Alloc()) {
        }
    }
    static void SetClock(double time)
    {
        // The former time becomes oldtime, so the step between two calls looks like one frame to
        // the effects.
        cl.oldtime = cl.time;
        cl.time = time;
    }
    // Seconds left on the current clock, so it must be read before a test moves cl.time.
    static float Life(const HazeParticle* p) { return p->die_time - float(cl.time); }
};

// Every rate-limited spawner: one particle when the trail time has passed, none again within
// 0.01 s, and a trail time far ahead (an older clock) is caught up at once instead of
// silencing the effect until the clock reaches it.
TEST_F(Trails, LimitersHoldTheRateAndCatchUpATrailTimeFarAhead)
{
    // Two different points, because a tracer between coincident points makes nothing.
    const Vector3 a = {0, 0, 40}, b = {8, 4, 44};
    struct Case {
        const char* name;
        std::function<void(RenderEntity*)> call;
    } cases[] = {
        {"ring", [&](RenderEntity* e) { HazeFx_RingTrail(a, b, e); }},
        {"dark", [&](RenderEntity* e) { HazeFx_DarkTrail(a, b, e, 0); }},
        {"blood", [&](RenderEntity* e) { HazeFx_BloodTrail(a, b, e); }},
        {"side tracer", [&](RenderEntity* e) { HazeFx_SideTracerTrail(a, b, e, 236); }},
        {"tracer", [&](RenderEntity* e) { HazeFx_TracerTrail(a, b, e, 63); }},
        {"bolt", [&](RenderEntity* e) { HazeFx_BoltTrail(a, b, e); }},
        {"big flame", [](RenderEntity* e) { HazeFx_SpawnBigFlame(e, 1); }},
        {"tiny flame", [](RenderEntity* e) { HazeFx_SpawnTinyFlame(e, 1); }},
        {"fire jet", [](RenderEntity* e) { HazeFx_SpawnFireJet(e, 1); }},
        {"small fire jet", [](RenderEntity* e) { HazeFx_SpawnSmallFireJet(e, 1); }},
        {"rain jet", [](RenderEntity* e) { HazeFx_SpawnRainJet(e, 1); }},
        {"falling flame", [](RenderEntity* e) { HazeFx_SpawnFallingFlame(e, 1); }},
        {"falling big flame", [](RenderEntity* e) { HazeFx_SpawnFallingBigFlame(e, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HazeFx_Clear();
        // The row before left the clock 0.06 s further on.
        cl.time = NOW;
        RenderEntity e{};
        e.origin = a;
        e.trail_strength = 9;
        // One second in the past, so the first call is due at once.
        e.trail_time = float(NOW) - 1;
        EXPECT_EQ(Spawned([&] { c.call(&e); }).size(), 1u);
        // The next time counts from the clock and not from the old trail time: 99 becomes 100.01,
        // not 99.01. A long pause is therefore not made up for with a burst.
        EXPECT_FLOAT_EQ(e.trail_time, float(NOW) + 0.01f);
        EXPECT_EQ(Spawned([&] { c.call(&e); }).size(), 0u);
        // 0.02 s is past the 0.01 s limit, so one more particle is due.
        SetClock(NOW + 0.02);
        EXPECT_EQ(Spawned([&] { c.call(&e); }).size(), 1u);

        // Ten minutes ahead: caught up to 0.01 s from now, and emitting again after that.
        e.trail_time = float(cl.time) + 600;
        EXPECT_EQ(Spawned([&] { c.call(&e); }).size(), 0u);
        EXPECT_FLOAT_EQ(e.trail_time, float(cl.time) + 0.01f);
        SetClock(cl.time + 0.02);
        EXPECT_EQ(Spawned([&] { c.call(&e); }).size(), 1u);

        // An empty pool leaves the trail time (and strength) as they were.
        SetClock(cl.time + 0.02);
        // The clock has just been moved on, so the particle is due and the empty pool is the one
        // thing that stops it.
        FillPool();
        // Copies for an exact comparison: a call that made nothing must not use up its turn or any
        // strength.
        const float time = e.trail_time, strength = e.trail_strength;
        c.call(&e);
        EXPECT_EQ(e.trail_time, time);
        EXPECT_EQ(e.trail_strength, strength);
    }
}

TEST_F(Trails, RingAndDarkTrailsSpendTheirStrength)
{
    for (int variant = 0; variant < 2; variant++) {
        SCOPED_TRACE(variant);
        HazeFx_Clear();
        RenderEntity e{};
        e.origin = {0, 0, 40};
        e.trail_strength = 1;
        int made = 0;
        float first_alpha = 0;
        for (int frame = 0; frame < 40; frame++) {
            // Steps of 0.02 s keep the rate limit from holding back a frame, so strength alone
            // ends the trail.
            SetClock(NOW + 0.02 * frame);
            auto got = Spawned([&] {
                if (variant)
                    HazeFx_DarkTrail(e.origin, e.origin, &e, 1);
                else
                    HazeFx_RingTrail(e.origin, e.origin, &e);
            });
            // The first particle is made at full strength, before any has been spent.
            if (made == 0 && !got.empty())
                first_alpha = got[0]->alpha;
            made += int(got.size());
        }
        // Twenty particles from a strength of 1 come to about 0.05 each; the rest of the 40 frames
        // make none.
        EXPECT_EQ(made, 20);
        // 28 times the strength of 1. The spawner table sees the same factor at strength 9, where
        // the ring's alpha in air is 252.
        EXPECT_FLOAT_EQ(first_alpha, 28);
        EXPECT_LE(e.trail_strength, 0);
    }
}

TEST_F(Trails, FlySwarmGrowsHoldsAndShrinksOverAMinute)
{
    // The swarm grows for 20 s, holds 162 flies for 20 s and shrinks for 20 s. It moves in steps:
    // a straight ramp would give about 158 at 19.5 s, yet 153 is expected. 19.5 and 40.5 are
    // equally far from the ends of the minute and share a count.
    struct Case {
        double since_start;
        int count;
    } cases[] = {{0, 0},     {10, 81},   {19.5, 153}, {20, 162}, {39.9, 162},
                 {40.5, 153}, {50, 81}, {59.5, 0},   {60.5, 0}};
    RenderEntity e{};
    cl.time = NOW;
    EXPECT_EQ(HazeFx_FlyCount(&e), 0);  // the first call starts the cycle
    // For the flies trail_time is the end of the cycle, 60 s after its start, and not the time of
    // the next particle.
    EXPECT_FLOAT_EQ(e.trail_time, float(NOW) + 60);
    for (const Case& c : cases) {
        // The rows share one entity and have to run in rising time, as the last one passes the end
        // of the cycle and starts another.
        SCOPED_TRACE(c.since_start);
        cl.time = NOW + c.since_start;
        EXPECT_EQ(HazeFx_FlyCount(&e), c.count);
    }
    // Past the minute a new cycle began at 160.
    EXPECT_FLOAT_EQ(e.trail_time, float(NOW + 60.5) + 60);

    // A cycle that would start far in the future (an older clock) restarts now.
    e.trail_time = float(cl.time) + 500;
    // An end more than 60 s away cannot belong to a running cycle, so the count starts again from
    // 0.
    EXPECT_EQ(HazeFx_FlyCount(&e), 0);
    EXPECT_FLOAT_EQ(e.trail_time, float(cl.time) + 60);

    // A full swarm is a tenth of the count on every second direction: 8 flies of 0.01 s.
    e.trail_time = float(cl.time) + 30;
    // Thirty seconds before the end lies in the middle of the cycle, where the count is 162. A
    // tenth of that is 16 directions, and every second one of them gives 8 flies.
    auto flies = Spawned([&] { HazeFx_SpawnFlies(&e); });
    ASSERT_EQ(flies.size(), 8u);
    for (HazeParticle* p : flies) {
        EXPECT_TRUE(p->texture == haze_textures[HAZE_TEX_FLY0] || p->texture == haze_textures[HAZE_TEX_FLY1] ||
                    p->texture == haze_textures[HAZE_TEX_FLY2]);
        EXPECT_EQ(p->red, 155);
        EXPECT_EQ(p->flags, 0);
        EXPECT_NEAR(Life(p), 0.01f, 1e-4);
        EXPECT_LE(Math_Length(Math_Subtract(p->origin, e.origin)), 64 + 32 + 0.01f);
    }
    // Counts past the table's 162 directions are held to it.
    EXPECT_EQ(Spawned([] { HazeFx_PlaceFlies({0, 0, 40}, 100000); }).size(), 81u);
    // A negative count makes none. The huge one above gives 81, every second one of 162
    // directions.
    EXPECT_EQ(Spawned([] { HazeFx_PlaceFlies({0, 0, 40}, -5); }).size(), 0u);
}

// The rocket trail cuts the way only when every coordinate changed, the smoke trail on any
// change; both end with one more at the origin.
TEST_F(Trails, RocketAgainstSmokeSubdivision)
{
    // Each row gives the last point, the contents below z = 0, the new origin and the expected
    // puffs. Level flight changes x alone, so the rocket way stays uncut while the smoke way is
    // cut into 5. The same climb gives the rocket 10 puffs in air but 5 in water. In the far row
    // the points are about 30 units apart and the smoke trail leaves a single puff. Lava lets
    // neither trail make any.
    struct Case {
        const char* name;
        Vector3 stored;
        int contents_below;
        Vector3 origin;
        size_t rocket, smoke;
    } cases[] = {
        {"level flight", {-10, 0, 40}, CONTENTS_WATER, {0, 0, 40}, 2, 5},
        {"climbing", {-10, -3, 36}, CONTENTS_WATER, {0, 0, 40}, 10, 5},
        {"still", {0.5f, 0, 40}, CONTENTS_WATER, {0.5f, 0, 40}, 2, 1},
        {"unset and far", {0, 30, 40}, CONTENTS_WATER, {5, 0, 40}, 2, 1},
        {"climbing in water", {-10, -3, -36}, CONTENTS_WATER, {0, 0, -40}, 5, 5},
        {"in lava", {-10, -3, -36}, CONTENTS_LAVA, {0, 0, -40}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeWorld(c.contents_below);
        HazeFx_Clear();
        RenderEntity e{};
        e.origin = c.origin;
        e.trail_point = c.stored;
        EXPECT_EQ(Spawned([&] { HazeFx_RocketSmokeTrail(&e, 1); }).size(), c.rocket);
        // Set again so that the smoke trail starts from the same point, whatever the rocket call
        // did to it.
        e.trail_point = c.stored;
        EXPECT_EQ(Spawned([&] { HazeFx_SmokeTrail(&e); }).size(), c.smoke);
    }
    // The rocket's glow.
    int coronas = 0;
    // The coronas are not cleared between rows, so the sum covers the whole table. One per row is
    // expected, even in lava where no puff was made.
    for (int i = 1; i < CORONA_SLOTS; i++)
        coronas += corona_table[i].used && corona_table[i].size == 100 ? 1 : 0;
    EXPECT_EQ(coronas, int(sizeof cases / sizeof cases[0]));
}

TEST_F(Trails, FlameTrailRestartsAfterAJump)
{
    // The first way is (15, 15, 10), about 23 units long, and gives one flame at the new origin.
    // The second is (2, 1, 1), about 2.4 units, and is cut into 5.
    RenderEntity e{};
    e.origin = {20, 20, 40};
    e.trail_point = {5, 5, 30};  // more than 10 units away: a jump, no subdivision
    auto made = Spawned([&] { HazeFx_FlameTrail(&e, 1); });
    ASSERT_EQ(made.size(), 1u);
    EXPECT_FLOAT_EQ(made[0]->origin.z, 44);  // 4 units above the point
    EXPECT_EQ(made[0]->flags, HAZE_FLAG_RISING_FLAME);
    e.trail_point = {18, 19, 39};
    EXPECT_EQ(Spawned([&] { HazeFx_FlameTrail(&e, 1); }).size(), 5u);
}

TEST_F(Trails, TracerWithCoincidentPointsLeavesTheTrailTimeAlone)
{
    // The lowest byte of a palette entry is red and the third is blue, so this colour has red 0x30
    // and blue 0x10.
    palette_rgba[63] = 0xff102030;
    RenderEntity e{};
    // Long past at a clock of 100, so the limiter would let a particle through and the missing
    // direction is what stops the first call.
    e.trail_time = 5;
    EXPECT_TRUE(Spawned([&] { HazeFx_TracerTrail({1, 2, 3}, {1, 2, 3}, &e, 63); }).empty());
    EXPECT_EQ(e.trail_time, 5);
    // 63 + 256 is 319, which must come out as entry 63 again instead of reading beyond the 256
    // colours.
    auto made = Spawned([&] { HazeFx_TracerTrail({1, 2, 3}, {2, 2, 3}, &e, 63 + 256); });
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->red, 0x30);  // the index is held to the palette
    EXPECT_EQ(made[0]->blue, 0x10);
    EXPECT_FLOAT_EQ(made[0]->velocity.x, 10);
}

// Counts and the fields that make each effect what it is, in open air (z 40) and in water
// (z -40), with a seeded generator.
TEST_F(Trails, SpawnerTable)
{
    // Gives entries 68 to 71 the red values 168 to 171, so the blood trail row can tell that its
    // colour came from this part of the palette.
    for (int i = 68; i < 72; i++)
        palette_rgba[i] = 0xff000000u | uint32_t(100 + i);
    // A row holds the call, the particle counts for air and water, and a check that runs on every
    // particle made. The check may be null only where both counts are 0.
    struct Case {
        const char* name;
        std::function<void(RenderEntity*)> call;
        size_t in_air, in_water;
        std::function<void(const HazeParticle*, const RenderEntity*, bool water)> check;
    } cases[] = {
        {"bubble cube", [](RenderEntity* e) { HazeFx_SpawnBubbleCube(e); }, 64, 64,
         [](const HazeParticle* p, const RenderEntity* e, bool) {
             EXPECT_EQ(p->texture, haze_textures[HAZE_TEX_BUBBLE]);
             EXPECT_EQ(p->flags, 0x200);
             EXPECT_EQ(p->additive, 0);
             EXPECT_GE(p->red, 150);
             EXPECT_LE(p->red, 155);
             // Lifetimes are differences of floats near 100, hence the small margin at both ends.
             EXPECT_GE(Life(p), 0.2f - 1e-4f);
             EXPECT_LE(Life(p), 0.34f + 1e-4f);
             EXPECT_GE(p->origin.z, e->origin.z);
         }},
        {"yellow field", [](RenderEntity* e) { HazeFx_SpawnYellowField(e); }, 128, 128,
         [](const HazeParticle* p, const RenderEntity* e, bool) {
             EXPECT_EQ(p->blue, 27);
             EXPECT_EQ(p->additive, 1);
             // The field is a shell around the entity: no particle nearer than 48 units or farther
             // than 80.
             const float d = Math_Length(Math_Subtract(p->origin, e->origin));
             EXPECT_GE(d, 48 - 0.01f);
             EXPECT_LE(d, 80 + 0.01f);
         }},
        {"smoke ball", [](RenderEntity* e) { HazeFx_SpawnSmokeBall(e); }, 128, 128,
         [](const HazeParticle* p, const RenderEntity*, bool) {
             EXPECT_EQ(p->size, 12);
             EXPECT_EQ(p->red, 0);
             EXPECT_EQ(p->additive, 0);
             EXPECT_NEAR(Life(p), 0.1f, 1e-4);
         }},
        {"drift box", [](RenderEntity* e) { HazeFx_SpawnDriftBox(e->origin, Math_Add(e->origin, {64, 64, 32}), 5); },
         5, 5,
         [](const HazeParticle* p, const RenderEntity* e, bool) {
             EXPECT_EQ(p->flags, HAZE_FLAG_DRIFTING);
             // All lie on one level, 22 units above the lower corner of a box 32 high, while x is
             // spread over the width without reaching the far side.
             EXPECT_FLOAT_EQ(p->origin.z, e->origin.z + 22);
             EXPECT_GE(p->origin.x, e->origin.x);
             EXPECT_LT(p->origin.x, e->origin.x + 64);
             EXPECT_LE(p->red, 30);
         }},
        {"smoke box", [](RenderEntity* e) { HazeFx_SpawnSmokeBox(e->origin, Math_Add(e->origin, {64, 64, 32}), 3); },
         3, 3,
         [](const HazeParticle* p, const RenderEntity*, bool) {
             EXPECT_EQ(p->green, 151);
             EXPECT_TRUE(p->texture == haze_textures[HAZE_TEX_SMOKE1] ||
                         p->texture == haze_textures[HAZE_TEX_SMOKE2]);
             // The upper limit comes to 3360.
             EXPECT_LE(p->velocity.x, 50 * 90 - 1140);
         }},
        {"black cloud box",
         [](RenderEntity* e) { HazeFx_SpawnBlackCloudBox(e->origin, Math_Add(e->origin, {64, 64, 32}), 3); }, 3, 3,
         [](const HazeParticle* p, const RenderEntity*, bool) {
             EXPECT_GE(p->size, 41);
             EXPECT_LE(p->size, 84);
             EXPECT_EQ(p->additive, 0);
             EXPECT_EQ(p->red, 0);
         }},
        {"fountain", [](RenderEntity* e) { HazeFx_SpawnFountain(e->origin); }, 16, 16,
         [](const HazeParticle* p, const RenderEntity*, bool) {
             EXPECT_EQ(p->texture, haze_textures[HAZE_TEX_SMOKE3]);
             EXPECT_TRUE(p->flags == 1 || p->flags == 0x100);
             EXPECT_NEAR(Life(p), 35, 1e-4);
             // The random part takes at most 0.02 * 113 * 32, about 72, from 120, so the upward
             // speed stays above 47.
             EXPECT_GE(p->velocity.z, 120 - 0.02f * 0x71 * 32);
         }},
        {"big fountain", [](RenderEntity* e) { HazeFx_SpawnBigFountain(e->origin); }, 16, 16,
         [](const HazeParticle* p, const RenderEntity*, bool) {
             EXPECT_EQ(p->size, 45);
             EXPECT_NEAR(Life(p), 1345, 1e-4);
         }},
        {"entity smoke", [](RenderEntity* e) { HazeFx_SpawnEntitySmoke(e); }, 1, 1,
         [](const HazeParticle* p, const RenderEntity*, bool) {
             EXPECT_EQ(p->flags, HAZE_FLAG_DRIFTING_SMOKE);
             EXPECT_LT(p->alpha, 64);
             EXPECT_EQ(p->additive, 0);
         }},
        {"wide entity smoke", [](RenderEntity* e) { HazeFx_SpawnEntitySmokeWide(e); }, 1, 1,
         [](const HazeParticle* p, const RenderEntity*, bool) {
             EXPECT_LE(p->size, 7);
             EXPECT_LE(p->scale[0], 3);
             EXPECT_EQ(p->scale[2], 1);
         }},
        {"small flame on a moving frame",
         [](RenderEntity* e) {
             // The frame is set on the entity before the call, and the flame is then expected 2
             // units below the origin with size 30.
             e->frame = 2;
             HazeFx_SpawnSmallFlame(e, 1);
         },
         1, 1,
         [](const HazeParticle* p, const RenderEntity* e, bool) {
             EXPECT_EQ(p->size, 30);
             EXPECT_EQ(p->flags, HAZE_FLAG_FLAME);
             EXPECT_FLOAT_EQ(p->origin.z, e->origin.z - 2);
         }},
        {"fire jet aimed along the yaw",
         [](RenderEntity* e) {
             // A yaw of 90 degrees turns forward from x to y, so the whole speed of 160 must
             // appear in y and next to nothing in x.
             e->angles = {0, 90, 0};
             HazeFx_SpawnFireJet(e, 1);
         },
         1, 1,
         [](const HazeParticle* p, const RenderEntity*, bool) {
             EXPECT_NEAR(p->velocity.y, 160, 0.01);
             EXPECT_NEAR(p->velocity.x, 0, 0.01);
             EXPECT_TRUE(p->size == 25 || p->size == 40 || p->size == 60);
         }},
        {"blue jet pointing back",
         [](RenderEntity* e) {
             e->angles = {0, 0, 0};
             HazeFx_SpawnBlueJet(e, 1);
         },
         1, 1,
         [](const HazeParticle* p, const RenderEntity*, bool) {
             // With all angles zero forward is +x, so a negative x speed means the jet leaves
             // backwards.
             EXPECT_LE(p->velocity.x, -20);
             EXPECT_EQ(p->blue, 227);
         }},
        {"rain jet", [](RenderEntity* e) { HazeFx_SpawnRainJet(e, 1); }, 1, 1,
         [](const HazeParticle* p, const RenderEntity*, bool) {
             EXPECT_EQ(p->texture, haze_textures[HAZE_TEX_RAIN]);
             EXPECT_EQ(p->flags, 0x2000);
             // Checks the speed alone and leaves the direction open.
             EXPECT_NEAR(Math_Length(p->velocity), 160, 0.01);
         }},
        {"blood trail", [](RenderEntity* e) { HazeFx_BloodTrail(e->origin, e->origin, e); }, 1, 1,
         [](const HazeParticle* p, const RenderEntity*, bool) {
             EXPECT_GE(p->red, 100 + 68);
             EXPECT_LE(p->red, 100 + 71);
             EXPECT_EQ(p->colour_mode, 6);
         }},
        {"ring trail", [](RenderEntity* e) { HazeFx_RingTrail(e->origin, e->origin, e); }, 1, 1,
         [](const HazeParticle* p, const RenderEntity*, bool water) {
             // In water the ring trail turns into bubbles with a fixed alpha of 200; in air the
             // alpha follows the strength, 9 * 28 = 252.
             EXPECT_EQ(p->texture, haze_textures[water ? HAZE_TEX_BUBBLE : HAZE_TEX_CIRCLE]);
             EXPECT_FLOAT_EQ(p->alpha, water ? 200 : 9 * 28);
         }},
        {"grenade trail", [](RenderEntity* e) { HazeFx_GrenadeTrail(e->origin, Math_Add(e->origin, {-9, 0, 0}), e); },
         3, 3,
         [](const HazeParticle* p, const RenderEntity* e, bool water) {
             EXPECT_EQ(p->flags, water ? HAZE_FLAG_BUBBLE : 1);
             // The second point lies at x - 9, yet the puffs run towards x + 9: the walk starts at
             // the first point and follows the direction from the second to the first. Nine units
             // give three puffs.
             EXPECT_GT(p->origin.x, e->origin.x);  // walked away from the second point
             EXPECT_LE(p->origin.x, e->origin.x + 9);
         }},
        {"stretched grenade trail",
         [](RenderEntity* e) {
             e->effectnum = 48;
             HazeFx_GrenadeTrail(e->origin, Math_Add(e->origin, {-9, 0, 0}), e);
         },
         3, 3,
         [](const HazeParticle* p, const RenderEntity*, bool water) {
             // The stretched shape is checked in air only; for water the row tests just the count.
             if (water)
                 return;
             EXPECT_EQ(p->flags, HAZE_FLAG_EXPIRING);
             // Takes the largest of the three scales, so it does not matter which axis was
             // stretched.
             EXPECT_EQ(std::max({p->scale[0], p->scale[1], p->scale[2]}), 60);
         }},
        {"spent grenade trail",
         [](RenderEntity* e) {
             // With no strength left the trail must make nothing, in air as in water.
             e->trail_strength = 0;
             HazeFx_GrenadeTrail(e->origin, e->origin, e);
         },
         0, 0, nullptr},
        {"blue sparks", [](RenderEntity* e) { HazeFx_SpawnBlueSparks(e->origin); }, 4, 4,
         [](const HazeParticle* p, const RenderEntity* e, bool) {
             EXPECT_EQ(p->draw_kind, HAZE_DRAW_STREAK);
             // One end of the streak stays at the height of the given point while the other may be
             // up to 15 units above or below it.
             EXPECT_EQ(p->second.z, e->origin.z);
             EXPECT_LE(std::fabs(p->origin.z - e->origin.z), 15);
         }},
        {"spark flash", [](RenderEntity* e) { HazeFx_SpawnSparkFlash(e->origin); }, 32, 32,
         [](const HazeParticle* p, const RenderEntity*, bool) {
             EXPECT_EQ(p->texture, haze_textures[HAZE_TEX_FOCUS]);
             EXPECT_NEAR(Life(p), 0.005f, 1e-4);
         }},
        {"smoke cloud", [](RenderEntity* e) { HazeFx_SpawnSmokeCloud(e->origin); }, 1, 1,
         [](const HazeParticle* p, const RenderEntity*, bool) {
             EXPECT_EQ(p->flags, HAZE_FLAG_SMOKE_CLOUD);
             EXPECT_EQ(p->red, 220);
         }},
        {"green spark", [](RenderEntity* e) { HazeFx_SpawnGreenSpark(e->origin); }, 1, 1,
         [](const HazeParticle* p, const RenderEntity*, bool) {
             EXPECT_EQ(p->colour_mode, 7);
             EXPECT_EQ(p->green, 251);
         }},
        {"blue spark", [](RenderEntity* e) { HazeFx_SpawnBlueSpark(e->origin); }, 1, 1,
         [](const HazeParticle* p, const RenderEntity*, bool) { EXPECT_EQ(p->colour_mode, 8); }},
        {"blood bubble", [](RenderEntity* e) { HazeFx_SpawnBloodBubble(e->origin); }, 0, 1,
         [](const HazeParticle* p, const RenderEntity*, bool) {
             // Runs for the water pass alone, since in air the row expects no particle.
             EXPECT_EQ(p->texture, haze_textures[HAZE_TEX_BLOOD]);
             EXPECT_EQ(p->flags, HAZE_FLAG_BUBBLE);
         }},
        {"white streaks", [](RenderEntity* e) { HazeFx_SpawnWhiteStreaks(e->origin, Math_Add(e->origin, {0, 0, 9})); },
         3, 3,
         [](const HazeParticle* p, const RenderEntity* e, bool) {
             EXPECT_EQ(p->draw_kind, HAZE_DRAW_STREAK);
             // The streak spans the way between the two points passed in, here 9 units straight
             // up.
             EXPECT_FLOAT_EQ(p->second.z - p->origin.z, 9);
             EXPECT_EQ(p->origin.x, e->origin.x);
         }},
    };
    for (int water = 0; water < 2; water++)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (water ? " in water" : " in air"));
            HazeFx_Clear();
            // Seeding for each row keeps its random values the same when rows are added, removed
            // or moved.
            Rng_Seed(3);
            RenderEntity e{};
            // Forty units to either side of the surface at z = 0, with everything else equal in
            // both passes.
            e.origin = {16, 8, water ? -40.0f : 40.0f};
            // Full strength and a trail time of zero, so neither the strength nor the rate limit
            // holds a row back unless the row changes them itself.
            e.trail_strength = 9;
            auto made = Spawned([&] { c.call(&e); });
            EXPECT_EQ(made.size(), water ? c.in_water : c.in_air);
            for (HazeParticle* p : made)
                c.check(p, &e, water != 0);
        }
}

TEST_F(Trails, FocusSparksAlwaysLightTheFirst)
{
    // The particles are partly random, so 19 seeds are tried to show that the first one does not
    // depend on luck.
    for (int seed = 1; seed < 20; seed++) {
        HazeFx_Clear();
        Rng_Seed(uint32_t(seed));
        auto made = Spawned([] { HazeFx_SpawnFocusSparks({0, 0, 40}); });
        ASSERT_EQ(made.size(), 16u);
        // Newest come first in the list, so the last element is the first particle the call made.
        const HazeParticle* first = made.back();  // the oldest of the call
        EXPECT_EQ(first->draw_kind, HAZE_DRAW_STREAK_FLICKER);
        EXPECT_EQ(first->light_radius, 50);
        EXPECT_LE(std::fabs(first->origin.x), 4);
    }
}

// The client's effect words, numbers and model flags reach their spawners with the points in
// the right order; the grenade trail leaves the entity's previous trail point alone.
TEST_F(Trails, EntityEffectsReachTheirSpawners)
{
    // A row sets one of the effect words, the number or the model flags and leaves the others
    // zero, so the particles can come from that one alone.
    struct Case {
        const char* name;
        int effects, effects2, number, model_flags;
        size_t count;
        int flags;  // of the newest particle
    } cases[] = {
        {"yellow field", 1, 0, 0, 0, 128, 0},
        {"bubble cube", 0, 0x40, 0, 0, 64, 0x200},
        {"bolt between the interpolation origins", 0, 1, 0, 0, 1, HAZE_FLAG_SMOKE_CLOUD},
        {"dark trail 16", 0, 0, 16, 0, 1, HAZE_FLAG_DRIFTING},
        {"dark trail 17", 0, 0, 17, 0, 1, 0x100},
        {"ring trail", 0, 0, 19, 0, 1, HAZE_FLAG_FADE_OUT},
        {"tracer number", 0, 0, 53, 0, 1, 0},
        {"grenade", 0, 0, 0, EF_GRENADE, 3, 1},
        {"tracer flag", 0, 0, 0, EF_TRACER, 1, 0},
    };
    const float flies = r_efflies.value;
    // Turned off so that flies cannot add to the counts; the value is global and is put back after
    // the loop.
    r_efflies.value = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HazeFx_Clear();
        RenderEntity e{};
        e.origin = {16, 8, 40};
        // The stored points differ along x, at 12 and 8 with the entity at 16, so a spawner handed
        // the wrong pair gets a way of another length or direction. The grenade row needs the 8
        // units from 16 to 8 to make three puffs.
        e.trail_point = {12, 8, 40};
        e.prev_trail_point = {8, 8, 40};
        e.origin1 = {16, 8, 40};
        e.origin2 = {8, 8, 40};
        e.effects = c.effects;
        e.trail_strength = 9;
        auto made = Spawned([&] { CL_ApplyEntityEffects(c.effects, c.effects2, c.number, c.model_flags, &e, 0); });
        ASSERT_EQ(made.size(), c.count);
        // The first element is the newest particle, so rows with many particles are judged by
        // their last one.
        EXPECT_EQ(made[0]->flags, c.flags);
        EXPECT_EQ(e.prev_trail_point.x, 8);
    }
    r_efflies.value = flies;
}

TEST_F(Trails, AFullPoolCutsTheCallShort)
{
    FillPool();
    EXPECT_TRUE(Spawned([&] { HazeFx_SpawnBubbleCube(&ent); }).empty());
    HazeFx_Clear();
    // Takes 1014 of the 1024 particles and leaves 10. The field wants 128, so it must stop when
    // the pool runs out and keep the 10 it made.
    for (int i = 0; i < 1024 - 10; i++)
        HazeFx_Alloc();
    EXPECT_EQ(Spawned([&] { HazeFx_SpawnYellowField(&ent); }).size(), 10u);
}

}  // namespace
