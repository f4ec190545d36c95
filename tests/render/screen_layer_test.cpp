// The screen layer: the view rectangle of each view size, the vertical field of view, the
// console slide, screenshot numbering, and a screenshot of a cleared buffer from a headless
// OpenGL context.
#include "client/client.h"
#include "client/keys.h"
#include "foundation/common.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/zone.h"
#include "platform/window.h"
#include "render/gl_screen.h"
#include "render/vid.h"
#include "tests/support.h"

#include <GL/gl.h>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// These tests drive the screen layer through its globals: each one sets cvars, client state or
// files, calls an SCR_ function and reads back the rectangle, the console height or the file it
// wrote. SetUp gives every test its own game directory and search path, while the memory block and
// the cvars are made once per process. Cvar values and most client state therefore carry over from
// one test to the next. The last test also needs an OpenGL context and is skipped where none can
// be made.
class ScreenLayer : public ::testing::Test {
protected:
    TempDir base;
    // The memory block and the cvars live for the whole process: the cvar registry keeps them.
    static inline std::vector<uint8_t> memory;
    // A deque leaves its existing strings in place when it grows, so a c_str() pointer handed to
    // host_startup.basedir stays valid after later tests append their own paths.
    static inline std::deque<std::string> arg_storage;
    static inline std::vector<const char*> argv;

    void SetUp() override
    {
        // An empty vector marks the first test of the process. Memory_Init is given the address of
        // this buffer, so the vector must not be resized again afterwards.
        if (memory.empty()) {
            memory.resize(8 << 20);
            Memory_Init(memory.data(), int64_t(memory.size()));
            Cvar_RegisterVariable(&scr_fov);
            Cvar_RegisterVariable(&scr_viewsize);
            Cvar_RegisterVariable(&scr_conspeed);
        }
        Test_WriteFile(base.file("yv1/readme.txt"), "base game\n");
        // The count is 1 and the only entry is empty, so no command-line option takes part in the
        // search path setup.
        argv.assign(1, "");
        Args_Init(int(argv.size()), argv.data());
        host_startup.basedir = arg_storage.emplace_back(base.path()).c_str();
        host_startup.cachedir = nullptr;
        // Dropping the old list first keeps the previous test's directory out of the search;
        // basedir must already be set when COM_SetupSearchPath runs.
        com_searchpaths = nullptr;
        COM_SetupSearchPath();
        cl.intermission = 0;
    }

    // Builds the path a numbered screenshot gets: number 7 with "tga" gives shots/brasmund_007.tga
    // under the game path. The dot is part of the format, so the extension is passed without one.
    std::string Shot(int number, const char* extension)
    {
        char name[32];
        snprintf(name, sizeof name, "brasmund_%03d.", number);
        return std::string(com_game_path) + "/shots/" + name + extension;
    }
};

struct ViewCase {
    const char* viewsize;
    int intermission;
    // The call writes the clamped size back to the cvar, so this is what the cvar must read
    // afterwards.
    const char* viewsize_after;
    int x, y, width, height, statusbar_lines;
};

TEST_F(ScreenLayer, ViewRectangleOfEachViewSize)
{
    // Size 50 halves 640 x 480 to 320 x 240 and centres it: (640 - 320) / 2 = 160 and (480 - 240)
    // / 2 = 120. Size 10 is raised to 30, giving 192 x 144 at 224, 168. At 100 the view still has
    // all 480 rows although 48 status bar lines are reported. Intermission takes the full screen
    // but leaves the cvar at 50.
    const ViewCase cases[] = {
        {"100", 0, "100", 0, 0, 640, 480, 48},
        {"130", 0, "120", 0, 0, 640, 480, 0},
        {"120", 0, "120", 0, 0, 640, 480, 0},
        {"110", 0, "110", 0, 0, 640, 480, 24},
        {"50", 0, "50", 160, 120, 320, 240, 48},
        {"10", 0, "30", 224, 168, 192, 144, 48},
        {"50", 1, "50", 0, 0, 640, 480, 0},
    };
    for (const ViewCase& c : cases) {
        Cvar_Set("viewsize", c.viewsize);
        cl.intermission = c.intermission;
        SCR_ComputeViewRect(640, 480);
        const std::string label = std::string("viewsize ") + c.viewsize + " intermission " + std::to_string(c.intermission);
        EXPECT_STREQ(Cvar_GetString("viewsize"), c.viewsize_after) << label;
        EXPECT_EQ(scr_vrect.x, c.x) << label;
        EXPECT_EQ(scr_vrect.y, c.y) << label;
        EXPECT_EQ(scr_vrect.width, c.width) << label;
        EXPECT_EQ(scr_vrect.height, c.height) << label;
        EXPECT_EQ(scr_statusbar_lines, c.statusbar_lines) << label;
    }
}

TEST_F(ScreenLayer, FieldOfViewIsClampedAndFollowsTheAspect)
{
    Cvar_Set("fov", "90");
    SCR_ComputeViewRect(640, 480);
    // The vertical angle follows from the horizontal one: 2 * atan(tan(45) * 480 / 640) = 2 *
    // atan(0.75) = 73.74 degrees.
    EXPECT_NEAR(scr_vrect.fov_y, 73.74, 0.01);
    Cvar_Set("fov", "200");
    SCR_ComputeViewRect(640, 480);
    EXPECT_STREQ(Cvar_GetString("fov"), "170");
    Cvar_Set("fov", "2");
    SCR_ComputeViewRect(640, 480);
    EXPECT_STREQ(Cvar_GetString("fov"), "10");
    // With equal width and height the two angles coincide.
    EXPECT_NEAR(SCR_FovForAspect(90, 480, 480), 90.0, 0.001);
}

TEST_F(ScreenLayer, ConsoleSlidesByAFixedStepPerFrame)
{
    // The slide needs cl.worldmodel to be non-null; the bytes it points at are no real model, so
    // nothing here may read through it.
    static ModelRecord* const some_world = reinterpret_cast<ModelRecord*>(&memory[0]);
    cl.worldmodel = some_world;
    client_conn.signon = 4;
    key_dest = KEYDEST_CONSOLE;
    Cvar_Set("scr_conspeed", "100");
    scr_con_current = 0;
    // Each call moves the console 100 lines towards half of the 480 lines: 100, 200, then 300 is
    // held at 240, where it stays.
    const float expected[] = {100, 200, 240, 240};
    for (float height : expected) {
        SCR_SetConsoleHeight(480);
        EXPECT_EQ(scr_con_current, height);
        EXPECT_EQ(console_fullscreen, 0);
    }
    key_dest = KEYDEST_GAME;
    SCR_SetConsoleHeight(480);
    // Closing uses the same step: 240 - 100 = 140.
    EXPECT_EQ(scr_con_current, 140);
    // Without a world the console covers the screen at once.
    cl.worldmodel = nullptr;
    SCR_SetConsoleHeight(480);
    EXPECT_EQ(scr_con_current, 480);
    EXPECT_EQ(console_fullscreen, 1);
    // The client state is global, so it is put back for the tests that follow.
    key_dest = KEYDEST_GAME;
    client_conn.signon = 0;
}

TEST_F(ScreenLayer, ShotNumbersSkipTakenNamesAndStopAfter999)
{
    char name[32];
    FILE* file = SCR_CreateShotFile("tga", name, sizeof name);
    ASSERT_NE(file, nullptr);
    fclose(file);
    EXPECT_STREQ(name, "brasmund_000.tga");
    // A name taken in another case is taken too.
    Test_WriteFile(std::string(com_game_path) + "/shots/BRASMUND_001.TGA", "x");
    // Number 000 is taken by the file the first call created and 001 by the upper-case name, so
    // 002 is the first free one.
    file = SCR_CreateShotFile("tga", name, sizeof name);
    ASSERT_NE(file, nullptr);
    fclose(file);
    EXPECT_STREQ(name, "brasmund_002.tga");

    // Fills 000 to 998, which leaves exactly one number free. Once that is used the call returns
    // null, and the loop at the end checks that no existing file was overwritten.
    for (int i = 0; i < 999; i++)
        Test_WriteFile(Shot(i, "png"), "taken");
    file = SCR_CreateShotFile("png", name, sizeof name);
    ASSERT_NE(file, nullptr);
    fclose(file);
    EXPECT_STREQ(name, "brasmund_999.png");
    EXPECT_EQ(Test_ReadFile(Shot(998, "png")), "taken");
    EXPECT_EQ(SCR_CreateShotFile("png", name, sizeof name), nullptr);
    for (int i = 0; i < 999; i++)
        ASSERT_EQ(Test_ReadFile(Shot(i, "png")), "taken") << i;
}

TEST_F(ScreenLayer, ScreenshotOfAClearedBufferHasTheViewportSizeAndHeader)
{
    // The steps run in order and stop at the first failure, since a context needs an open window.
    if (!Plat_WindowInit() || !Plat_WindowOpen("test", 64, 48, false, false) || !Plat_GLCreateContext() ||
        !Plat_GLMakeCurrent(true))
        GTEST_SKIP() << "no headless OpenGL context here: " << Plat_WindowError();
    vid_window_width = 64;
    vid_window_height = 48;
    glViewport(0, 0, 64, 48);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);  // red
    glClear(GL_COLOR_BUFFER_BIT);
    // glClear obeys the scissor box, so the second clear recolours only row 0, which OpenGL counts
    // from the bottom.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 64, 1);  // the bottom row blue
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glFinish();

    SCR_ScreenShot_f();
    const std::string tga = Test_ReadFile(Shot(0, "tga"));
    ASSERT_EQ(tga.size(), 18u + 64 * 48 * 3);
    // Type 2 is uncompressed true colour. Width and height are 16-bit with the low byte first (64,
    // 0 and 48, 0), followed by 24 bits per pixel.
    const uint8_t expected_header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 48, 0, 24, 0};
    EXPECT_EQ(memcmp(tga.data(), expected_header, 18), 0);
    // Blue, green, red per pixel, bottom row first.
    EXPECT_EQ(uint8_t(tga[18]), 255);
    EXPECT_EQ(uint8_t(tga[20]), 0);
    // The top row is the last of 48, so it starts after 47 rows: 18 + 64 * 47 * 3 = 9042.
    const size_t top = 18 + 64 * 47 * 3;
    EXPECT_EQ(uint8_t(tga[top]), 0);
    EXPECT_EQ(uint8_t(tga[top + 2]), 255);

    SCR_ScreenShotPNG_f();
    // The number is 000 again, because the TGA just written does not take the number for PNG
    // files.
    const std::string png = Test_ReadFile(Shot(0, "png"));
    // The 8-byte signature and the 25-byte header chunk make 33 bytes, so the offsets read below
    // exist. Width and height are big-endian, which puts a value under 256 in the last of its four
    // bytes, 19 and 23.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The header chunk: width 64 and height 48, 8 bits, RGB.
    EXPECT_EQ(uint8_t(png[19]), 64);
    EXPECT_EQ(uint8_t(png[23]), 48);
    EXPECT_EQ(uint8_t(png[24]), 8);
    EXPECT_EQ(uint8_t(png[25]), 2);
    Plat_WindowShutdown();
}

}  // namespace
