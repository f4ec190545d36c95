// With a real OpenGL context (the offscreen driver's software renderer), the scripted menu's
// text and picture drawing hand the state back as the rest of the 2-D layer expects it:
// opaque white and the replace texture mode, without a GL error. Skipped where no context can
// be made.
#include "client/menuscript.h"
#include "tests/core_fixture.h"

#include "client/client.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "render/draw.h"
#include "render/vid.h"
#include "tests/render/gl_window.h"
#include "tests/support.h"
#include "tools/kit/image.h"
#include "tools/kit/bytes.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>

namespace {

class MenuScriptGL : public CoreTest {
protected:
    TempDir base;

    CoreSetup CoreOptions() override
    {
        CoreSetup setup;
        setup.memory = 8 << 20;
        return setup;
    }
    void SetUp() override
    {
        CoreTest::SetUp();
        client_conn.state = CONN_DISCONNECTED;
        ASSERT_TRUE(Kit_WriteFile(base.file("yv1/gfx/back.lmp"), Kit_MakeLmp(Kit_SolidPicture(16, 8, 4))));
        host_startup.basedir = base.path().c_str();
        host_startup.cachedir = nullptr;
        com_searchpaths = nullptr;
        COM_SetupSearchPath();
        if (!GLTest_Open("menuscript", 64, 64))
            GTEST_SKIP() << "no OpenGL context here";
    }
    void TearDown() override
    {
        GLTest_Close();
        CoreTest::TearDown();
    }
};

void ExpectWhiteAndReplace()
{
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 1);
    EXPECT_FLOAT_EQ(colour[1], 1);
    EXPECT_FLOAT_EQ(colour[2], 1);
    EXPECT_FLOAT_EQ(colour[3], 1);
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_REPLACE);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MenuScriptGL, DrawingHandsBackOpaqueWhiteAndReplace)
{
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    MenuScript_DrawText(10.7f, 20.2f, "Menu", 100, 8.9f, 0.4f, 1, 0.4f);
    ExpectWhiteAndReplace();
    MenuScript_DrawPicture(0, 0, "gfx/back.lmp", 320, 205, 1, 1, 1, 0.9f);
    ExpectWhiteAndReplace();
}

}  // namespace
