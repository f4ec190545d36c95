// The corona table: slot choice and its limit, one draw releasing every slot whether the
// corona is seen or hidden behind the world, the cvar that holds coronas back, and the halo
// colour of an entity by distance.
#include "fx/corona.h"

#include "client/client.h"
#include "client/cl_trace.h"
#include "common/brush_model.h"
#include "fx/haze.h"
#include "render/gl_model.h"
#include "render/gl_rmisc.h"
#include "render/render.h"

#include <gtest/gtest.h>

namespace {

class Coronas : public testing::Test {
protected:
    // A world whose floor is the plane z = 0, solid below.
    BrushPlane plane = {{0, 0, 1}, 0, 2, 0};
    HullNode hull_node = {0, {-1, -2}};
    ModelRecord world{};

    void SetUp() override
    {
        cl = ClientLevelState{};
        num_client_brush_entities = 0;
        world.hulls[0].clipnodes = &hull_node;
        world.hulls[0].planes = &plane;
        world.hulls[0].firstclipnode = 0;
        world.hulls[0].lastclipnode = 0;
        cl.worldmodel = &world;
        r_view_origin = {0, 0, 100};
        r_drawflares.value = 1;
        R_ClearCoronas();
    }
    void TearDown() override { cl.worldmodel = nullptr; }

    static int Used()
    {
        int n = 0;
        for (const Corona& c : corona_table)
            n += c.used;
        return n;
    }
};

TEST_F(Coronas, TableHolds127AndOneDrawFreesEverySlot)
{
    for (int i = 0; i < CORONA_SLOTS - 1; i++) {
        ASSERT_EQ(R_FindFreeCorona(), CORONA_SLOTS - 1 - i);  // highest free slot first
        R_AddWhiteCorona({0, 0, 50}, 10, CORONA_TESTED, 20);
    }
    EXPECT_EQ(R_FindFreeCorona(), 0);
    R_AddCorona({0, 0, 50}, 10, CORONA_TESTED, 20, 1, 2, 3);  // dropped without complaint
    EXPECT_EQ(Used(), CORONA_SLOTS - 1);
    EXPECT_EQ(corona_table[0].used, 0);
    R_DrawCoronas();
    EXPECT_EQ(corona_drawn, CORONA_SLOTS - 1);
    EXPECT_EQ(Used(), 0);
    EXPECT_EQ(R_FindFreeCorona(), CORONA_SLOTS - 1);
}

TEST_F(Coronas, HiddenCentreIsNotDrawnButReleasedUnlessAlwaysDrawn)
{
    struct Case {
        float z;
        int type;
        int drawn;
    } cases[] = {
        {50, CORONA_TESTED, 1},   // in the open
        {-50, CORONA_TESTED, 0},  // below the floor
        {-50, CORONA_ALWAYS, 1},  // sun flare and laser end point skip the test
        {-50, 1, 0},              // only type 2 skips it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.z << " type " << c.type);
        R_AddWhiteCorona({10, 0, c.z}, 40, c.type, 90);
        R_DrawCoronas();
        EXPECT_EQ(corona_drawn, c.drawn);
        EXPECT_EQ(corona_hidden, 1 - c.drawn);
        EXPECT_EQ(Used(), 0);
    }
}

TEST_F(Coronas, RecordKeepsValuesAndClampsColour)
{
    haze_textures[HAZE_TEX_FGLOW] = 77;
    struct Case {
        float red, green, blue;
        uint8_t r, g, b;
    } cases[] = {
        {250, 100.9f, 0, 250, 100, 0},
        {300, -5, 255, 255, 0, 255},
    };
    for (const Case& c : cases) {
        R_ClearCoronas();
        R_AddCorona({1, 2, 3}, 80, CORONA_ALWAYS, 320, c.red, c.green, c.blue);
        const Corona& k = corona_table[CORONA_SLOTS - 1];
        EXPECT_EQ(k.used, 1);
        EXPECT_EQ(k.origin.z, 3);
        EXPECT_EQ(k.size, 80);
        EXPECT_EQ(k.alpha, 320);
        EXPECT_EQ(k.texture, 77);
        EXPECT_EQ(k.red, c.r);
        EXPECT_EQ(k.green, c.g);
        EXPECT_EQ(k.blue, c.b);
    }
    R_AddCoronaTextured({0, 0, 0}, 5, 0, 10, 255, 255, 255, 9);
    EXPECT_EQ(corona_table[CORONA_SLOTS - 2].texture, 9);
    R_AddWhiteCorona({0, 0, 0}, 31.9f, 0, 20.5f);
    EXPECT_EQ(corona_table[CORONA_SLOTS - 3].size, 31);
    EXPECT_EQ(corona_table[CORONA_SLOTS - 3].red, 255);
    haze_textures[HAZE_TEX_FGLOW] = 0;
}

TEST_F(Coronas, FlaresOffKeepsThemQueuedForTheNextDraw)
{
    R_AddWhiteCorona({0, 0, 50}, 10, CORONA_TESTED, 20);
    r_drawflares.value = 0;
    R_DrawCoronas();
    EXPECT_EQ(Used(), 1);
    r_drawflares.value = 1;
    R_DrawCoronas();
    EXPECT_EQ(corona_drawn, 1);
    EXPECT_EQ(Used(), 0);
    R_DrawCoronas();
    EXPECT_EQ(corona_drawn, 0);  // drawn once only
}

TEST_F(Coronas, HaloOnlyOutsideItsRadiusAndWarmKindBrightensWithDistance)
{
    ModelRecord model{};
    model.glow_radius = 32;
    model.glow_colour[0] = 0.2f;
    model.glow_colour[1] = 0.3f;
    model.glow_colour[2] = 0.4f;
    RenderEntity ent{};
    ent.model = &model;
    r_view_origin = {0, 0, 0};
    struct Case {
        int kind;
        float distance;
        int drawn;
        float r, g, b;
    } cases[] = {
        {0, 10, 0, 0, 0, 0},          // the eye is inside the glow
        {0, 32, 0, 0, 0, 0},          // on its edge still counts as inside
        {0, 100, 1, 0.2f, 0.3f, 0.4f},
        {15, 1024, 1, 0.75f, 0.525f, 0.3f},
        {15, 512, 1, 0.375f, 0.2625f, 0.15f},
        {15, 20, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " at " << c.distance);
        model.effect_kind = c.kind;
        ent.origin = {c.distance, 0, 0};
        float colour[3] = {-1, -1, -1};
        ASSERT_EQ(R_EntityHaloColour(&ent, colour), c.drawn);
        if (c.drawn) {
            EXPECT_NEAR(colour[0], c.r, 1e-5);
            EXPECT_NEAR(colour[1], c.g, 1e-5);
            EXPECT_NEAR(colour[2], c.b, 1e-5);
        }
        R_DrawEntityHalo(&ent);  // no context here: nothing to draw with, nothing to crash
    }
}

}  // namespace
