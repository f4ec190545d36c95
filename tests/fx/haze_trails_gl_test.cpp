// A rocket's smoke trail drawn with a real OpenGL context (the offscreen driver's software
// renderer): its puffs light the pixels along the way it flew and nowhere else. Skipped where
// no context can be made.
#include "fx/haze.h"

#include "client/client.h"
#include "foundation/rng.h"
#include "render/render.h"
#include "render/vid.h"
#include "tests/render/gl_window.h"
#include "tests/render/model_fixture.h"

#include <GL/gl.h>

#include <algorithm>

namespace {

constexpr int SIDE = 64;

class TrailGL : public ModelFixture {
protected:
    const char* args[3] = {"", "-particles", "64"};

    void SetUp() override
    {
        ModelFixture::SetUp();
        Args_Init(3, args);
        if (!GLTest_Open("trail", SIDE, SIDE))
            GTEST_SKIP() << "no OpenGL context here";
        cl = ClientLevelState{};
        cl.time = 20;
        cl.oldtime = 19.9;
        HazeFx_Init();  // with the context, so the particle textures are uploaded
        Rng_Seed(1);
        r_view_origin = {0, 0, 100};
        r_view_up = {0, 1, 0};
        r_view_right = {1, 0, 0};
        r_view_forward = {0, 0, -1};
    }
    void TearDown() override
    {
        if (vid_gl_context)
            GLTest_Close();
        ModelFixture::TearDown();
    }

    // Both passes over a 32 x 32 unit square of the plane z = 0 seen from above; the red
    // channel of every pixel.
    static std::vector<int> Frame()
    {
        glViewport(0, 0, SIDE, SIDE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-16, 16, -16, 16, -200, 200);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        HazeFx_Draw(0);
        HazeFx_Draw(1);
        const std::vector<uint8_t> rgba = GLTest_ReadPixels(SIDE, SIDE);
        std::vector<int> red(SIDE * SIDE);
        for (int i = 0; i < SIDE * SIDE; i++)
            red[size_t(i)] = rgba[size_t(i) * 4];
        return red;
    }
    // The brightest red within 2 pixels of a world point of the plane.
    static int Near(const std::vector<int>& red, float x, float y)
    {
        const int px = int((x + 16) * 2), py = int((y + 16) * 2);
        int best = 0;
        for (int dy = -2; dy <= 2; dy++)
            for (int dx = -2; dx <= 2; dx++) {
                const int cx = std::clamp(px + dx, 0, SIDE - 1), cy = std::clamp(py + dy, 0, SIDE - 1);
                best = std::max(best, red[size_t(cy * SIDE + cx)]);
            }
        return best;
    }
};

TEST_F(TrailGL, RocketPuffsLightTheWayItFlew)
{
    const std::vector<int> empty = Frame();
    EXPECT_EQ(*std::max_element(empty.begin(), empty.end()), 0);

    RenderEntity rocket{};
    rocket.origin = {10, 2, 1};
    rocket.trail_point = {-10, -2, -1};
    HazeFx_RocketSmokeTrail(&rocket, 1);
    const std::vector<int> lit = Frame();

    // The origin, the midpoint and the two quarter points each carry a puff.
    for (float t : {0.25f, 0.5f, 0.75f, 1.0f}) {
        SCOPED_TRACE(t);
        EXPECT_GT(Near(lit, -10 + 20 * t, -2 + 4 * t), 40);
    }
    // Far from the way nothing changed.
    EXPECT_EQ(Near(lit, -14, 14), 0);
    EXPECT_EQ(Near(lit, 14, -14), 0);
    EXPECT_EQ(Near(lit, -14, -14), 0);
}

}  // namespace
