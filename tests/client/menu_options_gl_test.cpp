// The options, class, editor, load and save screens drawn with a real OpenGL context (the
// offscreen driver's software renderer) and the content kit's pictures: each screen is read
// back from the frame and checked where a player would look (the cursor on its row, the on/off
// colours, the slider knob, the tinted fog sliders, the class picture, the editor's two box
// tints, the slot titles). Every picture a screen asks for must be in the kit, or the drawing
// stops the test. Skipped where no context can be made.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/client.h"
#include "tests/core_fixture.h"
#include "client/keys.h"
#include "client/menu.h"
#include "client/menu_class.h"
#include "client/menu_editor.h"
#include "client/menu_options.h"
#include "client/menu_saveload.h"
#include "client/menuscript.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/wad.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "render/draw.h"
#include "render/gl_screen.h"
#include "render/vid.h"
#include "server/server.h"
#include "tests/client/option_cvars.h"
#include "tests/render/gl_window.h"
#include "tests/support.h"
#include "tools/kit/bytes.h"
#include "tools/kit/content.h"
#include "tools/kit/palette.h"

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int COLUMN = (WIDTH - 320) / 2;  // menu x 0 on the screen

struct Rgb {
    long r = 0, g = 0, b = 0;
};

// One frame read back, top row first.
struct Frame {
    std::vector<uint8_t> pixels;

    const unsigned char* At(int x, int y) const { return &pixels[((HEIGHT - 1 - y) * WIDTH + x) * 4]; }
    // Channel sums over a rectangle in menu-column coordinates.
    Rgb Sum(int x0, int y0, int x1, int y1) const
    {
        Rgb sum;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const unsigned char* p = At(COLUMN + x, y);
                sum.r += p[0];
                sum.g += p[1];
                sum.b += p[2];
            }
        return sum;
    }
    // Pixels brighter than the dimmed backdrop in a rectangle (menu-column coordinates).
    int Lit(int x0, int y0, int x1, int y1) const
    {
        int count = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const unsigned char* p = At(COLUMN + x, y);
                if (p[0] + p[1] + p[2] > 90)
                    count++;
            }
        return count;
    }
};

// The defaults but for the fog colours and the crosshair, at their brightest so that their
// sliders show.
const char* const bright_cvars[][2] = {
    {"gl_fogred", "1"}, {"gl_foggreen", "1"}, {"gl_fogblue", "1"}, {"crosshair", "5"}};

class MenuScreensGL : public testing::Test {
protected:
    static TempDir* base;
    static bool have_context;

    static void SetUpTestSuite()
    {
        base = new TempDir;
        CoreSetup setup;
        setup.memory = 32 << 20;
        Core_Start(setup);
        menu_test::RegisterOptionCvars();
        client_conn.state = CONN_DISCONNECTED;
        for (const KitPakMember& file : Kit_StandardGfxFiles())
            ASSERT_TRUE(Kit_WriteFile(base->file("yv1/" + file.name), file.data));
        host_startup.basedir = base->path().c_str();
        host_startup.cachedir = nullptr;
        com_searchpaths = nullptr;
        COM_Startup();
        W_LoadWadFile("gfx.wad");
        Keys_Startup();
        Menu_Startup();
        MenuScript_Startup();
        if (!GLTest_Open("menus", WIDTH, HEIGHT))
            return;
        have_context = true;
        vid_window_width = vid_info.width = WIDTH;
        vid_window_height = vid_info.height = HEIGHT;
        VID_BuildPalette(Kit_DefaultPalette().rgb);
        // The 2-D state the video start-up leaves.
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glDisable(GL_ALPHA_TEST);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_BLEND);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        // Pictures are uploaded at their first use: only now that there is a context.
        Draw_LoadCharset();
    }
    static void TearDownTestSuite()
    {
        if (have_context)
            GLTest_Close();
    }
    void SetUp() override
    {
        if (!have_context)
            GTEST_SKIP() << "no OpenGL context here";
        menu_test::ResetOptionCvars();
        for (const auto& cvar : bright_cvars)
            Cvar_Set(cvar[0], cvar[1]);
        Cmd_RunLine("unbindall", CMDORIGIN_LOCAL);
        host_clock = 10;  // the blinking cursor in its visible phase
        host_gameclock = 10;
        scr_con_current = 0;
        key_dest = KEYDEST_MENU;
        server_state.active = 1;
        server_persistent.max_clients = 1;
        cl.intermission = 0;
    }

    // Draws the current screen the way the screen update does and reads it back.
    static Frame Draw(MenuScreen screen)
    {
        menu_screen = screen;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        GL_Enter2D();
        Menu_DrawCurrent();
        Frame frame;
        frame.pixels = GLTest_ReadPixels(WIDTH, HEIGHT);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return frame;
    }
};
TempDir* MenuScreensGL::base = nullptr;
bool MenuScreensGL::have_context = false;

// Row r of the list screens lies on y = 32 + 8r; its value at x 220, its cursor at x 200.
int RowY(int row) { return 32 + 8 * row; }

TEST_F(MenuScreensGL, OptionsListShowsItsTitleLabelsAndTheCursorOnItsRow)
{
    menu_options_cursor = 2;
    const Frame frame = Draw(MENU_OPTIONS);
    EXPECT_GT(frame.Lit(16, 4, 48, 148), 500);  // the plaque
    EXPECT_GT(frame.Lit(100, 4, 220, 28), 50);  // "OPTIONS", centred
    for (int row = 0; row < MENU_OPTIONS_ROWS; row++)
        EXPECT_GT(frame.Lit(16, RowY(row), 192, RowY(row) + 8), 10) << row;
    EXPECT_GT(frame.Lit(200, RowY(2), 208, RowY(2) + 8), 5);
    EXPECT_EQ(frame.Lit(200, RowY(0), 208, RowY(0) + 8), 0);
}

TEST_F(MenuScreensGL, OnOffMarksAreGreenWhenOnAndRedWhenOff)
{
    struct Case {
        MenuScreen screen;
        int row;
        const char* cvar;
        const char* value;
        bool on;
    } cases[] = {
        {MENU_CONTROLS, 3, "m_pitch", "-0.022", true},  // Invert Mouse
        {MENU_CONTROLS, 3, "m_pitch", "0.022", false},
        {MENU_CONTROLS, 2, "cl_forwardspeed", "200", false},  // Always Run at exactly 200
        {MENU_MISC, 0, "impaim", "1", true},
        {MENU_MISC, 0, "impaim", "0", false},
    };
    for (const Case& c : cases) {
        Cvar_Set(c.cvar, c.value);
        const Frame frame = Draw(c.screen);
        const Rgb mark = frame.Sum(220, RowY(c.row), 244, RowY(c.row) + 8);
        SCOPED_TRACE(std::string(c.cvar) + " " + c.value);
        if (c.on) {
            EXPECT_GT(mark.g, 1000);
            EXPECT_EQ(mark.r, 0);
        } else {
            EXPECT_GT(mark.r, 1000);
            EXPECT_EQ(mark.g, 0);
        }
        EXPECT_EQ(mark.b, 0);
    }
}

TEST_F(MenuScreensGL, KeysScreenNamesBothBoundKeysOrQuestionMarks)
{
    Keys_Bind('j', "+jump");
    Keys_Bind(K_MOUSE2, "+jump");
    const Frame frame = Draw(MENU_KEYS);
    const int jump = 48 + 8 * 2, forward = 48 + 8 * 3;
    EXPECT_GT(frame.Lit(16, jump, 140, jump + 8), 20);  // "jump / swim up"
    // "j or MOUSE2": the second name starts at 188 + 8 x the length of the first.
    EXPECT_GT(frame.Lit(156, jump, 164, jump + 8), 5);
    EXPECT_GT(frame.Lit(172, jump, 188, jump + 8), 5);
    EXPECT_GT(frame.Lit(196, jump, 244, jump + 8), 40);
    // Unbound: "???" and nothing after it.
    EXPECT_GT(frame.Lit(156, forward, 180, forward + 8), 10);
    EXPECT_EQ(frame.Lit(180, forward, 320, forward + 8), 0);
}

TEST_F(MenuScreensGL, SoundSliderKnobMovesFromTheLeftEndToTheRightEnd)
{
    menu_sound_cursor = 0;
    Cvar_Set("volume", "0");
    const Frame low = Draw(MENU_SOUND);
    Cvar_Set("volume", "1");
    const Frame high = Draw(MENU_SOUND);
    const int y = RowY(1);
    // The knob glyph holds more pixels than the bar under it.
    EXPECT_GT(low.Lit(220, y, 228, y + 8), low.Lit(292, y, 300, y + 8));
    EXPECT_GT(high.Lit(292, y, 300, y + 8), high.Lit(220, y, 228, y + 8));
    EXPECT_EQ(low.Lit(228, y, 292, y + 8), high.Lit(228, y, 292, y + 8));  // the bar between
}

TEST_F(MenuScreensGL, FogColourSlidersAreTintedAndTheRowsAfterThemAreNot)
{
    const Frame frame = Draw(MENU_VIDEO);
    auto slider = [&](int row) { return frame.Sum(212, RowY(row), 300, RowY(row) + 8); };
    const Rgb red = slider(14), green = slider(15), blue = slider(16), crosshair = slider(17);
    EXPECT_GT(red.r, 1000);
    EXPECT_EQ(red.g + red.b, 0);
    EXPECT_GT(green.g, 1000);
    EXPECT_EQ(green.r + green.b, 0);
    EXPECT_EQ(blue.r + blue.g, 0);
    EXPECT_GT(crosshair.r, 1000);
    EXPECT_GT(crosshair.g, 1000);
    // Labels in all 29 rows, the last one too.
    EXPECT_GT(frame.Lit(16, RowY(28), 192, RowY(28) + 8), 10);
}

TEST_F(MenuScreensGL, ClassScreenShowsThePictureOfTheClassCentred)
{
    const KitPalette& palette = Kit_DefaultPalette();
    struct Case {
        int cursor;
        int ramp;  // the kit's class plaques: ramp STEEL + class % 5
        int cursor_after;
    } cases[] = {{3, KIT_RAMP_STEEL + 3, 3}, {12, KIT_RAMP_STEEL + 1, 0}};
    for (const Case& c : cases) {
        menu_class_cursor = c.cursor;
        const Frame frame = Draw(MENU_CLASS);
        // Inside the 160 x 120 plaque at ((320 - 160) / 2, 60), away from its frame and text.
        const unsigned char* p = frame.At(COLUMN + 80 + 20, 60 + 10);
        const int index = Kit_RampColour(c.ramp, 4);
        EXPECT_NEAR(p[0], palette.rgb[index * 3], 2) << c.cursor;
        EXPECT_NEAR(p[1], palette.rgb[index * 3 + 1], 2) << c.cursor;
        EXPECT_NEAR(p[2], palette.rgb[index * 3 + 2], 2) << c.cursor;
        EXPECT_EQ(menu_class_cursor, c.cursor_after);
        EXPECT_GT(frame.Lit(16, 22, 216, 30), 30);  // ".:: Select your Class ::."
    }
}

TEST_F(MenuScreensGL, EditorBoxesOfLabelRowsAreThreeTimesAsBrightAsCommandRows)
{
    Cmd_RunLine("menu_clear", CMDORIGIN_LOCAL);
    menu_editor_row = 21;
    menu_editor_editing = 0;
    const Frame frame = Draw(MENU_EDITOR);
    // The middle of each row's box (a plain middle piece, no text over it): row 0 at y 32,
    // row 1 at y 48.
    const unsigned char* title_box = frame.At(COLUMN + 58, 34);
    const unsigned char* image_box = frame.At(COLUMN + 58, 50);
    const KitPalette& palette = Kit_DefaultPalette();
    const int index = Kit_RampColour(KIT_RAMP_UMBER, 3);
    for (int channel = 0; channel < 3; channel++) {
        EXPECT_NEAR(title_box[channel], palette.rgb[index * 3 + channel] * 0.6, 2) << channel;
        EXPECT_NEAR(image_box[channel], palette.rgb[index * 3 + channel] * 0.2, 2) << channel;
    }
    // The cursor on the last row, at x -8.
    EXPECT_GT(frame.Lit(-8, 16 * 23, 0, 16 * 23 + 8), 5);
}

TEST_F(MenuScreensGL, LoadAndSaveScreensListTheSlotTitles)
{
    Test_WriteFile(std::string(com_game_path) + "/s0.sav",
                   "5\nA_title_of_exactly_thirty-nine_letters!\n");
    Menu_OpenLoad_f();
    menu_slot_cursor = 5;
    for (MenuScreen screen : {MENU_LOAD, MENU_SAVE}) {
        const Frame frame = Draw(screen);
        SCOPED_TRACE(screen);
        EXPECT_GT(frame.Lit(60, 4, 260, 28), 50);  // the title picture
        // Slot 0 runs to 16 + 39 x 8; an unused slot ends at 16 + 19 x 8.
        EXPECT_GT(frame.Lit(176, 32, 328, 40), 20);
        EXPECT_GT(frame.Lit(16, 40, 168, 48), 20);
        EXPECT_EQ(frame.Lit(176, 40, 328, 48), 0);
        EXPECT_GT(frame.Lit(8, 32 + 8 * 5, 16, 40 + 8 * 5), 5);
        EXPECT_EQ(frame.Lit(8, 32, 16, 40), 0);
    }
    remove((std::string(com_game_path) + "/s0.sav").c_str());
}

TEST_F(MenuScreensGL, QuitBoxIsDrawnOverTheOptionsItWasAskedFrom)
{
    Menu_OpenOptions_f();
    Menu_OpenQuit_f();
    const Frame frame = Draw(MENU_QUIT);
    EXPECT_GT(frame.Lit(16, 4, 48, 148), 500);   // the options' plaque, under the box
    EXPECT_GT(frame.Lit(64, 84, 256, 116), 20);  // the question
    Menu_HandleKey('n');
    EXPECT_EQ(menu_screen, MENU_OPTIONS);
}

}  // namespace
