// The surface, emitter, child and line effects: bubbles only in water and their breeding
// ended by a full pool; each StaticFX type spawning its own effect; lines drawn in one frame;
// the weather of sky surfaces by cvar or texture name; each liquid class emitting its kind.
#include "tests/fx/haze_world.h"

#include "client/cl_tent.h"
#include "fx/corona.h"
#include "render/gl_rmisc.h"
#include "render/gl_rsurf.h"
#include "render/gl_sky.h"
#include "render/gl_warp.h"
#include "server/server.h"

#include <array>
#include <cstring>

using namespace haze_test;

namespace {

// Calls the emitting code directly and then counts what landed in the particle pool, the corona
// table and the static emitter table. The fixture sets the listed weather cvars to zero before a
// test, so an effect shows up just for the cvar, texture flag or name that the test chooses.
// MakeSurface builds a surface out of the fixture's own members: a test builds it first, sets
// flags on its texture next and hands it to the emitter last. Where vertices emit by chance, a
// test uses thousands of them and accepts a range around the expected count.
ConsoleVar& staticfx = r_staticfx;  // the renderer set-up registers it

// The server's weather cvars a test changes, put back afterwards.
ConsoleVar* const weather[] = {&r_autorain, &r_autosnow, &r_autolightday, &r_autozing, &r_autolava,
                               &r_autohell, &r_autotele, &r_autofogwater, &r_autobubbleglobal};

class HazeSurface : public HazeWorld {
protected:
    // Runs parallel to weather: saved[i] belongs to weather[i] in both the saving and the
    // restoring loop.
    float saved[std::size(weather)] = {};
    // Owns the vertex memory that poly points into. Building another surface refills it, so one
    // surface is valid at a time.
    std::vector<std::array<float, VERTEXSIZE>> verts;
    GlPoly poly{};
    BrushTexture texture{};
    BrushTexMapping texinfo{};
    BrushSurface surface{};

    void SetUp() override
    {
        HazeWorld::SetUp();
        // The lookup comes first because the cvar may still be registered from an earlier test in
        // the same process.
        if (!Cvar_Lookup("r_staticfx"))
            Cvar_RegisterVariable(&staticfx);
        staticfx.value = 1;
        // Saving has to finish before the next loop zeroes the values, or TearDown would put back
        // zeros.
        for (size_t i = 0; i < std::size(weather); i++)
            saved[i] = weather[i]->value;
        for (ConsoleVar* var : weather)
            var->value = 0;
        // Emitters, coronas and the liquid emitter state are global and would otherwise carry over
        // from the test before.
        CL_ClearStaticFx();
        R_ClearCoronas();
        R_ResetLiquidEmitters();
    }
    void TearDown() override
    {
        for (size_t i = 0; i < std::size(weather); i++)
            weather[i]->value = saved[i];
        // The sky test leaves a sky box set, which would change how a later test draws its sky.
        R_ClearSkyboxName();
        HazeWorld::TearDown();
    }

    // One polygon of n vertices in a row along x at height z, with a texture of that name.
    BrushSurface* MakeSurface(const char* name, int n, float z)
    {
        // Zeroes every float of every vertex, then only the position is filled in. A row wraps
        // after 200 vertices: vertex 450 lies at x 50, y 2.
        verts.assign(size_t(n), {});
        for (int i = 0; i < n; i++) {
            verts[size_t(i)][0] = float(i % 200);
            verts[size_t(i)][1] = float(i / 200);
            verts[size_t(i)][2] = z;
        }
        poly = {};
        poly.numverts = n;
        // An array of VERTEXSIZE floats has the same layout as the std::array elements, so the
        // polygon can view the vector's memory without a copy.
        poly.verts = reinterpret_cast<float(*)[VERTEXSIZE]>(verts.data());
        // Also wipes the effect flags and colour of the previous case, which is why a test sets
        // them after this call and not before.
        texture = {};
        snprintf(texture.name, sizeof texture.name, "%s", name);
        texinfo = {};
        texinfo.texture = &texture;
        surface = {};
        surface.texinfo = &texinfo;
        surface.polys = &poly;
        return &surface;
    }
    static int ActiveEmitters()
    {
        int n = 0;
        for (const StaticFxEmitter& e : staticfx_emitters)
            n += e.active ? 1 : 0;
        return n;
    }
    // Sums the used fields themselves, so the result is a number of slots as long as used holds 0
    // or 1.
    static int Coronas()
    {
        int n = 0;
        for (const Corona& c : corona_table)
            n += c.used;
        return n;
    }
};

// These predicates compare the whole flags word, not one bit, so a particle with any further flag
// set does not match.
bool IsRain(const HazeParticle& p) { return p.flags == HAZE_FLAG_RAIN; }
bool IsSnow(const HazeParticle& p) { return p.flags == HAZE_FLAG_DRIFTING; }
bool IsFog(const HazeParticle& p) { return p.flags == HAZE_FLAG_MIST_FADE_IN; }

TEST_F(HazeSurface, BubbleIsMadeOnlyInWater)
{
    const struct {
        int contents;
        int made;
    } cases[] = {{CONTENTS_WATER, 1}, {CONTENTS_SLIME, 0}, {CONTENTS_LAVA, 0}, {CONTENTS_SOLID, 0}};
    // Each pass tries one bubble below the surface and one in the air. A count of 1 for water
    // therefore also shows that the air attempt made none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        MakeWorld(c.contents);
        HazeFx_Clear();
        HazeFx_SpawnBubble(IN_LIQUID);
        HazeFx_SpawnBubble(IN_AIR);
        EXPECT_EQ(Count(IsBubble), c.made);
    }
}

TEST_F(HazeSurface, BubblesBreedUntilThePoolIsFullAndNoFurther)
{
    // A pool of 64 is small enough to fill within the 200 frames of 0.02 s, four seconds in all.
    StartPool(64);
    HazeFx_SpawnBubble({0, 0, -5000});
    ASSERT_EQ(Live().size(), 1u);
    // Keeps the peak over all frames, so an overshoot in the middle of the run would be seen even
    // if the count fell again later.
    size_t most = 0;
    for (int frame = 0; frame < 200; frame++) {
        Frame(0.02);
        most = std::max(most, Live().size());
    }
    EXPECT_EQ(most, 64u);
    EXPECT_EQ(haze_free, nullptr);
    // With the free list empty, one more spawn must neither add a particle nor replace the count
    // with another.
    HazeFx_SpawnBubble({0, 0, -5000});
    EXPECT_EQ(Live().size(), 64u);
}

TEST_F(HazeSurface, EachStaticFxTypeSpawnsItsEffect)
{
    const Vector3 a = IN_AIR;
    const struct {
        int type;
        int particles;
        std::function<bool(const HazeParticle&)> kind;
    } cases[] = {
        {1, 6, [](const HazeParticle& p) { return p.colour_mode == 2 && (p.flags == 0x4000 || p.flags == 0x8000); }},
        {2, 6, [](const HazeParticle& p) { return p.colour_mode == 0 && p.bounce == 1; }},
        {3, 0, nullptr},
        {4, 6, [](const HazeParticle& p) { return p.texture == haze_textures[HAZE_TEX_CIRCLE] && p.size == 4; }},
        {5, 1, [](const HazeParticle& p) { return p.texture == haze_textures[HAZE_TEX_CIRCLE] && p.size == 2; }},
        {6, 0, nullptr},
        {7, 1, [](const HazeParticle& p) {
             return p.red == 0 && (p.flags == HAZE_FLAG_RISING_SMOKE || p.flags == HAZE_FLAG_FADE_OUT);
         }},
        {11, 9, [](const HazeParticle& p) { return p.draw_kind == HAZE_DRAW_STREAK && p.colour_mode == 17; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Both clears are needed: a leftover emitter would run again below and add its particles
        // to this type's count.
        HazeFx_Clear();
        CL_ClearStaticFx();
        CL_SpawnStaticFx(a, a, c.type, 1, 10, 2, 0);
        CL_RunStaticFx();
        const int made = int(Live().size());
        if (c.type == 11) {
            EXPECT_GE(made, c.particles);  // now and then a jagged bolt as well
        } else {
            EXPECT_EQ(made, c.particles);
        }
        // Comparing with made means that every particle has to match, not just one. Types 3 and 6
        // make none and so carry no predicate.
        if (c.kind) {
            EXPECT_EQ(Count(c.kind), made);
        }
    }
}

TEST_F(HazeSurface, LineIsDrawnInExactlyOneFrame)
{
    // From 1 ms to half a second, the line must last one frame whatever the frame's length, so its
    // life cannot hang on a fixed time.
    for (double dt : {0.001, 0.016, 0.5}) {
        SCOPED_TRACE(dt);
        HazeFx_Clear();
        HazeFx_DebugLine({0, 0, 100}, {50, 0, 100});
        Frame(dt);
        ASSERT_EQ(Live().size(), 1u);
        EXPECT_EQ(Live()[0]->draw_kind, HAZE_DRAW_LINE);
        Frame(dt);
        EXPECT_TRUE(Live().empty());
        // A caller that draws it every frame keeps exactly one.
        for (int frame = 0; frame < 5; frame++) {
            HazeFx_ColouredLine({0, 0, 100}, {0, 50, 100}, {300, -5, 127.9f});
            Frame(dt);
            ASSERT_EQ(Live().size(), 1u);
        }
        // The last line of the loop is still live here. Its colour was held to a byte: 300 became
        // 255, -5 became 0 and 127.9 lost its fraction.
        const HazeParticle& line = *Live()[0];
        EXPECT_EQ(line.red, 255);
        EXPECT_EQ(line.green, 0);
        EXPECT_EQ(line.blue, 127);
    }
}

TEST_F(HazeSurface, SkyEmitsItsWeatherByCvarOrTextureName)
{
    // With 2000 vertices the odds give about 180 rain, 20 snow and 40 fog particles; the ranges in
    // the table leave room for chance around these.
    const int vertices = 2000;
    const struct {
        const char* name;
        // A pointer to member lets a row name the texture flag it wants set; null leaves all flags
        // clear.
        int BrushTexture::*flag;
        ConsoleVar* var;
        float value;
        bool (*kind)(const HazeParticle&);
        int low, high;  // how many of that kind
    } cases[] = {
        {"nothing asked", nullptr, nullptr, 0, IsRain, 0, 0},
        {"skyrain: 9 in 100", &BrushTexture::sky_rain, nullptr, 0, IsRain, 100, 280},
        {"r_autorain 91: every vertex", nullptr, &r_autorain, 91, IsRain, vertices, vertices},
        {"skysnow: 1 in 100", &BrushTexture::sky_snow, nullptr, 0, IsSnow, 5, 50},
        {"r_autosnow 99: every vertex", nullptr, &r_autosnow, 99, IsSnow, vertices, vertices},
        {"skylight: 2 in 100", &BrushTexture::sky_light, nullptr, 0, IsFog, 15, 80},
    };
    for (bool skybox : {false, true}) {
        // The sky box stays set once chosen, so the pass without one has to come first.
        if (skybox)
            R_ChangeSkybox("test");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (skybox ? " over a sky box" : ""));
            HazeFx_Clear();
            BrushSurface* sky = MakeSurface("sky1", vertices, 100);
            if (c.flag)
                texture.*c.flag = 1;
            if (c.var)
                c.var->value = c.value;
            R_DrawClassicSky(sky);
            // Back to zero at once, or this row's weather would also fall in the rows after it.
            if (c.var)
                c.var->value = 0;
            const int made = Count(c.kind);
            EXPECT_GE(made, c.low);
            EXPECT_LE(made, c.high);
            EXPECT_EQ(int(Live().size()), made);  // nothing of another kind
        }
    }
}

TEST_F(HazeSurface, SkyLightningFlashesWithBolts)
{
    // Drawn once with the cvar still zero, to show that the coronas counted later come from
    // r_autozing.
    BrushSurface* sky = MakeSurface("sky1", 20, 100);
    R_DrawClassicSky(sky);
    EXPECT_EQ(Coronas(), 0);
    // Both of its odds (out of 2200 and 220000) pass at every vertex.
    r_autozing.value = 300000;
    R_DrawClassicSky(sky);
    EXPECT_EQ(Coronas(), 20);
    // A lower bound of 180 particles: 9 for each of the 20 vertices.
    EXPECT_GE(Count([](const HazeParticle& p) { return p.colour_mode == 17; }), 20 * 3 * 3);
}

// One liquid and what switches its effect on: a texture flag, a cvar, or neither where the name
// alone is enough.
struct LiquidCase {
    const char* name;
    int BrushTexture::*flag;
    ConsoleVar* var;
    float value;
    bool (*kind)(const HazeParticle&);
};

bool IsGroundMist(const HazeParticle& p) { return p.flags == HAZE_FLAG_MIST_FADE_IN && p.red == 64; }
// Red 25 and blue 75 are the first and third effect colours the liquid test stores in the texture.
bool IsTintedMist(const HazeParticle& p) { return p.flags == HAZE_FLAG_TINTED_MIST && p.red == 25 && p.blue == 75; }
bool IsSurfaceFlame(const HazeParticle& p) { return p.colour_mode == 2; }
bool IsLavaFlameOrSteam(const HazeParticle& p)
{
    return IsSurfaceFlame(p) || (p.flags == HAZE_FLAG_MIST_FADE_IN && p.red == 250);
}
bool IsFlareImplosion(const HazeParticle& p) { return p.flags == HAZE_FLAG_CONVERGING; }
bool IsFocusImplosion(const HazeParticle& p) { return p.draw_kind == HAZE_DRAW_STREAK_FLICKER2; }

TEST_F(HazeSurface, EachLiquidEmitsItsOwnKind)
{
    const LiquidCase cases[] = {
        {"*water", nullptr, &r_autofogwater, 1, IsGroundMist},
        {"*waterfx025050075", &BrushTexture::water_fx, nullptr, 0, IsTintedMist},
        {"*lava1", nullptr, &r_autolava, 2, IsLavaFlameOrSteam},
        {"*lava_fx", &BrushTexture::lava_fx, nullptr, 0, IsSurfaceFlame},
        {"*teleport", nullptr, &r_autotele, 1, IsFlareImplosion},
        {"*teleport", nullptr, &r_autotele, 2, IsFocusImplosion},
        {"*lur", nullptr, nullptr, 0, IsRain},
        {"*lus", nullptr, nullptr, 0, IsSnow},
    };
    for (const LiquidCase& c : cases) {
        SCOPED_TRACE(c.name);
        HazeFx_Clear();
        BrushSurface* liquid = MakeSurface(c.name, 6000, -1);
        if (c.flag)
            texture.*c.flag = 1;
        // Stores 25, 50, 75 for every row; the tinted mist predicate is the one that looks for
        // these numbers.
        for (int i = 0; i < 3; i++)
            texture.effect_colour[i] = 25 * (i + 1);
        if (c.var)
            c.var->value = c.value;
        R_EmitLiquidSurface(liquid);
        if (c.var)
            c.var->value = 0;
        // Without this check the comparison below would also hold for a liquid that emits nothing,
        // as 0 equals 0.
        EXPECT_GT(Count(c.kind), 0);
        EXPECT_EQ(Count(c.kind), int(Live().size()));
    }
}

TEST_F(HazeSurface, DeepBubblesRiseOnlyUnderWater)
{
    r_autobubbleglobal.value = 1;
    // The surface keeps the same name in both passes, so the contents of the world alone decide
    // whether bubbles appear.
    for (int contents : {CONTENTS_WATER, CONTENTS_SLIME}) {
        SCOPED_TRACE(contents);
        MakeWorld(contents);
        HazeFx_Clear();
        R_EmitLiquidSurface(MakeSurface("*slime", 3000, -1));
        // 10 in 500 per vertex, about 60.
        const int bubbles = Count(IsBubble);
        if (contents == CONTENTS_WATER) {
            EXPECT_GT(bubbles, 25);
            EXPECT_LT(bubbles, 110);
        } else {
            EXPECT_EQ(bubbles, 0);
        }
    }
}

TEST_F(HazeSurface, LavaPlacesAtMostItsFireEmittersPerMap)
{
    r_autohell.value = 3;
    BrushSurface* lava = MakeSurface("*lava1", 30000, -1);
    R_EmitLiquidSurface(lava);
    EXPECT_EQ(ActiveEmitters(), 6);  // three pairs
    R_EmitLiquidSurface(lava);
    EXPECT_EQ(ActiveEmitters(), 6);
    // Resetting lets the lava place emitters again, and clearing removes the six old ones, which
    // would otherwise still be counted.
    R_ResetLiquidEmitters();  // a new map
    CL_ClearStaticFx();
    R_EmitLiquidSurface(lava);
    EXPECT_EQ(ActiveEmitters(), 6);
}

TEST_F(HazeSurface, MistEffectRaisesWhiteMist)
{
    R_SurfaceMistEffect(MakeSurface("floor", 6400, 0));
    // The predicate also demands white and no downward speed; the last check then shows that no
    // particle of another sort was made.
    const int mist = Count([](const HazeParticle& p) { return IsFog(p) && p.red == 255 && p.velocity.z >= 0; });
    EXPECT_GT(mist, 50);  // 2 in 128 per vertex, about 100
    EXPECT_LT(mist, 160);
    EXPECT_EQ(mist, int(Live().size()));
}

}  // namespace
