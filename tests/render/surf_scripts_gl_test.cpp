// Scripted world surfaces: a wall whose texture has a texture script is drawn through the
// script's stages (read back from a real context): the map texture replaces the wall's own and
// scrolls with the clock, a blended second stage is laid over the first, and with environment
// maps on the wall still keeps its depth. Without a context:
// a stage's vertex (turbulence with a zero divisor, scroll, vertex waves) and a brush entity
// running its model effect and halo.
#include "render/gl_rscript.h"

#include <cmath>

#include "foundation/host.h"
#include "fx/corona.h"
#include "tests/render/surface_gl_fixture.h"
#include "tools/kit/image.h"

using namespace surface_test;

namespace {

// A 64 x 64 image whose left half is black and right half white.
KitImage HalfAndHalf()
{
    KitImage image = Kit_SolidImage(64, 64, 0, 0, 0);
    for (int y = 0; y < 64; y++)
        for (int x = 32; x < 64; x++)
            for (int c = 0; c < 3; c++)
                image.rgba[(size_t(y) * 64 + size_t(x)) * 4 + size_t(c)] = 255;
    return image;
}

// The box room with every face showing one texture.
MapDescription RoomOf(const char* texture)
{
    MapDescription room = MapC_BoxRoom(29);
    for (MapBox& box : room.boxes)
        box.texture = texture;
    room.outside_texture = texture;
    return room;
}

// A row of the far wall (x 128), seen from the room's middle looking along +x.
constexpr int WALL_ROW = 40;

class ScriptedSurfaces : public SurfaceGL {
protected:
    void SetUp() override
    {
        SurfaceGL::SetUp();
        if (IsSkipped())
            return;
        RScript_ClearAll();
        ASSERT_TRUE(Kit_WriteFile(scene_test::game_base->file("yv1/textures/halves.tga"), Kit_MakeTga(HalfAndHalf())));
        ASSERT_TRUE(Kit_WriteFile(scene_test::game_base->file("yv1/textures/red.tga"),
                                  Kit_MakeTga(Kit_SolidImage(8, 8, 255, 0, 0))));
    }
    void TearDown() override
    {
        RScript_ClearAll();
        host_clock = 0;
        SurfaceGL::TearDown();
    }
};

TEST_F(ScriptedSurfaces, ScrollingStageMovesTheMapTextureWithTheClock)
{
    const char* script = "halfwall { map textures/halves scroll 0.25 0 }";
    RScript_ParseTextureScripts(script, int(strlen(script)));
    LoadWorld(RoomOf("halfwall"), "scrollroom");
    LookFrom({0, 0, 64}, 0);

    host_clock = 0;
    const Pixels start = RenderPixels();
    host_clock = 2;  // half a texture on
    const Pixels half = RenderPixels();
    host_clock = 4;  // a whole texture on: back where it started
    const Pixels whole = RenderPixels();

    int darkest = 765, brightest = 0, swapped = 0, kept = 0;
    for (int x = 0; x < SIDE; x++) {
        const int b0 = Brightness(start, x, WALL_ROW);
        darkest = std::min(darkest, b0);
        brightest = std::max(brightest, b0);
        swapped += std::abs(b0 - Brightness(half, x, WALL_ROW)) > 90;
        kept += std::abs(b0 - Brightness(whole, x, WALL_ROW)) < 30;
    }
    // The black and white halves show, not the wall's own texture.
    EXPECT_LT(darkest, 60);
    EXPECT_GT(brightest, 300);
    // Half a texture later black and white have changed places; a whole one later they are back.
    EXPECT_GE(swapped, 44) << "of " << SIDE;
    EXPECT_GE(kept, 58) << "of " << SIDE;
}

TEST_F(ScriptedSurfaces, BlendedSecondStageIsLaidOverTheFirstAtItsAlpha)
{
    const char* script =
        "glasswall { map textures/halves stage redglass }"
        " redglass { map textures/red set blendfunc 1 set alpha 0.5 }"
        " plainwall { map textures/halves }";
    RScript_ParseTextureScripts(script, int(strlen(script)));
    LoadWorld(RoomOf("plainwall"), "plainroom");
    LookFrom({0, 0, 64}, 0);
    const Pixels plain = RenderPixels();
    LoadWorld(RoomOf("glasswall"), "glassroom");
    const Pixels glass = RenderPixels();

    int redder = 0, bright_pixels = 0, greens_halved = 0;
    for (int x = 0; x < SIDE; x++) {
        const uint8_t* p = At(plain, x, WALL_ROW);
        const uint8_t* g = At(glass, x, WALL_ROW);
        // Half the red light of the lit wall is added everywhere...
        redder += g[0] > p[0] / 2 + 40 || g[0] >= 250;
        // ...and half of the white halves' green is taken away.
        if (p[1] > 120) {
            bright_pixels++;
            greens_halved += std::abs(g[1] - p[1] / 2) < 20;
        }
    }
    EXPECT_GE(redder, 58);
    EXPECT_GT(bright_pixels, 16);
    EXPECT_GE(greens_halved, bright_pixels - 4);
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[3], 1.0f) << "a blended stage hands back white";
}

TEST_F(ScriptedSurfaces, WithEnvironmentMapsTheScriptedWallStillHidesWhatIsBehindIt)
{
    const char* script = "envwall { map textures/halves stage envglass }"
                         " envglass { map textures/red set blendfunc 1 set alpha 0.5 }";
    RScript_ParseTextureScripts(script, int(strlen(script)));
    LoadWorld(RoomOf("envwall"), "envroom");
    LookFrom({0, 0, 64}, 0);
    Cvar_Set("gl_envmap", "1");
    RenderPixels();
    Cvar_Set("gl_envmap", "0");
    float depth = 1;
    glReadPixels(SIDE / 2, WALL_ROW, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_LT(depth, 0.999f) << "the wall's depth is in the buffer";
    GLboolean writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    EXPECT_TRUE(writes);
}

TEST(ScriptStage, VertexMovesByTurbulenceScrollAndWave)
{
    TextureScript stage = {};
    const float vert[7] = {10, 20, 30, 0.5f, 0.25f, 0, 0};
    const double time = 1.5;
    struct Case {
        const char* name;
        int turb, scroll, turbvert;
        float turb_b;
    } cases[] = {
        {"still", 0, 0, 0, 0},
        {"turbulent", 1, 0, 0, 4},
        {"zero divisor counts as 1", 1, 0, 0, 0},
        {"scrolled", 0, 1, 0, 0},
        {"waved", 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        stage.flag_turb = c.turb, stage.flag_scroll = c.scroll, stage.flag_turbvert = c.turbvert;
        stage.turb_a = 20, stage.turb_b = c.turb_b;
        stage.scroll_s = 0.5f, stage.scroll_t = -3.25f;
        stage.turbvert_value = 2;
        float xyz[3], st[2];
        R_ScriptStageVertex(&stage, vert, time, xyz, st);
        const double b = c.turb_b == 0 ? 1 : c.turb_b;
        double s = 0.5, t = 0.25;
        if (c.turb) {
            s = 0.5 + std::sin((0.05 + time) * 1.0) * std::sin(0.025 + time) / b;
            t = 0.25 + std::sin((0.025 + time) * 1.0) * std::sin(0.05 + time) / b;
        }
        if (c.scroll) {
            s += 0.75;  // 0.5 x 1.5, whole textures dropped
            t += -0.875;  // -3.25 x 1.5 = -4.875
        }
        EXPECT_TRUE(std::isfinite(st[0]) && std::isfinite(st[1])) << c.name;
        EXPECT_NEAR(st[0], s, 1e-5) << c.name;
        EXPECT_NEAR(st[1], t, 1e-5) << c.name;
        const double x = c.turbvert ? 10 + std::sin(2 + time) * std::sin(3 + time) * 2 : 10;
        const double y = c.turbvert ? 20 + std::sin(1 + time) * std::sin(3 + time) * 2 : 20;
        EXPECT_NEAR(xyz[0], x, 1e-4) << c.name;
        EXPECT_NEAR(xyz[1], y, 1e-4) << c.name;
        EXPECT_EQ(xyz[2], 30) << c.name;
    }
}

// A brush entity's model effect runs before it is drawn, also when the effect number hides it;
// its halo and its surfaces only when it is shown.
TEST(BrushEntity, RunsItsModelEffectThenHaloUnlessHidden)
{
    scene_test::StartRenderer();
    memset(&cl, 0, sizeof cl);
    num_visible_entities = 0;
    MapCompiled out;
    std::string error;
    ASSERT_TRUE(MapC_Compile(MapC_DoorRooms(29), out, &error)) << error;
    ASSERT_TRUE(Kit_WriteFile(scene_test::game_base->file("yv1/maps/doorfx.bsp"), out.bsp));
    ModelRecord* world = Mod_FindOrLoad("maps/doorfx.bsp", 1);
    ModelRecord* door = Mod_FindOrLoad("*1", 1);
    ASSERT_NE(door, nullptr);
    cl.worldmodel = world;
    cl.model_precache[1] = world;
    cl.model_precache[2] = door;
    R_PrepareMap();
    r_viewdef = {};
    r_viewdef.vrect_width = r_viewdef.vrect_height = 64;
    r_viewdef.fov_x = r_viewdef.fov_y = 90;
    r_viewdef.origin = {-136, 0, 64};
    R_RenderView();  // the view, frustum and frame the entity is drawn in

    door->effect_kind = 34;  // a dynamic light at the entity
    door->halo_size = 40;
    const struct {
        int effectnum;
        bool shown;
    } cases[] = {{0, true}, {54, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effectnum);
        RenderEntity& ent = client_entities[9];
        memset(&ent, 0, sizeof ent);
        ent.model = door;
        ent.origin = {0, 4, 0};
        ent.alpha = ent.scale = 1;
        ent.effectnum = c.effectnum;
        memset(dynamic_lights, 0, sizeof(DynamicLight) * MAX_DLIGHTS);
        R_ClearCoronas();
        const int polys = r_world_polys;

        R_DrawBrushEntity(&ent);

        int lights = 0, halos = 0;
        for (int i = 0; i < MAX_DLIGHTS; i++)
            lights += dynamic_lights[i].radius == 350 && dynamic_lights[i].origin.y == 4;
        for (int i = 0; i < CORONA_SLOTS; i++)
            halos += corona_table[i].used && corona_table[i].size == 40 && corona_table[i].origin.y == 4;
        EXPECT_EQ(lights, 1);
        EXPECT_EQ(halos, c.shown ? 1 : 0);
        EXPECT_EQ(r_world_polys > polys, c.shown);
    }
    door->effect_kind = 0;
    door->halo_size = 0;
}

}  // namespace
