// A corona drawn with a real OpenGL context (the offscreen driver's software renderer): only
// the low 8 bits of its alpha reach the additive blend. Skipped where no context can be made.
#include "fx/corona.h"

#include "foundation/cvar.h"
#include "render/gl_fog.h"
#include "render/render.h"
#include "render/vid.h"
#include "tests/render/gl_window.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

namespace {

class CoronaGL : public testing::Test {
protected:
    void SetUp() override
    {
        if (!GLTest_Open("corona", 16, 16))
            GTEST_SKIP() << "no OpenGL context here";
        gl_fogenable.value = 0;
        r_view_up = {0, 1, 0};
        r_view_right = {1, 0, 0};
    }
    void TearDown() override
    {
        if (!vid_gl_context)
            return;
        GLTest_Close();
    }
};

TEST_F(CoronaGL, AlphaWrapsToItsLowByte)
{
    struct Case {
        int alpha;
        int red_seen;
    } cases[] = {{255, 255}, {320, 64}, {256, 0}, {128, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        glViewport(0, 0, 16, 16);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        Corona k{1, {0, 0, 0}, 1, CORONA_ALWAYS, c.alpha, 255, 0, 0, 0};
        R_DrawCorona(&k);
        unsigned char px[4] = {};
        GLTest_ReadPixel(8, 8, px);
        EXPECT_NEAR(px[0], c.red_seen, 2);
        EXPECT_EQ(px[1], 0);
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));  // restored after the corona
    }
}

}  // namespace
