// The mouse on a display that never moves the pointer (the headless driver ignores every
// warp): the cursor the engine reads is where it put it, so the default cursor path turns
// nothing by itself, frame after frame, instead of pitching the view up and spinning it.
// The real platform devices are used, over SDL's offscreen video driver.
#include "client/input.h"

#include <gtest/gtest.h>

#include "client/cl_input.h"
#include "client/keys.h"
#include "platform/mouse.h"
#include "platform/window.h"
#include "render/vid.h"
#include "tests/client/client_fixture.h"

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;

class MouseWithoutWarp : public testing::Test {
protected:
    void SetUp() override
    {
        client_test::StartClient();
        static bool started = false;
        if (!started) {
            started = true;
            for (ConsoleVar* var : {&sensitivity, &m_pitch, &m_yaw, &m_forward, &m_side, &lookstrafe, &lookspring,
                                    &in_mlook, &mousehud, &cl_movespeedkey, &cl_forwardspeed, &cl_sidespeed,
                                    &cl_yawspeed, &cl_pitchspeed})
                if (!Cvar_Lookup(var->name))
                    Cvar_RegisterVariable(var);
            Input_Startup();
        }
        if (!Plat_WindowInit() || !Plat_WindowOpen("mouse", WIDTH, HEIGHT, false, false))
            GTEST_SKIP() << "no video here";
        Plat_WindowShow();
        Plat_WindowMove(0, 0);
        input_devices = input_platform_devices;
        Cvar_Set("sensitivity", "3");
        Cvar_Set("m_pitch", "0.022");
        Cvar_Set("m_yaw", "0.022");
        Cvar_Set("in_mlook", "1");
        Cvar_Set("m_filter", "0");
        Cvar_Set("mousehud", "0");
        key_dest = KEYDEST_GAME;
        vid_app_active = 1;
        vid_app_minimized = 0;
        // A window whose centre lies away from wherever the pointer may be.
        vid_window_centre_x = 200;
        vid_window_centre_y = 150;
        input_mouse_initialised = 1;
        input_dinput = 0;
        input_mouse_accum_x = input_mouse_accum_y = 0;
        input_mouse_old_x = input_mouse_old_y = 0;
    }
    void TearDown() override
    {
        Input_ReleaseMouse();
        Plat_WindowClose();
        Plat_WindowShutdown();
    }
};

TEST_F(MouseWithoutWarp, TheCursorIsWhereTheEngineLastPutIt)
{
    Plat_MouseCapture(true);
    Plat_MouseSetCursorPos(123, 45);
    int x = -1, y = -1;
    ASSERT_TRUE(Plat_MouseCursorPos(&x, &y));
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 45);
    Plat_MouseSetCursorPos(200, 150);
    ASSERT_TRUE(Plat_MouseCursorPos(&x, &y));
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 150);
    Plat_MouseCapture(false);
    // Released, the same holds for the real pointer the headless driver never moves.
    Plat_MouseSetCursorPos(17, 19);
    ASSERT_TRUE(Plat_MouseCursorPos(&x, &y));
    EXPECT_EQ(x, 17);
    EXPECT_EQ(y, 19);
}

TEST_F(MouseWithoutWarp, AGrabbedMouseThatNobodyMovesTurnsNothing)
{
    Input_GrabMouse();
    ASSERT_TRUE(input_mouse_grabbed);
    cl.viewangles = {0, 0, 0};
    for (int frame = 0; frame < 30; frame++) {
        Input_GatherMouseMotion();
        MoveCommand cmd{};
        Input_ApplyMouse(&cmd);
        EXPECT_EQ(cmd.forwardmove, 0) << frame;
        EXPECT_EQ(cmd.sidemove, 0) << frame;
    }
    EXPECT_EQ(cl.viewangles[PITCH], 0) << "the view must not pitch up by itself";
    EXPECT_EQ(cl.viewangles[YAW], 0) << "the view must not spin by itself";
    EXPECT_EQ(mouse_cursor_pos.x, 200);
    EXPECT_EQ(mouse_cursor_pos.y, 150);
}

}  // namespace
