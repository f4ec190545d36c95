// The explosion, impact and message effects: how many particles each spawner makes in open
// air, in solid and in water and which of them are bubbles; the generic effect's branches;
// the particle message and temporary-entity payloads reaching their spawners with outside
// values made safe; a pool that runs dry cutting the later phases off; the helix spawners
// leaving their caller's points alone.
#include "tests/fx/haze_world.h"

#include "client/cl_tent.h"
#include "common/protocol.h"
#include "foundation/msg.h"
#include "fx/corona.h"
#include "net/net.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace haze_test;

namespace {

// A reference, not a copy: the values the tests assign here land in the variable that decides
// between the extended and the plain form of the generic effect.
ConsoleVar& extended_particles = mod_extendedparticle;  // the client registers it

// Starts each test on top of HazeWorld with extended particles on and an empty corona table, and
// offers a corona count and a way to push a written message through the client's real parser.
class HazeEffects : public HazeWorld {
protected:
    void SetUp() override
    {
        HazeWorld::SetUp();
        // SetUp runs before each test while the variable outlives them all, so the lookup keeps it
        // from being registered a second time.
        if (!Cvar_Lookup("mod_extendedparticle"))
            Cvar_RegisterVariable(&extended_particles);
        // Assigned after the registration, so a test starts from 1 whatever value the variable
        // held until then.
        extended_particles.value = 1;
        R_ClearCoronas();
    }
    void TearDown() override
    {
        // The plain rows of the generic effect's test switch this to 0, which would otherwise
        // outlast the fixture.
        extended_particles.value = 1;
        HazeWorld::TearDown();
    }
    // Sums the used marks, which are 1 for a taken slot. Nothing in these tests draws coronas, so
    // a corona stays counted until R_ClearCoronas is called.
    static int Coronas()
    {
        int n = 0;
        for (const Corona& c : corona_table)
            n += c.used;
        return n;
    }
    // Delivers one server message and parses it.
    static void Parse(const MessageBuffer& message)
    {
        // Static because net_inmessage keeps pointing at this storage after the function returns.
        // The copy has no length check: a message must fit in NET_MAXMESSAGE bytes, as the
        // callers' 64 and 128 byte buffers are meant to.
        static uint8_t incoming[NET_MAXMESSAGE];
        memcpy(incoming, message.data, size_t(message.cursize));
        // The buffer is offered at full capacity, but its current size is that of the written
        // message, so parsing ends where the writer stopped.
        net_inmessage = {0, 0, incoming, NET_MAXMESSAGE, message.cursize};
        CL_ParseServerMessage();
    }
};

// One row of expected counts, each for a single call into an emptied pool. The bubbles are part of
// in_water and not added to it: the tinted explosion's 320 in water are 256 bubbles and 64 others.
struct SpawnerCase {
    const char* name;
    std::function<void(const Vector3&)> spawn;
    int in_air, in_solid, in_water;  // particles made
    int bubbles_in_water;
};

// Runs each spawner four times: at the air point and at the liquid point, in a world whose lower
// part is solid and in one where it is water.
TEST_F(HazeEffects, EachSpawnerMakesItsCountAndItsLiquidVariant)
{
    // The two spike rows capture this by reference, so it has to stay alive as long as the table.
    const Vector3 up = {0, 0, 1};
    // Three patterns are worth knowing before changing a number. Most effects make the same count
    // everywhere, and some swap part of it for bubbles. The debris emitter, spinning debris and
    // blood flakes make nothing in solid or water. The bullet and spike impacts lose one particle
    // in water, 11 to 10 and 124 to 123, and the rest are all bubbles.
    const SpawnerCase cases[] = {
        {"tinted explosion", [](const Vector3& o) { HazeFx_SpawnTintedExplosion(o); }, 320, 320, 320, 256},
        {"explosion cloud", [](const Vector3& o) { HazeFx_SpawnExplosionCloud(o); }, 80, 80, 80, 16},
        {"explosion fire", [](const Vector3& o) { HazeFx_SpawnExplosionFire(o); }, 232, 232, 232, 0},
        {"debris explosion", [](const Vector3& o) { HazeFx_SpawnDebrisExplosion(o); }, 22, 22, 22, 0},
        {"green debris explosion", [](const Vector3& o) { HazeFx_SpawnGreenDebrisExplosion(o); }, 22, 22, 22, 0},
        {"dark explosion", [](const Vector3& o) { HazeFx_SpawnDarkExplosion(o); }, 320, 320, 320, 256},
        {"grey explosion", [](const Vector3& o) { HazeFx_SpawnGreyExplosion(o); }, 72, 72, 72, 64},
        {"palette explosion", [](const Vector3& o) { HazeFx_SpawnPaletteExplosion(o, 10, 4); }, 384, 384, 384, 384},
        {"debris emitter", [](const Vector3& o) { HazeFx_SpawnDebrisEmitter(o); }, 1, 0, 0, 0},
        {"spinning debris", [](const Vector3& o) { HazeFx_SpawnSpinningDebris(o); }, 1, 0, 0, 0},
        {"blood flakes", [](const Vector3& o) { HazeFx_SpawnBloodFlakes(o, 5); }, 5, 0, 0, 0},
        {"bullet impact", [](const Vector3& o) { HazeFx_SpawnBulletImpact(o, {0, 0, 10}); }, 11, 11, 10, 10},
        {"spike impact", [&](const Vector3& o) { HazeFx_SpawnSpikeImpact(o, up); }, 124, 124, 123, 123},
        {"dark spike impact", [&](const Vector3& o) { HazeFx_SpawnSpikeImpactDark(o, up); }, 24, 24, 24, 0},
        {"spark streaks", [](const Vector3& o) { HazeFx_SpawnSparkStreaks(o); }, 16, 16, 16, 0},
        {"flare implosion", [](const Vector3& o) { HazeFx_SpawnFlareImplosion(o); }, 16, 16, 16, 0},
        {"focus implosion", [](const Vector3& o) { HazeFx_SpawnFocusImplosion(o); }, 16, 16, 16, 0},
        {"large focus implosion", [](const Vector3& o) { HazeFx_SpawnFocusImplosionLarge(o); }, 32, 32, 32, 0},
        {"teleport burst", [](const Vector3& o) { HazeFx_SpawnTeleportBurst(o); }, 512, 512, 512, 0},
        {"flame", [](const Vector3& o) { HazeFx_SpawnFlame(o, 28, 6); }, 1, 1, 1, 0},
        {"fog puffs", [](const Vector3& o) { HazeFx_SpawnFogPuffs(o); }, 6, 6, 6, 0},
        {"spark burst", [](const Vector3& o) { HazeFx_SpawnGenericEffect(o, {}, 5, 128); }, 128, 128, 128, 128},
    };
    for (const SpawnerCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int contents : {CONTENTS_SOLID, CONTENTS_WATER}) {
            MakeWorld(contents);
            // Counts are totals of the live pool, so what the previous spawn left must go before
            // each call.
            HazeFx_Clear();
            c.spawn(IN_AIR);
            EXPECT_EQ(int(Live().size()), c.in_air);
            // Water elsewhere in the world must not matter: the choice of bubbles depends on the
            // spawn point itself.
            EXPECT_EQ(Count(IsBubble), 0);
            HazeFx_Clear();
            c.spawn(IN_LIQUID);
            EXPECT_EQ(int(Live().size()), contents == CONTENTS_SOLID ? c.in_solid : c.in_water);
            EXPECT_EQ(Count(IsBubble), contents == CONTENTS_SOLID ? 0 : c.bubbles_in_water);
        }
    }
}

// Relies on Live() listing particles in the order they were spawned: indices 0 to 63 are the puffs
// and 64 to 319 the sparks.
TEST_F(HazeEffects, TintedExplosionPuffsThenSparksWithTheirOwnFields)
{
    // A water world with the burst in air, so the sparks must still be the dry kind with flags 4.
    MakeWorld(CONTENTS_WATER);
    HazeFx_SpawnTintedExplosion(IN_AIR);
    const std::vector<HazeParticle*> all = Live();
    ASSERT_EQ(all.size(), 320u);
    for (int i = 0; i < 64; i++) {
        const HazeParticle& puff = *all[size_t(i)];
        EXPECT_EQ(puff.flags, 0x2000);
        EXPECT_EQ(puff.additive, 1);
        bool palette_colour = false;
        // Red and green have to come from the same entry, one of eight: red 105 goes with green
        // 150, and red 112 with green 143.
        for (int k = 105; k <= 112; k++)
            palette_colour |= puff.red == k && puff.green == 255 - k;
        EXPECT_TRUE(palette_colour) << int(puff.red);
        EXPECT_LE(std::fabs(puff.origin.x - IN_AIR.x), 16);
    }
    for (size_t i = 64; i < all.size(); i++) {
        const HazeParticle& spark = *all[i];
        EXPECT_EQ(spark.flags, 4);
        EXPECT_FLOAT_EQ(spark.bounce, 1.5f);
        EXPECT_EQ(spark.red, 255);
        EXPECT_EQ(spark.green, 200);
        EXPECT_TRUE(spark.texture == haze_textures[HAZE_TEX_PARTICLE] || spark.texture == haze_textures[HAZE_TEX_FLARE]);
        // The clock has not moved since the spawn, so the lifetime of two seconds can be read
        // straight from the difference.
        EXPECT_FLOAT_EQ(spark.die_time, float(cl.time) + 2);
    }
}

// An implosion particle keeps its target in second and flies there from origin.
TEST_F(HazeEffects, ImplosionsStartTheirFirstTenOnTheTarget)
{
    HazeFx_SpawnFlareImplosion(IN_AIR);
    const std::vector<HazeParticle*> all = Live();
    ASSERT_EQ(all.size(), 16u);
    for (size_t i = 0; i < all.size(); i++) {
        SCOPED_TRACE(i);
        const HazeParticle& p = *all[i];
        EXPECT_EQ(p.second.x, IN_AIR.x);
        EXPECT_EQ(p.second.z, IN_AIR.z);
        // For these ten the distance to the target is zero in x and z, so the velocity check below
        // expects them to stand still in x.
        if (i < 10) {
            EXPECT_EQ(p.origin.x, IN_AIR.x);
            EXPECT_EQ(p.origin.z, IN_AIR.z);
        }
        // Speed grows with the distance to cover: a particle starting 10 units short of the target
        // in x moves at 6 units a second.
        EXPECT_FLOAT_EQ(p.velocity.x, (p.second.x - p.origin.x) * 0.6f);
    }
    // On the target they have arrived: the first update ends them.
    Frame(0.01);
    // The old pointer is still good here: an ended particle is first marked as expiring in its
    // place in the pool.
    EXPECT_EQ(all[0]->flags, HAZE_FLAG_EXPIRING);
}

// Expected totals, plus the look of the drops, which is checked on the first particle only.
struct GenericCase {
    const char* name;
    int colour, count;
    bool extended;
    int particles;      // everything spawned
    int coronas;
    int colour_mode;    // of the drops
    int drop_texture;   // HazeTexture of the drops
};

TEST_F(HazeEffects, GenericEffectBranches)
{
    // Totals are written as sums in spawn order, the drops first and then each follow-up effect:
    // count 255 gives 255 drops, 22 debris and 72 grey explosion particles, 349 in all. The plain
    // rows show that with the extension off there are no follow-ups and the drops use the blood
    // texture whatever their colour.
    const GenericCase cases[] = {
        // 128 is the spark burst whatever the colour: nothing else follows.
        {"count 128, colour 73", 73, 128, true, 128, 0, 0, HAZE_TEX_PARTICLE},
        // Blood: drops that bleed mist, then 5 wandering flakes.
        {"colour 73", 73, 10, true, 10 + 5, 0, 6, HAZE_TEX_BLOOD},
        // The game program's colour wraps into the palette.
        {"colour 73 + 256", 73 + 256, 10, true, 10 + 5, 0, 6, HAZE_TEX_BLOOD},
        // Green: wisp-leaving drops and a green debris explosion.
        {"colour 20", 20, 30, true, 30 + 22, 0, 7, HAZE_TEX_BLOOD},
        // Fire: glowing drops and a fire burst.
        {"colour 226", 226, 20, true, 20 + 6, 0, 0, HAZE_TEX_PARTICLE},
        // 255: debris and grey explosions and a corona as well.
        {"count 255", 5, 255, true, 255 + 22 + 72, 1, 0, HAZE_TEX_PARTICLE},
        {"colour 73 plain", 73, 10, false, 10, 0, 0, HAZE_TEX_BLOOD},
        {"count 255 plain", 5, 255, false, 255, 0, 0, HAZE_TEX_BLOOD},
        {"count 0", 5, 0, true, 0, 0, 0, HAZE_TEX_PARTICLE},
    };
    for (const GenericCase& c : cases) {
        SCOPED_TRACE(c.name);
        HazeFx_Clear();
        R_ClearCoronas();
        extended_particles.value = c.extended ? 1.0f : 0.0f;
        HazeFx_SpawnGenericEffect(IN_AIR, {1, 2, 0}, c.colour, c.count);
        const std::vector<HazeParticle*> all = Live();
        EXPECT_EQ(int(all.size()), c.particles);
        EXPECT_EQ(Coronas(), c.coronas);
        // A count of 128 makes sparks instead of drops, and a count of 0 leaves the list empty, so
        // all[0] would not exist.
        if (c.count == 128 || c.count == 0)
            continue;
        const HazeParticle& drop = *all[0];
        EXPECT_EQ(drop.colour_mode, c.colour_mode);
        EXPECT_EQ(drop.texture, haze_textures[c.drop_texture]);
        EXPECT_EQ(drop.flags, 16);
        // Directions are scaled by 15: the y of 2 passed in becomes 30.
        EXPECT_FLOAT_EQ(drop.velocity.y, 30);
    }
}

TEST_F(HazeEffects, PaletteColoursWrapAndACountOfZeroIsOne)
{
    // Generic drops of colour 254 take entries 254..257, which wrap to 254, 255, 0, 1.
    HazeFx_SpawnGenericEffect(IN_AIR, {}, 254, 200);
    for (HazeParticle* p : Live()) {
        bool known = false;
        // An entry holds red in its lowest byte and green in the next one.
        for (int k : {254, 255, 0, 1})
            known |= p->red == (PaletteEntry(k) & 0xff) && p->green == ((PaletteEntry(k) >> 8) & 0xff);
        ASSERT_TRUE(known) << int(p->red);
    }
    HazeFx_Clear();
    HazeFx_SpawnPaletteExplosion(IN_AIR, 250, 0);
    std::vector<HazeParticle*> all = Live();
    ASSERT_EQ(all.size(), 384u);
    // With a colour count of 0 treated as 1, no particle may stray from the first colour, 250.
    for (HazeParticle* p : all)
        ASSERT_EQ(p->red, 250);
    HazeFx_Clear();
    HazeFx_SpawnPaletteExplosion(IN_AIR, 254, 4);
    all = Live();
    const int expected[4] = {254, 255, 0, 1};
    // Colours are dealt out in turn rather than at random: particle 5 takes expected[1], which is
    // 255, and particle 6 wraps round to 0.
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(all[size_t(i)]->red, expected[i % 4]);
}

// Covers the whole route from the protocol writer through the client's parser to the spawned
// drops.
TEST_F(HazeEffects, ParticleMessageReachesTheGenericEffect)
{
    static uint8_t storage[64];
    MessageBuffer message = {0, 0, storage, sizeof storage, 0};
    // Direction (2, -1, 0.5) travels as chars of sixteenths.
    Proto_WriteParticle(&message, {{16, -8, 100}, {2, -1, 0.5f}, 30, 77});
    Parse(message);
    const std::vector<HazeParticle*> all = Live();
    ASSERT_EQ(all.size(), 30u);
    for (HazeParticle* p : all) {
        EXPECT_FLOAT_EQ(p->velocity.x, 30);
        EXPECT_FLOAT_EQ(p->velocity.y, -15);
        EXPECT_FLOAT_EQ(p->velocity.z, 7.5f);
        // Drops spread over four neighbouring entries from the given colour, here 77 to 80.
        EXPECT_GE(p->red, 77);
        EXPECT_LE(p->red, 80);
    }
    EXPECT_EQ(all[0]->origin.x, 16);
    EXPECT_EQ(all[0]->origin.y, -8);
}

TEST_F(HazeEffects, SprayTakesOnlyParticleTexturesAndClampsItsColour)
{
    static uint8_t storage[128];
    int past_last = 0;
    // One more than the highest particle texture handle, hence a number that no particle texture
    // can have.
    for (int handle : haze_textures)
        past_last = std::max(past_last, handle + 1);
    struct Case {
        int texture_byte;
        int particles;
    } cases[] = {
        {haze_textures[HAZE_TEX_SMOKE2], 7},
        {past_last, 0},  // a handle, but no particle texture's
        {0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture_byte);
        // The handle travels as one byte. A larger one would be cut to its low 8 bits and could
        // turn into a different texture's handle.
        ASSERT_LT(c.texture_byte, 256);
        HazeFx_Clear();
        MessageBuffer message = {0, 0, storage, sizeof storage, 0};
        TempEntityMsg te = {};
        te.type = TE_PARTSPRAY;
        te.points[0] = IN_AIR;
        // Each channel shows one conversion: 300 is held at 255, -20 at 0, and 127.9 loses its
        // fraction to become 127.
        te.points[1] = {300, -20, 127.9f};  // colour
        te.points[2] = {0, 0, 50};
        // The first byte is the number of particles and the second the texture handle under test.
        const int bytes[6] = {7, c.texture_byte, 1, 3, 2, 4};
        for (int i = 0; i < 6; i++)
            te.bytes[i] = bytes[i];
        Proto_WriteTempEntity(&message, te);
        Parse(message);
        const std::vector<HazeParticle*> all = Live();
        ASSERT_EQ(int(all.size()), c.particles);
        if (all.empty())
            continue;
        EXPECT_EQ(all[0]->texture, c.texture_byte);
        EXPECT_EQ(all[0]->red, 255);
        EXPECT_EQ(all[0]->green, 0);
        EXPECT_EQ(all[0]->blue, 127);
        EXPECT_EQ(all[0]->flags, 4);
        EXPECT_FLOAT_EQ(all[0]->size, 3);
        EXPECT_FLOAT_EQ(all[0]->die_time, float(cl.time) + 2);
    }
}

TEST_F(HazeEffects, PuffBurstTakesItsColourFromTheThirdPoint)
{
    static uint8_t storage[128];
    MessageBuffer message = {0, 0, storage, sizeof storage, 0};
    TempEntityMsg te = {};
    te.type = TE_PARTBURST;
    te.points[0] = IN_AIR;
    te.points[1] = {0, 0, 5};
    // The last two channels lie outside a byte on purpose and must come out as 255 and 0.
    te.points[2] = {40, 400, -1};
    te.bytes[0] = 12;  // count
    te.bytes[1] = 8;   // spread
    Proto_WriteTempEntity(&message, te);
    Parse(message);
    const std::vector<HazeParticle*> all = Live();
    ASSERT_EQ(all.size(), 12u);
    for (HazeParticle* p : all) {
        EXPECT_EQ(p->red, 40);
        EXPECT_EQ(p->green, 255);
        EXPECT_EQ(p->blue, 0);
        // A spread of 8 gives whole offsets from -8 up to 7, so the upper bound is one less than
        // the spread.
        EXPECT_GE(p->origin.x, IN_AIR.x - 8);
        EXPECT_LE(p->origin.x, IN_AIR.x + 7);
        // The direction is used as it is here, without the factor of 15 the generic effect
        // applies.
        EXPECT_FLOAT_EQ(p->velocity.z, 5);
    }
    // Only the low 8 bits of the spread count: 256 puts every puff on the origin.
    HazeFx_Clear();
    HazeFx_SpawnPuffCloud(IN_AIR, {}, 3, {1, 1, 1}, 256);
    for (HazeParticle* p : Live())
        EXPECT_EQ(p->origin.x, IN_AIR.x);
}

TEST_F(HazeEffects, NearlyFullPoolCutsTheLaterPhasesOff)
{
    // Each row gives a pool too small for its effect. In the row with 70, the 64 puffs fit and
    // just 6 sparks follow.
    struct Case {
        const char* name;
        int pool;
        std::function<void()> spawn;
        int particles;
        int later_flags;  // the flags of the later phase's particles
        int later;        // how many of them there are
    } cases[] = {
        // 64 puffs come first; a pool of 63 leaves no room for any spark.
        {"tinted explosion, first phase cut", 63, [] { HazeFx_SpawnTintedExplosion(IN_AIR); }, 63, 4, 0},
        {"tinted explosion, second phase cut", 70, [] { HazeFx_SpawnTintedExplosion(IN_AIR); }, 70, 4, 6},
        // The drops run out: no debris, no grey explosion and no corona either.
        {"count 255", 100, [] { HazeFx_SpawnGenericEffect(IN_AIR, {}, 5, 255); }, 100, 4, 0},
        {"debris emitters cut", 10, [] { HazeFx_SpawnDebrisExplosion(IN_AIR); }, 10, HAZE_FLAG_SMOKE_CLOUD, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the pool with one of the row's size, which also empties it for the new row.
        StartPool(c.pool);
        R_ClearCoronas();
        c.spawn();
        EXPECT_EQ(int(Live().size()), c.particles);
        // Matters for the count 255 row, which does add a corona when its drops all find room.
        EXPECT_EQ(Coronas(), 0);
        const int flags = c.later_flags;
        EXPECT_EQ(Count([flags](const HazeParticle& p) { return p.flags == flags; }), c.later);
    }
}

// Both spawners get plain variables, which would show a change if a spawner moved its start point
// along while it works.
TEST_F(HazeEffects, HelixSpawnersLeaveTheirCallersPointsAlone)
{
    const Vector3 start = {0, 0, 100}, end = {40, 0, 100}, angles = {0, 0, 10};
    Vector3 s = start, e = end, a = angles;
    HazeFx_SpawnHelixTrail(s, e, a);
    HazeFx_SpawnHelixBeam(s, e, a);
    EXPECT_EQ(s.x, start.x);
    EXPECT_EQ(e.x, end.x);
    EXPECT_EQ(a.z, angles.z);
    // The trail makes one particle per unit of length, each beside the line.
    int trail = Count([](const HazeParticle& p) { return p.texture == haze_textures[HAZE_TEX_FLAMA]; });
    // Counted by texture because the beam's particles are in the same pool. The line is 40 units
    // long, from x 0 to x 40.
    EXPECT_EQ(trail, 40);
    for (HazeParticle* p : Live()) {
        if (p->texture == haze_textures[HAZE_TEX_FLAMA]) {
            // The line runs along x at y 0 and z 100, so the point with the particle's own x is
            // the nearest one on it, and the distance to it is the helix radius of 1.
            EXPECT_NEAR(Math_Length(Math_Subtract(p->origin, {p->origin.x, 0, 100})), 1, 1e-4);
        }
    }
}

TEST_F(HazeEffects, WeatherBoxesFallFromTheirTop)
{
    HazeFx_SpawnSnowBox({-64, -64, 0}, {64, 64, 200}, 20);
    HazeFx_SpawnRainBox({-64, -64, 0}, {64, 64, 200}, 30);
    // Snow and rain share the pool, so each is told apart by its flag, and the exact fall speed is
    // part of the match.
    EXPECT_EQ(Count([](const HazeParticle& p) { return p.flags == HAZE_FLAG_DRIFTING && p.velocity.z == -50; }), 20);
    EXPECT_EQ(Count([](const HazeParticle& p) { return p.flags == HAZE_FLAG_RAIN && p.velocity.z == -400; }), 30);
    for (HazeParticle* p : Live()) {
        // Both kinds start 10 units below the top of the box, 200 - 10, whatever their place in x.
        EXPECT_EQ(p->origin.z, 190);
        EXPECT_GE(p->origin.x, -64);
        EXPECT_LT(p->origin.x, 64);
    }
    // A negative count from the message makes nothing.
    HazeFx_Clear();
    HazeFx_SpawnSnowBox({-64, -64, 0}, {64, 64, 200}, -3);
    EXPECT_TRUE(Live().empty());
}

}  // namespace
