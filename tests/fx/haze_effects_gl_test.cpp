// An explosion drawn in a real frame (the offscreen driver's software renderer): a kit room
// seen from inside, once as it is and once with a smoke blast's particles in front of the eye;
// the particles must change the picture. The room is lit to white here, so the blast is one
// whose smoke is drawn dark and blended normally (additive sparks cannot brighten white).
// Skipped where no context can be made.
#include "fx/haze.h"

#include "render/gl_rmain.h"
#include "render/gl_screen.h"
#include "render/vid.h"
#include "tests/render/gl_window.h"
#include "tests/render/scene_fixture.h"
#include "tools/kit/bytes.h"
#include "tools/kit/mapc.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace scene_test;

namespace {

constexpr int SIDE = 64;

class HazeEffectsGL : public testing::Test {
protected:
    void SetUp() override
    {
        // The context comes first, so the particle textures the renderer's start-up makes
        // are uploaded.
        if (!GLTest_Open("haze", SIDE, SIDE))
            GTEST_SKIP() << "no OpenGL context here";
        vid_info.width = vid_info.height = SIDE;
        vid_window_width = vid_window_height = SIDE;
        StartRenderer();
        // The state the video start-up gives every new context.
        GL_PrepareContext();
        memset(&cl, 0, sizeof cl);
        num_visible_entities = 0;
        client_conn.state = CONN_DISCONNECTED;
        // No screen start-up registered it: the view's brightness pass stays out of the way.
        brightness.value = 1;
    }
    void TearDown() override
    {
        if (!vid_gl_context)
            return;
        GLTest_Close();
    }

    // One scene a hundredth of a second after the last, read back.
    std::vector<uint8_t> Frame()
    {
        cl.oldtime = cl.time;
        cl.time += 0.01;
        R_RenderView();
        return GLTest_ReadPixels(SIDE, SIDE);
    }
};

TEST_F(HazeEffectsGL, ExplosionParticlesChangeTheFrame)
{
    MapCompiled out;
    std::string error;
    ASSERT_TRUE(MapC_Compile(MapC_BoxRoom(29), out, &error)) << error;
    ASSERT_TRUE(Kit_WriteFile(game_base->file("yv1/maps/blast.bsp"), out.bsp));
    ModelRecord* world = Mod_FindOrLoad("maps/blast.bsp", 1);
    ASSERT_NE(world, nullptr);
    cl.worldmodel = world;
    cl.model_precache[1] = world;
    cl.time = 5;
    R_PrepareMap();
    r_viewdef = {};
    r_viewdef.vrect_width = r_viewdef.vrect_height = SIDE;
    r_viewdef.fov_x = r_viewdef.fov_y = 90;
    r_viewdef.origin = {-100, 0, 64};

    const std::vector<uint8_t> plain = Frame();
    EXPECT_EQ(haze_active, nullptr);
    const std::vector<uint8_t> again = Frame();
    ASSERT_EQ(plain, again);  // the room alone draws the same every time

    const Vector3 blast = {0, 0, 64};
    HazeFx_SpawnDarkExplosion(blast);
    const std::vector<uint8_t> smoky = Frame();
    int changed = 0;
    for (size_t i = 0; i < smoky.size(); i += 4) {
        const int d = std::abs(smoky[i] - plain[i]) + std::abs(smoky[i + 1] - plain[i + 1]) + std::abs(smoky[i + 2] - plain[i + 2]);
        changed += d > 24 ? 1 : 0;
    }
    EXPECT_GT(changed, 20) << "pixels changed: " << changed;
    // Without the particle pass the same scene is the plain room again.
    Cvar_SetNumber("gl_particles", 0);
    EXPECT_EQ(Frame(), plain);
    Cvar_SetNumber("gl_particles", 1);
}

}  // namespace
