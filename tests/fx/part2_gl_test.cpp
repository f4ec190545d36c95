// The second particle system drawn in a whole scene with a real OpenGL context (the offscreen
// driver's software renderer): a burst of orange sparks in a kit room adds its colour to the
// picture. Skipped where no context can be made.
#include "fx/gl_part2.h"

#include "client/keys.h"
#include "foundation/rng.h"
#include "render/gl_rmain.h"
#include "render/vid.h"
#include "tests/render/gl_window.h"
#include "tests/render/scene_fixture.h"
#include "tools/kit/bytes.h"
#include "tools/kit/mapc.h"

#include <GL/gl.h>

using namespace scene_test;

namespace {

constexpr int SIDE = 64;

class Part2GL : public testing::Test {
protected:
    void SetUp() override
    {
        StartRenderer();
        memset(&cl, 0, sizeof cl);
        num_visible_entities = 0;
        client_conn.state = CONN_DISCONNECTED;
        key_dest = KEYDEST_GAME;
        if (!GLTest_Open("sparks", SIDE, SIDE))
            GTEST_SKIP() << "no OpenGL context here";
        vid_info.width = vid_info.height = SIDE;
        vid_window_width = vid_window_height = SIDE;
        // The state the video start-up gives every new context.
        GL_PrepareContext();
    }
    void TearDown() override
    {
        if (!vid_gl_context)
            return;
        GLTest_Close();
    }

    static std::vector<uint8_t> Render()
    {
        R_RenderView();
        return GLTest_ReadPixels(SIDE, SIDE);
    }
};

TEST_F(Part2GL, ASparkBurstAddsItsOrangeToTheScene)
{
    MapCompiled out;
    std::string error;
    ASSERT_TRUE(MapC_Compile(MapC_BoxRoom(29), out, &error)) << error;
    ASSERT_TRUE(Kit_WriteFile(game_base->file("yv1/maps/burst.bsp"), out.bsp));
    ModelRecord* world = Mod_FindOrLoad("maps/burst.bsp", 1);
    ASSERT_NE(world, nullptr);
    cl.worldmodel = world;
    cl.model_precache[1] = world;
    R_PrepareMap();
    r_viewdef = {};
    r_viewdef.vrect_width = r_viewdef.vrect_height = SIDE;
    r_viewdef.fov_x = r_viewdef.fov_y = 90;
    r_viewdef.origin = {0, 0, 64};
    Cvar_SetNumber("gl_fogenable", 0);

    // The clock stands still between the two pictures, so the sparks stay where they were made.
    cl.time = cl.oldtime = 20;
    // The first picture after a new map is not yet the steady one; compare two that are.
    Render();
    const std::vector<uint8_t> before = Render();
    Rng_Seed(11);
    Part2_Spawn({30, 0, 64}, 64, 300, 2, PART2_SPARK);
    ASSERT_EQ(part2_live, 64);
    const std::vector<uint8_t> after = Render();
    EXPECT_EQ(part2_live, 64);

    int redder = 0, darker = 0, bluer = 0;
    for (size_t i = 0; i < before.size(); i += 4) {
        redder += after[i] > before[i] + 8;
        darker += after[i] < before[i] || after[i + 1] < before[i + 1];
        bluer += after[i + 2] != before[i + 2];
    }
    // Additive orange discs: red rises under them, nothing darkens and blue stays as it was.
    EXPECT_GT(redder, 40);
    EXPECT_EQ(darker, 0);
    EXPECT_EQ(bluer, 0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));  // texturing is back on
    GLboolean depth_writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_TRUE(depth_writes);
}

}  // namespace
