// The model-effect kinds that spawn haze effects: what each kind makes (by the model's own kind
// and by a model-script flag), the chances of the rarer ones, and the laser beam's red band
// drawn with a real OpenGL context (skipped where none can be made).
#include "render/gl_modelfx.h"

#include "client/client.h"
#include "common/brush_model.h"
#include "foundation/cvar.h"
#include "foundation/rng.h"
#include "fx/corona.h"
#include "fx/haze.h"
#include "render/gl_rmisc.h"
#include "render/gl_rscript.h"
#include "render/render.h"
#include "render/vid.h"
#include "tests/render/gl_window.h"
#include "tests/render/model_fixture.h"

#include <GL/gl.h>

#include <functional>

namespace {

class ModelKinds : public ModelFixture {
protected:
    const char* args[3] = {"", "-particles", "4096"};
    BrushPlane plane = {{0, 0, 1}, 0, 2, 0};
    BrushLeaf above{}, below{};
    BrushNode node{};
    ModelRecord world{};
    ModelRecord model{};
    RenderEntity ent{};

    void SetUp() override
    {
        ModelFixture::SetUp();
        Args_Init(3, args);
        if (!Cvar_Lookup("extra_fx"))
            Cvar_RegisterVariable(&extra_fx);
        extra_fx.value = 1;
        cl = ClientLevelState{};
        cl.time = 50;
        HazeFx_Init();
        R_ClearCoronas();
        Rng_Seed(5);
        // Open air above z = 0, water below.
        above.contents = CONTENTS_EMPTY;
        below.contents = CONTENTS_WATER;
        node.plane = &plane;
        node.children[0] = reinterpret_cast<BrushNode*>(&above);
        node.children[1] = reinterpret_cast<BrushNode*>(&below);
        world.nodes = &node;
        world.numnodes = 1;
        cl.worldmodel = &world;
        current_entity = nullptr;
        ent.model = &model;
        ent.origin = {10, 20, 40};
    }
    void TearDown() override
    {
        cl.worldmodel = nullptr;
        extra_fx.value = 1;
        ModelFixture::TearDown();
    }

    // The haze particles one run of the entity's effects made.
    std::vector<HazeParticle*> Run()
    {
        HazeParticle* before = haze_active;
        R_RunModelEffects(&ent);
        std::vector<HazeParticle*> made;
        for (HazeParticle* p = haze_active; p && p != before; p = p->next)
            made.push_back(p);
        return made;
    }
    static int Coronas()
    {
        int n = 0;
        for (int i = 1; i < CORONA_SLOTS; i++)
            n += corona_table[i].used;
        return n;
    }
};

TEST_F(ModelKinds, EachKindSpawnsItsEffect)
{
    struct Case {
        int kind;
        float z;
        size_t count;
        std::function<void(const HazeParticle*)> check;
    } cases[] = {
        {16, 40, 1, [](const HazeParticle* p) { EXPECT_EQ(p->colour_mode, 7); }},
        {19, 40, 36, [](const HazeParticle* p) { EXPECT_EQ(p->draw_kind, HAZE_DRAW_STREAK); }},
        {23, 40, 0, nullptr},
        {23, -40, 1, [](const HazeParticle* p) { EXPECT_EQ(p->texture, haze_textures[HAZE_TEX_BLOOD]); }},
        {36, 40, 1, [](const HazeParticle* p) { EXPECT_EQ(p->flags, HAZE_FLAG_SMOKE_CLOUD); }},
    };
    for (bool scripted : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << (scripted ? " by script" : "") << " at z "
                                            << c.z);
            HazeFx_Clear();
            R_ClearCoronas();
            model = ModelRecord{};
            if (scripted) {
                model.effect_kind = 29;
                model.script_flags[RScript_KindSlot(c.kind)] = 1;
            } else {
                model.effect_kind = c.kind;
            }
            ent.origin.z = c.z;
            auto made = Run();
            EXPECT_EQ(made.size(), c.count);
            for (HazeParticle* p : made)
                c.check(p);
            if (c.kind == 19) {
                EXPECT_EQ(Coronas(), 2);
            }
        }
}

// Kind 1 leaves a smoke trail only with extra_fx above 1.
TEST_F(ModelKinds, MissileSmokeFollowsExtraEffects)
{
    model.effect_kind = 1;
    for (float extra : {0.0f, 1.0f, 2.0f}) {
        SCOPED_TRACE(extra);
        HazeFx_Clear();
        extra_fx.value = extra;
        ent.trail_point = {5, 15, 35};
        auto made = Run();
        EXPECT_EQ(made.size(), extra > 1 ? 5u : 0u);
        for (HazeParticle* p : made)
            EXPECT_EQ(p->colour_mode, 4);
    }
}

// The rarer kinds over many frames: blue sparks at 4 in 100, the spike's white streaks at
// 5 in 1000 aimed the way the model points, and the fire lamp's smoke at 4 in 250 above it.
TEST_F(ModelKinds, ChancesOfTheRareKinds)
{
    constexpr int FRAMES = 5000;
    model.effect_kind = 17;
    int sparks = 0;
    for (int i = 0; i < FRAMES; i++) {
        HazeFx_Clear();
        for (HazeParticle* p : Run()) {
            EXPECT_EQ(p->colour_mode, 8);
            sparks++;
        }
    }
    EXPECT_GT(sparks, FRAMES * 2 / 100);
    EXPECT_LT(sparks, FRAMES * 6 / 100);

    model.effect_kind = 20;
    ent.angles = {30, 0, 0};
    int events = 0;
    for (int i = 0; i < FRAMES; i++) {
        HazeFx_Clear();
        auto made = Run();
        if (made.empty())
            continue;
        events++;
        ASSERT_EQ(made.size(), 3u);
        EXPECT_NEAR(made[0]->second.z - ent.origin.z, 425 * 0.5f, 0.01);
        EXPECT_NEAR(made[0]->second.x - ent.origin.x, 425 * 0.8660254f, 0.01);
    }
    EXPECT_GT(events, FRAMES * 2 / 1000);
    EXPECT_LT(events, FRAMES * 10 / 1000);

    model.effect_kind = 2;
    int smoke = 0;
    for (int i = 0; i < FRAMES; i++) {
        HazeFx_Clear();
        ent.trail_point = ent.origin;
        for (HazeParticle* p : Run())
            if (p->flags == HAZE_FLAG_DRIFTING && p->colour_mode == 4) {
                smoke++;
                EXPECT_FLOAT_EQ(p->origin.z, ent.origin.z + 4);
            }
    }
    EXPECT_GT(smoke, FRAMES * 2 / 250);
    EXPECT_LT(smoke, FRAMES * 8 / 250);
}

class ModelKindsGL : public ModelKinds {
protected:
    void SetUp() override
    {
        ModelKinds::SetUp();
        if (!GLTest_Open("modelfx", 64, 64))
            GTEST_SKIP() << "no OpenGL context here";
    }
    void TearDown() override
    {
        if (vid_gl_context)
            GLTest_Close();
        ModelKinds::TearDown();
    }
    // A 32 x 32 unit square of the plane z = 0 seen from above.
    static void Frame()
    {
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-16, 16, -16, 16, -200, 200);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
    }
};

// The laser beam: a red band along the way the model points, opaque at the model and fading
// toward the far end, with the drawing state left as it was.
TEST_F(ModelKindsGL, LaserBeamDrawsAFadingRedBand)
{
    cl.worldmodel = nullptr;  // nothing to stop the beam
    r_view_origin = {0, 0, 100};
    model.effect_kind = 26;
    ent.origin = {-20, 0, 0};
    ent.angles = {0, 0, 0};

    Frame();
    R_RunModelEffects(&ent);
    unsigned char centre[4], off_band[4];
    GLTest_ReadPixel(32, 32, centre);
    GLTest_ReadPixel(32, 4, off_band);
    EXPECT_NEAR(centre[0], 178, 3);  // 0.7 red at almost full opacity
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(off_band[0], 0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLboolean depth_writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_TRUE(depth_writes);
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[3], 1);

    // Without the kind the same frame stays black.
    model.effect_kind = 16;
    Frame();
    R_RunModelEffects(&ent);
    GLTest_ReadPixel(32, 32, centre);
    EXPECT_EQ(centre[0], 0);
}

}  // namespace
