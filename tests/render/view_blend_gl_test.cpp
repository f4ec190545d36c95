// The screen tint and the menu's dim with a real OpenGL context: each is a mix with the
// picture under it, whatever state the drawing before it left behind (the world's two-pass
// surfaces end with blending off). Pixels are read back from the frame. One context serves
// every test (textures and lightmaps uploaded once stay valid). Skipped where no context can
// be made.
#include "render/gl_rmain.h"

#include "client/view.h"
#include "render/draw.h"
#include "render/gl_rsurf.h"
#include "render/gl_screen.h"
#include "render/vid.h"
#include "tests/render/gl_window.h"
#include "tests/render/scene_fixture.h"
#include "tools/kit/bytes.h"
#include "tools/kit/mapc.h"
#include "tools/kit/palette.h"

#include <GL/gl.h>

#include <cmath>

using namespace scene_test;

namespace {

constexpr int SIDE = 64;

struct Pixel {
    int r, g, b;
};

Pixel ReadCentre()
{
    unsigned char rgba[4] = {};
    GLTest_ReadPixel(SIDE / 2, SIDE / 2, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

// One channel mixed toward `over` by alpha.
int Mix(int under, int over, float alpha)
{
    return int(std::lround(under * (1 - alpha) + over * alpha));
}

class ViewBlendGL : public testing::Test {
protected:
    static inline bool have_context = false;
    static inline ModelRecord* room = nullptr;

    static void SetUpTestSuite()
    {
        StartRenderer();
        View_Startup();
        // The screen layer's brightness cvars, without the rest of its start-up.
        Cvar_RegisterVariable(&brightness);
        Cvar_RegisterVariable(&dbrightness);
        VID_BuildPalette(Kit_DefaultPalette().rgb);
        have_context = GLTest_Open("blend", SIDE, SIDE);
        if (!have_context)
            return;
        vid_info.width = vid_info.height = SIDE;
        vid_window_width = vid_window_height = SIDE;
        MapCompiled out;
        std::string error;
        if (!MapC_Compile(MapC_BoxRoom(29), out, &error) ||
            !Kit_WriteFile(game_base->file("yv1/maps/blendroom.bsp"), out.bsp))
            return;
        room = Mod_FindOrLoad("maps/blendroom.bsp", 1);
    }
    static void TearDownTestSuite()
    {
        if (!have_context)
            return;
        GLTest_Close();
    }

    void SetUp() override
    {
        if (!have_context)
            GTEST_SKIP() << "no OpenGL context here";
        ASSERT_NE(room, nullptr);
        memset(&cl, 0, sizeof cl);
        num_visible_entities = 0;
        client_conn.state = CONN_DISCONNECTED;
        cl.worldmodel = room;
        cl.model_precache[1] = room;
        R_PrepareMap();
        // The world through its two-pass surfaces, the path that ends with blending off.
        saved_multitexture = gl_has_multitexture;
        gl_has_multitexture = 0;
        // The state the video start-up gives a new context.
        R_SetBaseDrawState();
        r_viewdef = {};
        r_viewdef.vrect_width = r_viewdef.vrect_height = SIDE;
        r_viewdef.fov_x = r_viewdef.fov_y = 90;
        r_viewdef.origin = {0, 0, 64};
        RunLine("v_cshift 0 0 0 0");
        Cvar_SetNumber("brightness", 1);
    }
    void TearDown() override { gl_has_multitexture = saved_multitexture; }

    int saved_multitexture = 0;
};

TEST_F(ViewBlendGL, TintOverAKnownFrameIsTheSpecifiedMixWhateverTheStateBefore)
{
    R_SetupProjection();
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const Pixel under = ReadCentre();

    // What a path before it may leave: no blending, modulate, an alpha test the tint's alpha
    // fails, depth writes off.
    glDisable(GL_BLEND);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glAlphaFunc(GL_GREATER, 0.5f);
    glEnable(GL_ALPHA_TEST);
    glDepthMask(GL_FALSE);

    RunLine("v_cshift 255 0 0 100");
    View_ContentsShift(-1);
    View_MixBlend();
    ASSERT_NEAR(screen_blend[3], 100.0f / 255, 1e-4);
    R_DrawViewBlend();
    const Pixel tinted = ReadCentre();
    const float a = 100.0f / 255;  // about 39% red
    EXPECT_NEAR(tinted.r, Mix(under.r, 255, a), 2);
    EXPECT_NEAR(tinted.g, Mix(under.g, 0, a), 2);
    EXPECT_NEAR(tinted.b, Mix(under.b, 0, a), 2);

    // It hands back the base state: blending on, texturing and the depth test on.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glAlphaFunc(GL_GREATER, 0.0f);
    glClearColor(0, 0, 0, 0);
}

TEST_F(ViewBlendGL, TintOverARenderedRoomMixesWithTheWorld)
{
    R_RenderView();
    const Pixel world = ReadCentre();
    ASSERT_GT(world.r + world.g + world.b, 60) << "the room must show something to tint";
    // A second frame starts from what the first left: the world must look the same.
    R_RenderView();
    const Pixel again = ReadCentre();
    EXPECT_EQ(again.r, world.r);
    EXPECT_EQ(again.g, world.g);
    EXPECT_EQ(again.b, world.b);

    RunLine("v_cshift 255 0 0 100");
    R_RenderView();
    const Pixel tinted = ReadCentre();
    const float a = 100.0f / 255;
    EXPECT_NEAR(tinted.r, Mix(world.r, 255, a), 3);
    EXPECT_NEAR(tinted.g, Mix(world.g, 0, a), 3);
    EXPECT_NEAR(tinted.b, Mix(world.b, 0, a), 3);
}

TEST_F(ViewBlendGL, DimmedMenuKeepsTheWorldVisibleAtAQuarterOfItsBrightness)
{
    R_RenderView();
    const Pixel world = ReadCentre();
    ASSERT_GT(world.r + world.g + world.b, 60);

    GL_Enter2D();
    Draw_DimScreen();
    const Pixel dimmed = ReadCentre();
    // Black at alpha 0.75 over the world.
    EXPECT_NEAR(dimmed.r, Mix(world.r, 0, 0.75f), 2);
    EXPECT_NEAR(dimmed.g, Mix(world.g, 0, 0.75f), 2);
    EXPECT_NEAR(dimmed.b, Mix(world.b, 0, 0.75f), 2);
    EXPECT_GT(dimmed.r + dimmed.g + dimmed.b, 0) << "the world must stay visible";
}

}  // namespace
