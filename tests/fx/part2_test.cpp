// The second particle system in a kit room (inside x, y -128..128, z 0..192): who may spawn,
// what reaches the pool, the fixed pool, the collision probe with `gl_particledumb` on and
// off (smoke, bounces, blood), streak limits, the smoke a dying fire leaves, and the
// "particlezz" texels.
#include "fx/gl_part2.h"

#include "client/keys.h"
#include "foundation/rng.h"
#include "render/gl_texman.h"
#include "server/server.h"
#include "server/world.h"
#include "tests/render/scene_fixture.h"
#include "tools/kit/bytes.h"
#include "tools/kit/mapc.h"

#include <cmath>
#include <limits>

using namespace scene_test;

namespace {

constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float FOREVER = std::numeric_limits<float>::infinity();

ModelRecord* LoadRoom()
{
    static ModelRecord* room = nullptr;
    if (room)
        return room;
    MapCompiled out;
    std::string error;
    EXPECT_TRUE(MapC_Compile(MapC_BoxRoom(29), out, &error)) << error;
    EXPECT_TRUE(Kit_WriteFile(game_base->file("yv1/maps/sparks.bsp"), out.bsp));
    room = Mod_FindOrLoad("maps/sparks.bsp", 1);
    return room;
}

int Count(int list)
{
    int n = 0;
    for (const Part2Particle* p = part2_lists[list]; p; p = p->next)
        n++;
    return n;
}

class Part2 : public testing::Test {
protected:
    void SetUp() override
    {
        StartRenderer();
        // The server's set-up registers the gravity the particles fall by.
        if (!Cvar_Lookup(sv_gravity.name))
            Cvar_RegisterVariable(&sv_gravity);
        cl.worldmodel = LoadRoom();
        ASSERT_NE(cl.worldmodel, nullptr);
        key_dest = KEYDEST_GAME;
        cl.time = 50;
        cl.oldtime = 50;
        Cvar_SetNumber("gl_particledumb", 0);
        Rng_Seed(3);
        Part2_Clear();
    }
    void TearDown() override
    {
        Cvar_SetNumber("gl_particledumb", 1);
        key_dest = KEYDEST_GAME;
    }

    // One update after `seconds` of client time.
    static void Frame(double seconds)
    {
        cl.oldtime = cl.time;
        cl.time += seconds;
        Part2_Update();
    }
    // A single particle of a kind, then placed and aimed by the test.
    static Part2Particle* One(int kind, const Vector3& origin, const Vector3& velocity)
    {
        Part2_Spawn(origin, 1, 4, 5, kind);
        Part2Particle* p = part2_lists[kind];
        EXPECT_NE(p, nullptr);
        p->origin = origin;
        p->velocity = velocity;
        return p;
    }
};

TEST_F(Part2, NothingIsSpawnedWhileKeysDoNotGoToTheGame)
{
    const Vector3 at = {0, 0, 64};
    for (KeyDestination dest : {KEYDEST_CONSOLE, KEYDEST_CHAT, KEYDEST_MENU, KEYDEST_CHAT_CONSOLE}) {
        SCOPED_TRACE(int(dest));
        key_dest = dest;
        for (int kind = 0; kind < PART2_KIND_COUNT; kind++)
            Part2_Spawn(at, 10, 20, 1, kind);
        Part2_SpawnExplosion(at);
        Part2_SpawnBlueSparks(at);
        Part2_SpawnPaleBlueSparks(at);
        EXPECT_EQ(part2_live, 0);
        EXPECT_EQ(part2_free, &part2_pool[0]);
    }

    key_dest = KEYDEST_GAME;
    Part2_SpawnExplosion(at);
    EXPECT_EQ(Count(PART2_SPARK), 96);
    EXPECT_EQ(Count(PART2_FIRE), 20);
    Part2_SpawnBlueSparks(at);
    Part2_SpawnPaleBlueSparks(at);
    EXPECT_EQ(Count(PART2_SPARK), 96 + 3 + 12);
    EXPECT_FLOAT_EQ(part2_lists[PART2_SPARK]->blue, 1.0f);  // pale blue, the newest
    EXPECT_EQ(part2_live, 96 + 20 + 15);
}

TEST_F(Part2, OutsideValuesAreCheckedBeforeAnythingIsSpawned)
{
    struct Case {
        const char* what;
        Vector3 origin;
        int count;
        float size, life;
        int kind;
    } cases[] = {
        {"kind below", {0, 0, 64}, 5, 10, 1, -1},
        {"kind above", {0, 0, 64}, 5, 10, 1, PART2_KIND_COUNT},
        {"no count", {0, 0, 64}, 0, 10, 1, PART2_SMOKE},
        {"negative count", {0, 0, 64}, -40, 10, 1, PART2_SMOKE},
        {"size not a number", {0, 0, 64}, 5, NOT_A_NUMBER, 1, PART2_FIRE},
        {"endless life", {0, 0, 64}, 5, 10, FOREVER, PART2_BLOOD},
        {"origin not a number", {NOT_A_NUMBER, 0, 64}, 5, 10, 1, PART2_DEBRIS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Part2_Spawn(c.origin, c.count, c.size, c.life, c.kind);
        Part2_SpawnColoured(c.origin, c.count, c.size, c.life, c.kind, 1, 1, 1);
        EXPECT_EQ(part2_live, 0);
    }

    // Colours are held to 0..1.
    Part2_SpawnColoured({0, 0, 64}, 1, 10, 1, PART2_DEBRIS, 7, -2, NOT_A_NUMBER);
    ASSERT_EQ(part2_live, 1);
    const Part2Particle* p = part2_lists[PART2_DEBRIS];
    EXPECT_EQ(p->red, 1);
    EXPECT_EQ(p->green, 0);
    EXPECT_EQ(p->blue, 0);

    // A spark spread below one unit divides by nothing: the sparks stand still.
    Part2_Spawn({0, 0, 64}, 4, 0.5f, 1, PART2_SPARK);
    for (const Part2Particle* q = part2_lists[PART2_SPARK]; q; q = q->next) {
        EXPECT_EQ(Math_Length(q->velocity), 0);
        EXPECT_EQ(q->size, 1);
    }
}

TEST_F(Part2, ThePoolStaysAt8192AndAFullPoolDropsTheRestOfTheCall)
{
    static const char* argv[3] = {"", "-particles", "100"};
    Args_Init(3, argv);
    Core_ClearConsole();
    Part2_Init();
    static const char* plain[1] = {""};
    Args_Init(1, plain);
    EXPECT_NE(Core_ConsoleText().find("Can't set custom amount of particles."), std::string::npos);
    ASSERT_EQ(part2_pool_size, PART2_POOL_SIZE);

    Part2_Spawn({0, 0, 64}, 10000, 10, 1, PART2_DEBRIS);
    EXPECT_EQ(part2_live, PART2_POOL_SIZE);
    EXPECT_EQ(part2_free, nullptr);
    Part2_SpawnExplosion({0, 0, 64});
    Part2_SpawnStreak({0, 0, 64}, {10, 0, 64}, 1, 2, 1, 1, 1);
    EXPECT_EQ(part2_live, PART2_POOL_SIZE);
    EXPECT_EQ(Count(PART2_SPARK) + Count(PART2_LIST_STREAK), 0);

    // Once they expire the records serve again.
    Frame(3);
    EXPECT_EQ(part2_live, 0);
    Part2_SpawnExplosion({0, 0, 64});
    EXPECT_EQ(part2_live, 116);
}

TEST_F(Part2, WithDumbProbesSmokeDiesAtOnceAndBouncesChangeNothing)
{
    Cvar_SetNumber("gl_particledumb", 1);
    Part2_Spawn({0, 0, 64}, 8, 4, 5, PART2_SMOKE);
    Part2Particle* spark = One(PART2_SPARK, {100, 0, 100}, {200, 0, 0});
    Frame(0.1);
    EXPECT_EQ(Count(PART2_SMOKE), 8);  // every probe hit: their time is up...
    for (const Part2Particle* p = part2_lists[PART2_SMOKE]; p; p = p->next)
        EXPECT_EQ(p->die_time, 0);
    // ...while the spark went through the wall at x 128 with its velocity unchanged.
    EXPECT_FLOAT_EQ(spark->origin.x, 130);
    EXPECT_FLOAT_EQ(spark->velocity.x, 200);
    Frame(0.1);
    EXPECT_EQ(Count(PART2_SMOKE), 0);

    // With real probes the same smoke floats on in the open and grows.
    Cvar_SetNumber("gl_particledumb", 0);
    Part2_Spawn({0, 0, 64}, 8, 4, 5, PART2_SMOKE);
    const float size = part2_lists[PART2_SMOKE]->size;
    Frame(0.1);
    Frame(0.1);
    EXPECT_EQ(Count(PART2_SMOKE), 8);
    EXPECT_GT(part2_lists[PART2_SMOKE]->size, size);
}

TEST_F(Part2, ParticlesBounceOffAWallByTheirFactor)
{
    // Each moves 30 units toward the wall at x 128 in one update (dt is 1.5 x 0.1 s).
    const float gravity = 1.5f * 0.1f * 9.8f;
    struct Case {
        int kind;
        float speed_after;  // along x
        float fall;         // z speed gained per update
    } cases[] = {
        {PART2_SPARK, -100, 8 * gravity},  // 1.5: half the speed back
        {PART2_DEBRIS, -60, 8 * gravity},  // 1.3
        {PART2_FIRE, -200, 0},             // 2: a mirror
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Part2_Clear();
        Part2Particle* p = One(c.kind, {100, 0, 100}, {200, 0, 0});
        Frame(0.1);
        EXPECT_NEAR(p->velocity.x, c.speed_after, 0.01);
        EXPECT_NEAR(p->velocity.z, -c.fall, 0.01);
        EXPECT_NEAR(p->origin.x, 128 - DIST_EPSILON, 0.01);  // held on the room's side
        EXPECT_FLOAT_EQ(p->origin.z, 100);
    }
}

TEST_F(Part2, BloodThatMeetsTheWorldSlowlySticksThere)
{
    // Rising slowly into the ceiling at z 192, gravity leaves it too slow to move on.
    Part2Particle* slow = One(PART2_BLOOD, {0, 0, 191.95f}, {0, 0, 0.4f});
    Frame(0.1);
    ASSERT_EQ(slow->stuck, 1);
    const Vector3 rest = slow->origin;
    EXPECT_NEAR(rest.z, 192 - DIST_EPSILON, 0.01);
    Frame(0.1);
    Frame(0.1);
    EXPECT_EQ(rest.z, slow->origin.z);
    EXPECT_EQ(slow->stuck, 1);

    // A fast drop loses a tenth of its speed into the floor and is held at the floor.
    Part2_Clear();
    Part2Particle* fast = One(PART2_BLOOD, {0, 0, 1}, {0, 0, -20});
    Frame(0.1);
    EXPECT_EQ(fast->stuck, 0);
    EXPECT_NEAR(fast->origin.z, DIST_EPSILON, 0.01);
    EXPECT_NEAR(fast->velocity.z, 0.9f * (-20 - 1.5f * 0.1f * 9.8f / 4), 0.01);

    // With dumb probes every step is a hit: the same drop goes through the ceiling and stops
    // where its speed ran out.
    Cvar_SetNumber("gl_particledumb", 1);
    Part2_Clear();
    Part2Particle* dumb = One(PART2_BLOOD, {0, 0, 191.95f}, {0, 0, 0.4f});
    Frame(0.1);
    EXPECT_EQ(dumb->stuck, 1);
    EXPECT_NEAR(dumb->origin.z, 191.95f + 0.15f * 0.4f, 0.001);
}

TEST_F(Part2, StreaksAreMadeOnlyUpTo120UnitsAndExpire)
{
    struct Case {
        float length;
        int made;
    } cases[] = {{0, 0}, {0.5f, 1}, {60, 1}, {120, 1}, {120.5f, 0}, {4000, 0}, {NOT_A_NUMBER, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Part2_Clear();
        Part2_SpawnStreak({0, 0, 64}, {c.length, 0, 64}, 0.5f, 3, 1, 1, 0);
        ASSERT_EQ(Count(PART2_LIST_STREAK), c.made);
        if (!c.made)
            continue;
        const Part2Particle* p = part2_lists[PART2_LIST_STREAK];
        EXPECT_FLOAT_EQ(p->second.x, c.length);
        EXPECT_FLOAT_EQ(p->die_time, 50.5f);
    }

    // Every streak goes when its time is up, the newest (the list's head) too.
    Part2_Clear();
    Part2_SpawnStreak({0, 0, 64}, {10, 0, 64}, 0.5f, 3, 1, 1, 0);
    Part2_SpawnStreak({0, 0, 64}, {20, 0, 64}, 0.2f, 3, 1, 1, 0);
    Part2_SpawnStreak({0, 0, 64}, {30, 0, 64}, 0.5f, 3, 1, 1, 0);
    Frame(0.3);
    EXPECT_EQ(Count(PART2_LIST_STREAK), 2);
    Frame(0.3);
    EXPECT_EQ(Count(PART2_LIST_STREAK), 0);
    EXPECT_EQ(part2_live, 0);
}

TEST_F(Part2, ADyingFireLeavesOneSmokeWhereItWas)
{
    for (int dumb : {1, 0}) {
        SCOPED_TRACE(dumb);
        Cvar_SetNumber("gl_particledumb", dumb);
        Part2_Clear();
        const double born = cl.time;
        Part2_Spawn({0, 0, 64}, 1, 25, 1, PART2_FIRE);
        ASSERT_EQ(Count(PART2_FIRE), 1);
        const Part2Particle* fire = part2_lists[PART2_FIRE];
        Frame(0.5);
        EXPECT_EQ(Count(PART2_FIRE), 1);
        EXPECT_EQ(Count(PART2_SMOKE), 0);
        const Vector3 last = fire->origin;
        // Just past its life of 1..2 s, in a short step, so the smoke has hardly moved yet.
        cl.time = born + 1.99;
        Frame(0.02);
        EXPECT_EQ(Count(PART2_FIRE), 0);
        ASSERT_EQ(Count(PART2_SMOKE), 1);
        const Part2Particle* smoke = part2_lists[PART2_SMOKE];
        EXPECT_LT(Math_Length(Math_Subtract(smoke->origin, last)), 3 * std::sqrt(3.0f) + 0.2f);
        EXPECT_FLOAT_EQ(smoke->start_time, float(cl.time));
        EXPECT_EQ(part2_live, 1);
    }

    // With the console up the fire still dies, but leaves nothing.
    Part2_Clear();
    Part2_Spawn({0, 0, 64}, 1, 25, 1, PART2_FIRE);
    key_dest = KEYDEST_CONSOLE;
    Frame(2.5);
    EXPECT_EQ(part2_live, 0);
}

TEST_F(Part2, TheSpotTextureFadesFromTheCentreToNothingPast62Texels)
{
    std::vector<uint8_t> rgba(size_t(PART2_TEXTURE_SIDE) * PART2_TEXTURE_SIDE * 4);
    Part2_PaintTexture(PART2_TEX_SPOT, rgba.data());
    struct Case {
        int x, y, alpha;
    } cases[] = {{64, 64, 255}, {65, 64, 251}, {74, 64, 215}, {64, 2, 4},  {126, 64, 4},
                 {127, 64, 0},  {64, 1, 0},    {0, 0, 0},     {108, 108, 4}, {109, 109, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const uint8_t* texel = &rgba[(size_t(c.y) * PART2_TEXTURE_SIDE + size_t(c.x)) * 4];
        EXPECT_EQ(texel[3], c.alpha);
        EXPECT_EQ(texel[0] & texel[1] & texel[2], 255);
    }

    // The start-up registered all three under their names; only the spot has mipmaps.
    struct Registered {
        const char* identifier;
        int mipmap;
    } names[] = {{"particlezz", 1}, {"smoke_part", 0}, {"trail_part", 0}};
    for (int t = 0; t < PART2_TEX_COUNT; t++) {
        SCOPED_TRACE(names[t].identifier);
        ASSERT_GT(part2_textures[t], 0);
        const TextureRecord* found = nullptr;
        for (int i = 0; i < gl_texture_count; i++)
            if (gl_texture_table[i].texnum == part2_textures[t])
                found = &gl_texture_table[i];
        ASSERT_NE(found, nullptr);
        // A second start-up in the same process paints new bumps, which the texture manager
        // registers under a suffixed name.
        EXPECT_EQ(std::string(found->identifier).rfind(names[t].identifier, 0), 0u) << found->identifier;
        EXPECT_EQ(found->mipmap, names[t].mipmap);
        EXPECT_EQ(found->width, 128);
    }
}

}  // namespace
