// The haze pool, its release rules, texture picks, the per-frame update over a small world
// (open air above z = 0, a chosen contents below) and the "pointfile" markers.
#include "fx/haze.h"

#include "client/client.h"
#include "common/brush_model.h"
#include "foundation/cvar.h"
#include "foundation/rng.h"
#include "render/vid.h"
#include "server/server.h"
#include "tests/fx/haze_world.h"

#include <set>

namespace {

// Drives the particle pool through its own calls and reads the results back from the shared lists
// `haze_active` and `haze_free`. SetUp resets the client state and clock before starting the pool,
// Spawn puts a plain record at the head of the active list, and Frame moves the clock and runs one
// update. Tests keep pointers to records after their release, which works because records stay in
// the pool's memory. Table tests that spawn clear the pool before each case, so nothing left over
// from one case is counted in the next.
ConsoleVar& wind_x = r_autowindx;  // the server registers it

class Haze : public haze_test::PlaneWorld {
protected:
    // Eight records are enough for the tests that keep this size: none has more than four live at
    // once. Tests about a full pool pass their own count.
    const char* args[3] = {"", "-particles", "8"};

    void SetUp() override
    {
        ModelFixture::SetUp();
        Args_Init(3, args);
        if (!Cvar_Lookup("r_autowindx"))
            Cvar_RegisterVariable(&wind_x);
        // Set by value: the registry's texts live in a memory block each test replaces.
        wind_x.value = 0;
        // This also drops any world, so a test is in open air until it calls MakeWorld.
        cl = ClientLevelState{};
        cl.time = 10;
        cl.oldtime = 9.9;
        // Must follow Args_Init, because the pool takes its size from "-particles".
        HazeFx_Init();
    }
    void TearDown() override
    {
        // The wind outlives the fixture, so a test that sets it must not pass it on to the next.
        wind_x.value = 0;
        PlaneWorld::TearDown();
    }

    // Alloc leaves most fields as the last user had them, so the basic ones are set here.
    // `event_time` is not: a test whose flags may depend on it sets it itself. The pool must have
    // a free record, since a null result is not handled. The die time is 100 s ahead, so nothing
    // expires unless a test asks for it.
    HazeParticle* Spawn(int flags, Vector3 origin = {0, 0, 100})
    {
        HazeParticle* p = HazeFx_Alloc();
        p->texture = haze_textures[HAZE_TEX_PARTICLE];
        p->die_time = float(cl.time) + 100;
        p->alpha = 200;
        p->size = 4;
        p->origin = origin;
        p->velocity = {0, 0, 0};
        p->flags = flags;
        p->bounce = 0;
        return p;
    }
    // The old time has to be saved before the clock moves, as the step is the difference between
    // the two; `Frame(0)` therefore gives an update in which no time passes.
    void Frame(double dt)
    {
        cl.oldtime = cl.time;
        cl.time += dt;
        HazeFx_Update();
    }
    // Compares addresses and never reads `p`, so a released record can be asked about. One that
    // has been handed out again would count as live.
    static bool Live(const HazeParticle* p)
    {
        for (HazeParticle* q = haze_active; q; q = q->next)
            if (q == p)
                return true;
        return false;
    }
    static int LiveCount()
    {
        int n = 0;
        for (HazeParticle* q = haze_active; q; q = q->next)
            n++;
        return n;
    }
};

TEST_F(Haze, PoolSizeFollowsTheSwitchAndRefusesTheRecordPastIt)
{
    struct Case {
        const char* value;
        // Counts that are zero, negative or not a number fall back to the default size.
        int size;
    } cases[] = {{"3", 3}, {"1", 1}, {"0", HAZE_DEFAULT_PARTICLES}, {"-5", HAZE_DEFAULT_PARTICLES},
                 {"lots", HAZE_DEFAULT_PARTICLES}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const char* argv2[3] = {"", "-particles", c.value};
        Args_Init(3, argv2);
        HazeFx_Init();
        ASSERT_EQ(haze_pool_size, c.size);
        for (int i = 0; i < c.size; i++)
            ASSERT_NE(HazeFx_Alloc(), nullptr);
        EXPECT_EQ(HazeFx_Alloc(), nullptr);
        EXPECT_EQ(LiveCount(), c.size);
        HazeFx_Clear();
        EXPECT_EQ(LiveCount(), 0);
        // After a clear, the pool's first record is the next to be handed out.
        EXPECT_EQ(haze_free, &haze_pool[0]);
    }
}

TEST_F(Haze, AllocResetsOnlyScaleColourModeAndDrawKind)
{
    HazeParticle* p = HazeFx_Alloc();
    p->scale[1] = 7;
    p->colour_mode = 9;
    p->draw_kind = HAZE_DRAW_LINE;
    p->spin_speed = 12;
    // With flags 0 the release below would leave the record active, and the next Alloc would
    // return a different one.
    p->flags = HAZE_FLAG_FADE_OUT;
    HazeFx_Free(p);
    HazeParticle* again = HazeFx_Alloc();
    // The last record released is the first reused; without that, the checks below would look at a
    // record that was never dirtied.
    ASSERT_EQ(again, p);
    EXPECT_EQ(again->scale[1], 1);
    EXPECT_EQ(again->colour_mode, 0);
    EXPECT_EQ(again->draw_kind, HAZE_DRAW_BILLBOARD);
    // The old spin survives, so a spawner that cares about it has to set it.
    EXPECT_EQ(again->spin_speed, 12);
    EXPECT_EQ(haze_active, again);
    EXPECT_EQ(again->prev, nullptr);
}

TEST_F(Haze, ReleaseKeepsFlagsZeroAndTurnsRisingSmokeIntoFadeOut)
{
    struct Case {
        int flags;
        bool stays;
        int flags_after;
    } cases[] = {{0, true, 0},
                 {HAZE_FLAG_RISING_SMOKE, true, HAZE_FLAG_FADE_OUT},
                 {HAZE_FLAG_FADE_OUT, false, HAZE_FLAG_FADE_OUT},
                 {HAZE_FLAG_RISING_SMOKE | 1, false, HAZE_FLAG_RISING_SMOKE | 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        HazeFx_Clear();
        HazeParticle* older = Spawn(0);
        HazeParticle* p = Spawn(c.flags);
        HazeParticle* newer = Spawn(0);
        // New records go to the head, so the list runs newer, p, older. Free returns the next one,
        // older, whether or not p was removed, which lets a walk over the list carry on.
        EXPECT_EQ(HazeFx_Free(p), older);
        EXPECT_EQ(Live(p), c.stays);
        EXPECT_EQ(p->flags, c.flags_after);
        EXPECT_TRUE(Live(older) && Live(newer));
        if (!c.stays) {
            EXPECT_EQ(newer->next, older);
            EXPECT_EQ(older->prev, newer);
            EXPECT_EQ(haze_free, p);
        }
    }
    EXPECT_EQ(HazeFx_Free(nullptr), nullptr);
}

TEST_F(Haze, TexturePicksStayInsideTheirSets)
{
    const int* t = haze_textures;
    struct Case {
        int mode;
        std::set<int> allowed;
    } cases[] = {
        {HAZE_PICK_FIRE, {t[HAZE_TEX_FCYCLE0], t[HAZE_TEX_FCYCLE1], t[HAZE_TEX_FCYCLE2], t[HAZE_TEX_FCYCLE3],
                          t[HAZE_TEX_FCYCLE4], t[HAZE_TEX_SMOKE1], t[HAZE_TEX_SMOKE2], t[HAZE_TEX_SMOKE3],
                          t[HAZE_TEX_SMOKE4], t[HAZE_TEX_FLAMA], t[HAZE_TEX_PARTICLE]}},
        {HAZE_PICK_PARTICLE_OR_SMOKE, {t[HAZE_TEX_PARTICLE], t[HAZE_TEX_SMOKE1], t[HAZE_TEX_SMOKE2]}},
        {HAZE_PICK_SNOW, {t[HAZE_TEX_SNOW], t[HAZE_TEX_SNOW1], t[HAZE_TEX_SNOW2], t[HAZE_TEX_RAIN]}},
        {HAZE_PICK_SPARK, {t[HAZE_TEX_ZING1], t[HAZE_TEX_ZING2], t[HAZE_TEX_ZING3], t[HAZE_TEX_ZING4]}},
        {HAZE_PICK_SMOKE, {t[HAZE_TEX_SMOKE1], t[HAZE_TEX_SMOKE2], t[HAZE_TEX_SMOKE3], t[HAZE_TEX_SMOKE4]}},
        {HAZE_PICK_DARK_SMOKE, {t[HAZE_TEX_B_SMOKE1], t[HAZE_TEX_B_SMOKE2], t[HAZE_TEX_B_SMOKE3], t[HAZE_TEX_B_SMOKE4]}},
        {HAZE_PICK_FLY, {t[HAZE_TEX_FLY0], t[HAZE_TEX_FLY1], t[HAZE_TEX_FLY2]}},
        {99, {t[HAZE_TEX_PARTICLE]}},
    };
    // If the textures were all 0, every pick would be in every set and the test would prove
    // nothing.
    for (int i = 0; i < HAZE_TEX_COUNT; i++)
        EXPECT_NE(t[i], 0) << "texture " << i;
    Rng_Seed(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The draws are random, so many are needed to reach the rare picks. The fixed seed makes a
        // failure repeatable. This checks membership, not that each texture turns up.
        for (int i = 0; i < 3000; i++)
            ASSERT_TRUE(c.allowed.count(HazeFx_PickTexture(c.mode)));
    }
}

TEST_F(Haze, UpdateFadesReleasesAndKeepsByFlags)
{
    // Open air everywhere: no world yet.
    HazeParticle* zero_alpha = Spawn(0);
    zero_alpha->alpha = 0;
    HazeParticle* rising = Spawn(HAZE_FLAG_RISING_SMOKE);
    rising->alpha = 0.1f;
    // The event is already due at time 10, and the alpha is nearly gone. The release that follows
    // turns the smoke into a fading particle instead of removing it.
    rising->event_time = 0;
    HazeParticle* bubble = Spawn(HAZE_FLAG_BUBBLE);
    HazeParticle* fading = Spawn(HAZE_FLAG_FADE_OUT);
    fading->alpha = 1;
    Frame(0.1);
    EXPECT_TRUE(Live(zero_alpha));
    EXPECT_TRUE(Live(rising));
    EXPECT_EQ(rising->flags, HAZE_FLAG_FADE_OUT);
    EXPECT_FALSE(Live(bubble));
    EXPECT_FALSE(Live(fading));

    // An expired flags-0 particle goes about 0.3 s after its die time.
    zero_alpha->die_time = float(cl.time);
    zero_alpha->alpha = 200;
    Frame(0.05);
    EXPECT_EQ(zero_alpha->flags, HAZE_FLAG_EXPIRING);
    // Eight steps of 0.05 s allow 0.4 s more, a margin over the expected 0.3 s, and the loop ends
    // as soon as the particle has gone.
    for (int i = 0; i < 8 && Live(zero_alpha); i++)
        Frame(0.05);
    EXPECT_FALSE(Live(zero_alpha));
}

TEST_F(Haze, NoTimeNoChangeAndWindIsPerFrame)
{
    HazeParticle* p = Spawn(0);
    p->velocity = {10, 0, 0};
    Frame(0);
    EXPECT_EQ(p->origin.x, 0);
    wind_x.value = 5;
    Frame(0.1);
    // Velocity gives 10 * 0.1 = 1 and the wind adds its whole 5, making 6.
    EXPECT_FLOAT_EQ(p->origin.x, 6);
    Frame(0.01);
    // A step ten times shorter adds 10 * 0.01 = 0.1 but again the full 5, so 6 becomes 11.1: the
    // wind's drift depends on the frame rate.
    EXPECT_FLOAT_EQ(p->origin.x, 11.1f);
}

TEST_F(Haze, WorldContentsDecideWhoGoes)
{
    struct Case {
        const char* what;
        int below;
        int flags;
        float bounce;
        bool stays;
    } cases[] = {
        {"rain into solid", -2, HAZE_FLAG_RAIN, 0, false},
        {"plain into solid", -2, 0x20, 0, false},
        {"smoke cloud into water", -3, HAZE_FLAG_SMOKE_CLOUD, 0, false},
        {"flame into water", -3, HAZE_FLAG_FLAME, 0, true},
        {"flag 4 into lava", -5, 4, 0, false},
        {"drifter into water", -3, HAZE_FLAG_DRIFTING, 0, true},
        {"bubble in water", -3, HAZE_FLAG_BUBBLE, 0, true},
        {"drifter into sky", -6, HAZE_FLAG_DRIFTING, 0, false},
        {"flags 0 stay even in sky", -6, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HazeFx_Clear();
        MakeWorld(c.below);
        // Starts below the floor and at rest, so the chosen contents are met without any movement.
        HazeParticle* p = Spawn(c.flags, {0, 0, -10});
        // Far beyond the clock, so that no timed event can decide the outcome.
        p->event_time = 1e9f;
        p->size = 100;
        p->bounce = c.bounce;
        Frame(0.01);
        EXPECT_EQ(Live(p), c.stays);
    }
}

TEST_F(Haze, BouncingOffTheFloor)
{
    struct Case {
        float bounce;
        float speed;
        float vz_after;
        float bounce_after;
        // The bounce factor times the speed into the floor is added back: -100 + 2 * 100 = 100,
        // -100 + 1.5 * 100 = 50, and a factor of 1 leaves 0.
        bool stays;
    } cases[] = {{2, -100, 100, 2, true}, {1.5f, -100, 50, 1.5f, true}, {1, -100, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bounce);
        HazeFx_Clear();
        MakeWorld(-2);
        HazeParticle* p = Spawn(HAZE_FLAG_DRIFTING, {0, 0, 5});
        p->event_time = 1e9f;
        p->velocity = {0, 0, c.speed};
        p->bounce = c.bounce;
        // At 100 units a second the step would carry it from z 5 to z -5, through the floor.
        Frame(0.1);
        EXPECT_NEAR(p->velocity.z, c.vz_after, 0.01);
        EXPECT_EQ(p->bounce, c.bounce_after);
        // The particle is held just on the open side of the plane, not at the point its step would
        // have reached.
        EXPECT_NEAR(p->origin.z, 1.0f / 32, 0.01);
        // The one that came to rest has lost its bounce, and the contents it was found in this
        // frame were solid: it goes.
        EXPECT_EQ(Live(p), c.stays);
    }
}

TEST_F(Haze, TraceStopsAtTheFloorAndMissesAbove)
{
    MakeWorld(-2);
    struct Case {
        Vector3 start, end;
        // A line that starts and ends inside the solid reports no hit, as it never crosses into
        // it.
        int hit;
    } cases[] = {{{0, 0, 10}, {0, 0, -10}, 1}, {{0, 0, 10}, {5, 0, 1}, 0}, {{0, 0, -5}, {0, 0, -10}, 0}};
    for (const Case& c : cases) {
        Vector3 start = c.start, impact{}, normal{};
        EXPECT_EQ(HazeFx_TraceLine(0, start, c.end, &impact, &normal), c.hit);
        if (c.hit) {
            EXPECT_EQ(normal.z, 1);
            EXPECT_GT(impact.z, 0);
            EXPECT_LT(impact.z, 0.1f);
        }
    }
    // 2 + 4 + 3.5 is 9.5, and the fraction is dropped.
    EXPECT_EQ(HazeFx_ManhattanDist({1, -2, 3.5f}, {-1, 2, 0}), 9);
}

TEST_F(Haze, PointFileMarksEveryPointUntilThePoolRunsOut)
{
    server_state.active = 1;
    snprintf(server_state.name, sizeof server_state.name, "%s", "trail");
    // Reading stops at the line that is not a point, so the valid point after it is not marked and
    // three remain.
    ASSERT_TRUE(WriteGameFile("maps/trail.pts", {'1', ' ', '2', ' ', '3', '\n', '4', ' ', '5', ' ', '6', '\n',
                                                 '7', ' ', '8', ' ', '9', '\n', 'x', '\n', '1', ' ', '1', ' ', '1'}));
    for (int i = 0; i < 16; i++)
        palette_rgba[i] = uint32_t(i) | uint32_t(i + 100) << 8 | uint32_t(i + 200) << 16 | 0xffu << 24;
    HazeFx_PointFile_f();
    ASSERT_EQ(LiveCount(), 3);
    // Newest first: the third point, coloured from entry 13.
    EXPECT_EQ(haze_active->origin.z, 9);
    EXPECT_EQ(haze_active->red, 13);
    EXPECT_EQ(haze_active->green, 113);
    // The palette entry counts down from 15 for the first point, which gives 13 for the third.
    EXPECT_EQ(haze_active->next->next->red, 15);
    EXPECT_EQ(haze_active->die_time, 99);
    EXPECT_EQ(haze_active->additive, 1);

    const char* small[3] = {"", "-particles", "2"};
    Args_Init(3, small);
    HazeFx_Init();
    HazeFx_PointFile_f();
    // The file still holds three points, but the third finds no free record.
    EXPECT_EQ(LiveCount(), 2);

    HazeFx_Clear();
    snprintf(server_state.name, sizeof server_state.name, "%s", "missing");
    HazeFx_PointFile_f();
    server_state.active = 0;
    snprintf(server_state.name, sizeof server_state.name, "%s", "trail");
    // This file exists, so it is the inactive server that keeps the list empty here; the call
    // before it had a server but no file. Neither may add a marker, so one count covers both.
    HazeFx_PointFile_f();
    EXPECT_EQ(LiveCount(), 0);
}

}  // namespace
