// Mouse and joystick: motion through the filter and sensitivity into turning and moving, the
// cursor and relative-device paths, the mouse HUD, button and hat keys, the joystick's axis
// map, dead zones and pitch clamp, and the start-up messages. Fake devices stand in for the
// platform's, so no real mouse or joystick is touched.
#include "client/input.h"
#include "tests/core_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "client/cl_input.h"
#include "tests/client/client_fixture.h"
#include "client/keys.h"
#include "foundation/common.h"
#include "foundation/host.h"
#include "render/vid.h"

namespace {

// The fake devices' state.
int cursor_x, cursor_y;
// The positions the code under test asked for, oldest first. An empty list means the cursor was
// not put back.
std::vector<std::pair<int, int>> cursor_moves;
// Read from the front, one entry per call. The result travels with the event so that a lost device
// can be placed anywhere in the sequence.
std::deque<std::pair<int, PlatMouseEvent>> device_events;  // result, event
// Counts requests to take the device; giving it up is not counted.
int acquires;
std::vector<std::pair<int, int>> keys;
std::vector<std::string> pictures;
int joy_devices;
// The index is the device number. Devices past the end answer JOYERR_PARMS.
std::vector<int> joy_results;  // per device: the position read's result
int joy_caps_result;
PlatJoyCaps joy_caps;
PlatJoyInfo joy_state;
// The flags of the last read that succeeded, which show the axes the code asked for.
uint32_t joy_last_flags;

bool FakeCursorPos(int* x, int* y)
{
    *x = cursor_x;
    *y = cursor_y;
    return true;
}
// Moves the fake cursor as well as recording the call. Without that, the next read would find the
// old position again and count the same motion twice.
void FakeSetCursorPos(int x, int y)
{
    cursor_moves.push_back({x, y});
    cursor_x = x;
    cursor_y = y;
}
void FakeBool(bool) {}
// Fills in values but reports failure, as on a platform that can't give its mouse parameters.
bool FakeGetParams(int params[3])
{
    params[0] = params[1] = 0;
    params[2] = 1;
    return false;
}
bool FakeSetParams(const int*) { return false; }
bool FakeDeviceOpen() { return true; }
void FakeDeviceAcquire(bool acquire) { acquires += acquire ? 1 : 0; }
// Takes one event off the queue per call, a loss included, and reports MOUSE_READ_NONE when the
// queue is empty so that the reading loop ends.
int FakeDeviceRead(PlatMouseEvent* event)
{
    if (device_events.empty())
        return MOUSE_READ_NONE;
    const auto [result, next] = device_events.front();
    device_events.pop_front();
    *event = next;
    return result;
}
void FakeDeviceClose() {}
int FakeJoyNumDevs() { return joy_devices; }
int FakeJoyGetPos(int joy, PlatJoyInfo* info)
{
    if (joy < 0 || joy >= int(joy_results.size()) || joy_results[size_t(joy)] != JOYERR_NOERROR)
        return joy < int(joy_results.size()) ? joy_results[size_t(joy)] : JOYERR_PARMS;
    joy_last_flags = info->flags;
    // Copies just the axes that were asked for. One that is missing from the flags keeps its old
    // value, so a wrong axis map shows up as missing motion.
    for (int axis = 0; axis < JOY_AXIS_COUNT; axis++)
        if (info->flags & (JOY_RETURNX << axis))
            info->pos[axis] = joy_state.pos[axis];
    info->buttons = joy_state.buttons;
    info->pov = joy_state.pov;
    return JOYERR_NOERROR;
}
// The capabilities are filled in even when the result is an error, so the caller has to check the
// result instead of the contents.
int FakeJoyGetCaps(int, PlatJoyCaps* caps)
{
    *caps = joy_caps;
    return joy_caps_result;
}
void FakeKey(int key, int down) { keys.push_back({key, down}); }
// Turns the call into one line of text. %g drops trailing zeros, so 440.0 is compared as "440".
void FakePicture(float x, float y, float anchor, float alpha, const char* path)
{
    char text[128];
    snprintf(text, sizeof text, "%s at %g,%g anchor %g alpha %g", path, x, y, anchor, alpha);
    pictures.push_back(text);
}

// The entries are matched by position, so their order has to follow the fields of InputDevices.
// FakeBool stands in for three calls whose argument no test looks at.
constexpr InputDevices fake_devices = {
    FakeCursorPos, FakeSetCursorPos, FakeBool, FakeBool, FakeBool, FakeGetParams,
    FakeSetParams, FakeDeviceOpen, FakeDeviceAcquire, FakeDeviceRead, FakeDeviceClose,
    FakeJoyNumDevs, FakeJoyGetPos, FakeJoyGetCaps, FakeKey, FakePicture,
};

// Every console row, trimmed, joined by '|'.
constexpr int CENTRE_X = 400, CENTRE_Y = 300;

// The tests call the input functions directly and set the module's global state by hand, so SetUp
// puts all of it back to a known start: one working joystick, a grabbed mouse on the cursor path,
// a centred cursor and plain settings.
class InputDevicesTest : public testing::Test {
protected:
    void SetUp() override
    {
        client_test::StartClient();
        static bool started = false;
        // Installed before Input_Startup and Input_InitJoystick, so that neither reaches the
        // platform's real devices.
        input_devices = fake_devices;
        joy_devices = 1;
        joy_results = {JOYERR_NOERROR};
        joy_caps_result = JOYERR_NOERROR;
        joy_caps = PlatJoyCaps{6, 6, JOYCAPS_HASPOV};
        // Variables and commands stay registered for the life of the process, so this part runs
        // for the first test only. The lookup skips variables that the client's own start has
        // already registered.
        if (!started) {
            started = true;
            for (ConsoleVar* var : {&sensitivity, &m_pitch, &m_yaw, &m_forward, &m_side,
                                    &lookstrafe, &lookspring, &in_mlook, &mousehud,
                                    &cl_movespeedkey, &cl_forwardspeed, &cl_sidespeed,
                                    &cl_yawspeed, &cl_pitchspeed})
                if (!Cvar_Lookup(var->name))
                    Cvar_RegisterVariable(var);
            Input_Startup();
        }
        // With the filter and the advanced map off and the factors below at 1, one pixel of motion
        // comes out as one unit, so the expected numbers can be read straight from the input.
        for (const char* name : {"m_filter", "joyadvanced", "joyadvaxisx", "joyadvaxisy",
                                 "joyadvaxisz", "joyadvaxisr", "joyadvaxisu", "joyadvaxisv",
                                 "joywwhack1", "joywwhack2", "lookstrafe", "lookspring",
                                 "in_mlook", "mousehud"})
            Cvar_Set(name, "0");
        Cvar_Set("joystick", "1");
        Cvar_Set("joyname", "joystick");
        Cvar_Set("sensitivity", "1");
        Cvar_Set("m_yaw", "1");
        Cvar_Set("m_pitch", "1");
        Cvar_Set("m_side", "1");
        Cvar_Set("m_forward", "1");
        Cvar_Set("cl_yawspeed", "100");
        Cvar_Set("cl_pitchspeed", "100");
        Cvar_Set("cl_forwardspeed", "200");
        Cvar_Set("cl_sidespeed", "300");
        Cvar_Set("cl_movespeedkey", "2");
        in_strafe.state = 0;
        in_speed.state = 0;
        noclip_view = 0;
        key_dest = KEYDEST_GAME;
        vid_app_active = 1;
        vid_app_minimized = 0;
        vid_window_centre_x = CENTRE_X;
        vid_window_centre_y = CENTRE_Y;
        // A tenth of a second per frame. Absolute joystick axes are scaled by it, so a full turn
        // at speed 100 gives 10 degrees.
        host_delta = 0.1;

        input_mouse_initialised = 1;
        input_mouse_grabbed = 1;
        // Zero selects the cursor path; tests of the relative device set it to 1.
        input_dinput = 0;
        input_dinput_acquired = 1;
        input_mouse_buttons = MOUSE_BUTTON_COUNT;
        input_mouse_oldbuttons = input_dinput_buttons = 0;
        input_mouse_accum_x = input_mouse_accum_y = 0;
        input_mouse_old_x = input_mouse_old_y = 0;
        cursor_x = CENTRE_X;
        cursor_y = CENTRE_Y;
        cursor_moves.clear();
        device_events.clear();
        acquires = 0;
        keys.clear();
        pictures.clear();
        joy_state = PlatJoyInfo{};
        // 32768 is the middle of an axis that runs from 0 to 65535. Left at zero, each axis would
        // count as pushed all the way to one side.
        for (uint32_t& pos : joy_state.pos)
            pos = 32768;
        joy_state.pov = JOY_POVCENTERED;
        // Run after the settings and the fake joystick are in place, since it reads both. The keys
        // and console text it may produce are cleared afterwards, so a test sees only its own.
        Input_InitJoystick();
        keys.clear();
        Core_ClearConsole();
    }
    // Gives the platform's devices back, so the fakes don't leak into other suites in the same
    // program.
    void TearDown() override { input_devices = input_platform_devices; }

    // One move with the cursor pushed by (dx, dy) from the centre.
    MoveCommand MouseMove(int dx, int dy)
    {
        // Motion is the distance from the window's centre, so the cursor is placed relative to it.
        cursor_x = CENTRE_X + dx;
        cursor_y = CENTRE_Y + dy;
        // Starts from zero each time, so the returned command holds this one move. The view angles
        // are global and do add up over several moves.
        MoveCommand cmd{};
        Input_ApplyMouse(&cmd);
        return cmd;
    }
    MoveCommand JoyMove()
    {
        MoveCommand cmd{};
        Input_ApplyJoystick(&cmd);
        return cmd;
    }
};

TEST_F(InputDevicesTest, MouseMotionIsAWholeNumberAfterFilterAndSensitivity)
{
    struct Case {
        const char* filter;
        const char* sensitivity;
        std::vector<int> motions;  // pixels right of the centre, one per move
        std::vector<int> expected;  // mouse_x after each move
    };
    // Fractions are cut towards zero: 3 x 0.5 gives 1 and -3 x 0.5 gives -1. The filter averages
    // with the previous motion in whole numbers, before the sensitivity: 5 after 0 is 5 / 2 = 2,
    // times 2 gives 4, and the next 5 gives 10 / 2 x 2 = 10. A single 3 is therefore spread over
    // two moves as 1 and 1.
    const Case cases[] = {
        {"0", "0.5", {1, 3, -3}, {0, 1, -1}},
        {"1", "1", {0, 3, 0, 0}, {0, 1, 1, 0}},
        {"1", "1", {-3, 0}, {-1, -1}},
        {"1", "2", {5, 5}, {4, 10}},
        {"0", "3", {-5}, {-15}},
        {"0", "99999999999", {7}, {2147483647}},  // a wild setting saturates instead of overflowing
    };
    for (const Case& c : cases) {
        Cvar_Set("m_filter", c.filter);
        Cvar_Set("sensitivity", c.sensitivity);
        // The filter remembers the last motion, which would otherwise run over into the first move
        // of the next case.
        input_mouse_old_x = input_mouse_old_y = 0;
        for (size_t i = 0; i < c.motions.size(); i++) {
            // Set back before each move, so the angle shows this move alone. Moving right lowers
            // the yaw, hence the minus sign in the check.
            cl.viewangles[YAW] = 0;
            MouseMove(c.motions[i], 0);
            EXPECT_EQ(mouse_x, c.expected[i])
                << "filter " << c.filter << " sensitivity " << c.sensitivity << " move " << i;
            EXPECT_FLOAT_EQ(cl.viewangles[YAW], -float(c.expected[i]));
        }
    }
}

TEST_F(InputDevicesTest, MouseMotionGoesToTurningOrMovingByTheButtonsAndSettings)
{
    struct Case {
        bool strafe, lookstrafe, mlook, noclip;
        float yaw, side, pitch, forward, up;  // for a motion of (+4, +6)
    };
    // Sideways motion turns unless +strafe is held, or lookstrafe is on together with mouse look;
    // lookstrafe alone changes nothing. Forward motion pitches with mouse look and otherwise
    // walks, with the sign reversed, as pulling the mouse back gives +6. With +strafe it never
    // pitches: it walks, or moves up and down when noclip_view is set.
    const Case cases[] = {
        {false, false, false, false, -4, 0, 0, -6, 0},
        {true, false, false, false, 0, 4, 0, -6, 0},
        {true, false, false, true, 0, 4, 0, 0, -6},
        {false, false, true, false, -4, 0, 6, 0, 0},
        {false, true, true, false, 0, 4, 6, 0, 0},
        {false, true, false, false, -4, 0, 0, -6, 0},
        {true, false, true, true, 0, 4, 0, 0, -6},
    };
    for (const Case& c : cases) {
        // The key states and settings are written in full for each case, since they carry over
        // from the one before.
        in_strafe.state = c.strafe ? BUTTON_DOWN : 0;
        Cvar_Set("lookstrafe", c.lookstrafe ? "1" : "0");
        Cvar_Set("in_mlook", c.mlook ? "1" : "0");
        noclip_view = c.noclip;
        cl.viewangles = Vector3{0, 0, 0};
        const MoveCommand cmd = MouseMove(4, 6);
        const std::string what = std::string("strafe ") + (c.strafe ? "1" : "0") + " lookstrafe " +
                                 (c.lookstrafe ? "1" : "0") + " mlook " + (c.mlook ? "1" : "0") +
                                 " noclip " + (c.noclip ? "1" : "0");
        EXPECT_FLOAT_EQ(cl.viewangles[YAW], c.yaw) << what;
        EXPECT_FLOAT_EQ(cmd.sidemove, c.side) << what;
        EXPECT_FLOAT_EQ(cl.viewangles[PITCH], c.pitch) << what;
        EXPECT_FLOAT_EQ(cmd.forwardmove, c.forward) << what;
        EXPECT_FLOAT_EQ(cmd.upmove, c.up) << what;
        // The cursor went back to the centre after the motion was taken.
        ASSERT_FALSE(cursor_moves.empty());
        // Putting the cursor back makes the next reading start from zero and keeps it from running
        // into the edge of the screen.
        EXPECT_EQ(cursor_moves.back(), std::make_pair(CENTRE_X, CENTRE_Y));
    }
}

TEST_F(InputDevicesTest, MouseLookPitchIsHeldBetweenTheViewLimits)
{
    Cvar_Set("in_mlook", "1");
    Cvar_Set("m_pitch", "1");
    cl.viewangles[PITCH] = 70;
    MouseMove(0, 50);
    // 70 + 50 would be 120, so the lower limit of the view, 80, holds. The next move starts from
    // that 80 and stops at -70.
    EXPECT_FLOAT_EQ(cl.viewangles[PITCH], 80);
    MouseMove(0, -500);
    EXPECT_FLOAT_EQ(cl.viewangles[PITCH], -70);
    // Without mouse look the pitch is not touched, even when it lies outside the limits.
    Cvar_Set("in_mlook", "0");
    cl.viewangles[PITCH] = -85;
    MouseMove(0, 10);
    EXPECT_FLOAT_EQ(cl.viewangles[PITCH], -85);
}

// The two mouse paths differ on purpose here: the cursor belongs to the menu, while the relative
// device has no visible cursor to disturb.
TEST_F(InputDevicesTest, CursorPathYieldsNothingWhileAMenuHasTheKeysButTheDeviceStillTurns)
{
    key_dest = KEYDEST_MENU;
    MoveCommand cmd = MouseMove(25, 0);
    EXPECT_FLOAT_EQ(cl.viewangles[YAW], 0);
    EXPECT_TRUE(cursor_moves.empty()) << "the cursor is left where the user put it";
    // The position is still read and stored, although it isn't used for turning.
    EXPECT_EQ(mouse_cursor_pos.x, CENTRE_X + 25);

    // Motion gathered during a long load is dropped too while a menu has the keys.
    input_mouse_accum_x = 9;
    Input_GatherMouseMotion();
    // Emptied rather than kept, or the view would jump by the stored motion once the menu closes.
    EXPECT_EQ(input_mouse_accum_x, 0);

    // The same motion through the relative device: 25 to the right turns the view by -25 although
    // the menu still has the keys.
    input_dinput = 1;
    device_events = {{MOUSE_READ_EVENT, {MOUSE_OFS_X, 25}}};
    cmd = MoveCommand{};
    Input_ApplyMouse(&cmd);
    EXPECT_FLOAT_EQ(cl.viewangles[YAW], -25);
    EXPECT_TRUE(cursor_moves.empty());
}

// Gathering lets motion during a long wait count towards the next move: 3 and 2 are stored, the
// move adds 1, and mouse_x is 6. The cursor is centred after each gathering, so no part is counted
// twice.
TEST_F(InputDevicesTest, GatheredMotionAddsToTheNextMove)
{
    cursor_x = CENTRE_X + 3;
    Input_GatherMouseMotion();
    EXPECT_EQ(cursor_moves.back(), std::make_pair(CENTRE_X, CENTRE_Y));
    cursor_x = CENTRE_X + 2;
    Input_GatherMouseMotion();
    MouseMove(1, 0);
    EXPECT_EQ(mouse_x, 6);
    // The stored motion is used up by the move; left in place, it would be added again in the next
    // frame.
    EXPECT_EQ(input_mouse_accum_x, 0);
}

TEST_F(InputDevicesTest, MouseHudShowsTheCursorAndNeitherTurnsNorMoves)
{
    Cvar_Set("mousehud", "1");
    input_mouse_grabbed = 0;  // the HUD reads the cursor even while the mouse is free
    const MoveCommand cmd = MouseMove(40, -20);
    EXPECT_FLOAT_EQ(cl.viewangles[YAW], 0);
    EXPECT_FLOAT_EQ(cl.viewangles[PITCH], 0);
    EXPECT_FLOAT_EQ(cmd.forwardmove, 0);
    EXPECT_FLOAT_EQ(cmd.sidemove, 0);
    // The screen position is the centre plus the motion: 400 + 40 = 440 and 300 - 20 = 280. The
    // same pair is printed and used for the cursor picture.
    EXPECT_NE(Core_ConsoleText("|").find("mx=440, my=280"), std::string::npos) << Core_ConsoleText("|");
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0], "pics/cursor.tga at 440,280 anchor 0 alpha 1");
}

// The argument is the full state of the buttons as a bit mask, and a key is sent only where a bit
// differs from the last call. In the second call button 1 is still down, so just button 3 is
// reported.
TEST_F(InputDevicesTest, MouseButtonsSendKeysOnChangesOnlyWhileGrabbed)
{
    Input_MouseButtons(1);
    Input_MouseButtons(1 | 4);
    Input_MouseButtons(4 | 8);  // a fourth button is not one of the three
    Input_MouseButtons(0);
    const std::vector<std::pair<int, int>> expected = {
        {K_MOUSE1, 1}, {K_MOUSE3, 1}, {K_MOUSE1, 0}, {K_MOUSE3, 0}};
    EXPECT_EQ(keys, expected);

    keys.clear();
    // While the mouse is free its buttons belong to other windows, so a press sends no key to the
    // game.
    input_mouse_grabbed = 0;
    Input_MouseButtons(2);
    EXPECT_TRUE(keys.empty());
}

// One call drains the queue: the X events add up to 5 + 1 = 6, Y is -2, and a button event sends
// its key at once. A loss ends the reading for this frame and takes the device again.
TEST_F(InputDevicesTest, DeviceEventsMoveAndPressButtonsAndALostDeviceIsTakenAgain)
{
    input_dinput = 1;
    device_events = {
        {MOUSE_READ_EVENT, {MOUSE_OFS_X, 5}},
        {MOUSE_READ_EVENT, {MOUSE_OFS_Y, -2}},
        {MOUSE_READ_EVENT, {MOUSE_OFS_X, 1}},
        {MOUSE_READ_EVENT, {MOUSE_OFS_BUTTON0 + 1, MOUSE_BUTTON_DOWN}},
        {MOUSE_READ_EVENT, {MOUSE_OFS_BUTTON0 + 3, MOUSE_BUTTON_DOWN}},  // ignored
        {MOUSE_READ_EVENT, {MOUSE_OFS_Z, 120}},                          // ignored
        {MOUSE_READ_LOST, {0, 0}},
        {MOUSE_READ_EVENT, {MOUSE_OFS_X, 100}},  // after the loss: next frame's
    };
    MoveCommand cmd{};
    Input_ApplyMouse(&cmd);
    EXPECT_EQ(mouse_x, 6);
    EXPECT_EQ(mouse_y, -2);
    // Forward is the reverse of the Y motion, so -2 walks forward by 2.
    EXPECT_FLOAT_EQ(cmd.forwardmove, 2);
    EXPECT_EQ(acquires, 1);
    EXPECT_EQ(input_dinput_acquired, 1);
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{K_MOUSE2, 1}}));

    keys.clear();
    // Joins the queue behind the motion of 100 that the loss left unread. The next call takes
    // both, which shows that events after a loss are delayed and not dropped. Data without the
    // down bit is a release.
    device_events.push_back({MOUSE_READ_EVENT, {MOUSE_OFS_BUTTON0 + 1, 0}});
    cmd = MoveCommand{};
    Input_ApplyMouse(&cmd);
    EXPECT_EQ(mouse_x, 100);
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{K_MOUSE2, 0}}));
}

TEST_F(InputDevicesTest, AGrabAskedForBeforeStartUpTakesEffectWhenTheMouseStarts)
{
    input_mouse_initialised = 0;
    input_mouse_grabbed = 0;
    // Before start-up a grab is only remembered. Input_InitMouse then carries it out, so the order
    // of the two calls doesn't matter to the caller.
    Input_GrabMouse();
    EXPECT_EQ(input_mouse_grabbed, 0);
    Input_InitMouse();
    EXPECT_EQ(input_mouse_initialised, 1);
    EXPECT_EQ(input_mouse_grabbed, 1);
    Input_ReleaseMouse();
    EXPECT_EQ(input_mouse_grabbed, 0);
    // A release has to clear the remembered wish too, or a later start of the mouse would grab it
    // again.
    EXPECT_EQ(input_mouse_grab_wanted, 0);

    static const char* args[] = {"kelvo", "-nomouse"};
    Args_Init(2, args);
    input_mouse_initialised = 0;
    Input_InitMouse();
    static const char* plain[] = {""};
    // The plain arguments are put back before the check, so that "-nomouse" does not stay in force
    // for later tests.
    Args_Init(1, plain);
    EXPECT_EQ(input_mouse_initialised, 0);
}

TEST_F(InputDevicesTest, JoystickButtonsAndHatBecomeKeys)
{
    joy_caps = PlatJoyCaps{40, 6, JOYCAPS_HASPOV};  // more buttons than the mask holds
    Input_InitJoystick();
    // The button state is a 32-bit mask, so the count from the device is cut to what the mask can
    // hold.
    EXPECT_EQ(input_joy_buttons, JOY_MAX_BUTTONS);
    struct Step {
        uint32_t buttons, pov;
        std::vector<std::pair<int, int>> keys;
    };
    // The first four buttons have their own joystick keys; from the fifth on, button bit n sends
    // K_AUX1 + n. The hat uses K_AUX1 + 28 to 31, and an angle of 0, 9000 or 27000 picks the
    // first, second or fourth. Button 32 and the fourth hat direction share K_AUX32, so step 4
    // sends its release and then its press: buttons are handled before the hat.
    const Step steps[] = {
        {0x1, JOY_POVCENTERED, {{K_JOY1, 1}}},
        {0x1 | 0x8 | 0x10, 0, {{K_JOY4, 1}, {K_AUX1 + 4, 1}, {K_AUX1 + 28, 1}}},
        {0x80000000u, 9000,
         {{K_JOY1, 0}, {K_JOY4, 0}, {K_AUX1 + 4, 0}, {K_AUX32, 1}, {K_AUX1 + 28, 0}, {K_AUX1 + 29, 1}}},
        {0x80000000u, 4500, {{K_AUX1 + 29, 0}}},  // a diagonal releases the hat key
        {0, 27000, {{K_AUX32, 0}, {K_AUX32, 1}}},
        {0, JOY_POVCENTERED, {{K_AUX32, 0}}},
    };
    // The steps build on each other: each one is compared with the buttons and hat of the step
    // before, so they can't be reordered or run alone.
    for (size_t i = 0; i < std::size(steps); i++) {
        keys.clear();
        // The state is written straight into the module's record, so this test covers the step
        // from state to keys without a device read.
        input_joy_info.buttons = steps[i].buttons;
        input_joy_info.pov = steps[i].pov;
        Input_JoystickButtons();
        EXPECT_EQ(keys, steps[i].keys) << "step " << i;
    }
}

TEST_F(InputDevicesTest, AxisMapFollowsTheAdvancedSettings)
{
    struct Case {
        const char* advanced;
        const char* axis_z;
        int kind_x, kind_y, kind_z, relative_z;
        uint32_t flags;
    };
    // Without the advanced map, X turns and Y moves forward, and the setting for Z is ignored.
    // With it, the value's low part picks the action, 4 for turning and 1 for forward, and adding
    // 16 makes the axis relative: 20 is 16 + 4. The low bits of the flags follow the axes in use,
    // so an idle axis isn't read. A wild negative setting counts as no action.
    const Case cases[] = {
        {"0", "20", AXIS_TURN, AXIS_FORWARD, AXIS_NONE, 0, 0x4C3},
        {"1", "20", AXIS_NONE, AXIS_NONE, AXIS_TURN, JOY_RELATIVE_AXIS, 0x4C4},
        {"1", "17", AXIS_NONE, AXIS_NONE, AXIS_FORWARD, JOY_RELATIVE_AXIS, 0x4C4},
        {"1", "4", AXIS_NONE, AXIS_NONE, AXIS_TURN, 0, 0x4C4},
        {"1", "0", AXIS_NONE, AXIS_NONE, AXIS_NONE, 0, 0x4C0},
        {"1", "-99999999999", AXIS_NONE, AXIS_NONE, AXIS_NONE, 0, 0x4C0},
    };
    for (const Case& c : cases) {
        Cvar_Set("joyadvanced", c.advanced);
        Cvar_Set("joyadvaxisz", c.axis_z);
        Input_JoyAdvancedUpdate_f();
        const std::string what = std::string("advanced ") + c.advanced + " z " + c.axis_z;
        EXPECT_EQ(input_joy_axes[0].kind, c.kind_x) << what;
        EXPECT_EQ(input_joy_axes[1].kind, c.kind_y) << what;
        EXPECT_EQ(input_joy_axes[2].kind, c.kind_z) << what;
        EXPECT_EQ(input_joy_axes[2].relative, c.relative_z) << what;
        EXPECT_EQ(input_joy_flags, c.flags) << what;
    }
    // A name other than the default "joystick" is reported once the map has been set up.
    Cvar_Set("joyname", "pad");
    Input_JoyAdvancedUpdate_f();
    EXPECT_NE(Core_ConsoleText("|").find("pad configured"), std::string::npos);
}

TEST_F(InputDevicesTest, JoystickAxesTurnAndMoveOutsideTheirDeadZones)
{
    // The fixed map: X turns, Y moves; only they are read.
    joy_state.pos[0] = 65535;  // full right
    // 3000 / 32768 is about 0.09, which is below the limit, so the axis counts as centred.
    joy_state.pos[1] = 32768 + 3000;  // inside the 0.15 dead zone
    joy_state.pos[2] = 0;
    MoveCommand cmd = JoyMove();
    EXPECT_EQ(joy_last_flags, 0x4C3u);
    // Full right is 32767 steps from the middle and not 32768, so the value falls just short of 1.
    // That is why the turn is checked with a tolerance: about -10 degrees.
    const float v = (65535.0f - 32768.0f) / 32768.0f;
    EXPECT_NEAR(cl.viewangles[YAW], v * -1.0f * 0.1f * 100.0f, 1e-4);
    EXPECT_FLOAT_EQ(cmd.forwardmove, 0);

    cl.viewangles = Vector3{0, 0, 0};
    joy_state.pos[1] = 0;  // full forward, with +speed
    in_speed.state = BUTTON_DOWN;
    cmd = JoyMove();
    // Position 0 is exactly -1, and the axis factor of -1 turns it into forward motion. +speed
    // doubles it: 2 x 200 = 400. The turn gets the same doubling, which is the 0.2 in place of 0.1
    // in the next check.
    EXPECT_FLOAT_EQ(cmd.forwardmove, -1.0f * -1.0f * 2.0f * 200.0f);
    EXPECT_NEAR(cl.viewangles[YAW], v * -1.0f * 0.2f * 100.0f, 1e-4);

    // With +strafe the turn axis strafes instead.
    cl.viewangles = Vector3{0, 0, 0};
    in_speed.state = 0;
    in_strafe.state = BUTTON_DOWN;
    cmd = JoyMove();
    EXPECT_FLOAT_EQ(cl.viewangles[YAW], 0);
    // Pushing right strafes right, by nearly 300. Moves are speeds, so the frame time is not part
    // of this product.
    EXPECT_NEAR(cmd.sidemove, -(v * -1.0f * 300.0f), 1e-3);

    // With mouse look the forward axis of the fixed map pitches, and the pitch is clamped.
    in_strafe.state = 0;
    Cvar_Set("in_mlook", "1");
    cl.viewangles = Vector3{0, 0, 0};
    joy_state.pos[0] = 32768;
    joy_state.pos[1] = 65535;
    // A very long frame makes the pitch step far larger than the whole view range, so the result
    // depends on the limits alone.
    host_delta = 100;
    cmd = JoyMove();
    EXPECT_FLOAT_EQ(cmd.forwardmove, 0);
    EXPECT_FLOAT_EQ(cl.viewangles[PITCH], 80);
    // A negative m_pitch turns the look direction round, which drives the same stick position to
    // the opposite limit.
    Cvar_Set("m_pitch", "-1");
    JoyMove();
    EXPECT_FLOAT_EQ(cl.viewangles[PITCH], -70);
}

TEST_F(InputDevicesTest, RelativeAxesScaleBySpeedNotFrameTime)
{
    // Here the axes are mapped one by one: R turns as a relative axis, U looks as an absolute one
    // and V strafes. They are positions 3, 4 and 5 of the joystick state.
    Cvar_Set("joyadvanced", "1");
    Cvar_Set("joyadvaxisr", "20");  // relative turn
    Cvar_Set("joyadvaxisu", "2");   // absolute look
    Cvar_Set("joyadvaxisv", "3");   // side
    Cvar_Set("in_mlook", "1");
    Input_JoyAdvancedUpdate_f();
    joy_state.pos[3] = 32768 + 16384;  // half right
    // The stored value is 32768 - 16484 = 16284. With joywwhack1 on, 100 is added and the axis is
    // exactly -0.5; without it the result would be slightly off and the pitch check would fail.
    joy_state.pos[4] = 32768 - 16384 - 100;  // up, before the hack's +100
    joy_state.pos[5] = 32768 + 8192;
    Cvar_Set("joywwhack1", "1");
    const MoveCommand cmd = JoyMove();
    // A relative axis reports motion already made, so the frame time of 0.1 is left out: 0.5 x -1
    // x 180 = -90 degrees. The absolute look axis does include it: -0.5 x 0.1 x 100 = -5.
    EXPECT_FLOAT_EQ(cl.viewangles[YAW], 0.5f * -1.0f * 180.0f);
    EXPECT_FLOAT_EQ(cl.viewangles[PITCH], -0.5f * 1.0f * 0.1f * 100.0f);
    EXPECT_FLOAT_EQ(cmd.sidemove, 0.25f * -1.0f * 300.0f);
}

TEST_F(InputDevicesTest, JoystickIgnoredWhenOffOrUnreadable)
{
    // Full right would turn the view by about 10 degrees if it were read, so a yaw of 0 proves
    // that the joystick was passed over.
    joy_state.pos[0] = 65535;
    Cvar_Set("joystick", "0");
    JoyMove();
    EXPECT_FLOAT_EQ(cl.viewangles[YAW], 0);
    Cvar_Set("joystick", "1");
    // A failed read leaves no usable position, so it must add nothing instead of repeating an
    // earlier one.
    joy_results = {JOYERR_UNPLUGGED};
    JoyMove();
    EXPECT_FLOAT_EQ(cl.viewangles[YAW], 0);
    // Not active: neither device adds anything.
    joy_results = {JOYERR_NOERROR};
    vid_app_active = 0;
    MoveCommand cmd{};
    // Both devices have motion waiting when Input_AddMovement is called, so the unchanged yaw
    // covers the mouse and the joystick at once.
    cursor_x = CENTRE_X + 10;
    Input_AddMovement(&cmd);
    EXPECT_FLOAT_EQ(cl.viewangles[YAW], 0);
}

TEST_F(InputDevicesTest, JoystickStartUpReportsWhatItFound)
{
    struct Case {
        int devices;
        std::vector<int> results;
        int caps_result;
        int available;
        const char* message;
    };
    // The search takes the first device whose position can be read and asks for its capabilities
    // only then. The code in brackets is the error that stopped it: the failed read in the second
    // case, the failed capability call in the third.
    const Case cases[] = {
        {0, {}, 0, 0, "joystick not found -- driver not present"},
        {2, {JOYERR_UNPLUGGED, JOYERR_UNPLUGGED}, 0, 0,
         "joystick not found -- no valid joysticks (a7)"},
        {2, {JOYERR_UNPLUGGED, JOYERR_NOERROR}, JOYERR_PARMS, 0,
         "joystick not found -- invalid joystick capabilities (a5)"},
        {2, {JOYERR_UNPLUGGED, JOYERR_NOERROR}, 0, 1, "joystick detected"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, because the messages begin alike and an older one must not be
        // taken for the new one.
        Core_ClearConsole();
        joy_devices = c.devices;
        joy_results = c.results;
        joy_caps_result = c.caps_result;
        Input_InitJoystick();
        EXPECT_EQ(input_joy_available, c.available) << c.message;
        EXPECT_NE(Core_ConsoleText("|").find(c.message), std::string::npos) << Core_ConsoleText("|");
    }
    // Device 0 is unplugged in the last case, so the one in use is number 1: the search goes on
    // past a device that fails.
    EXPECT_EQ(input_joy_id, 1);
}

// The command sets the pitch to level at once, with no frames run in between, so the view doesn't
// drift back gradually.
TEST_F(InputDevicesTest, ForceCenterViewLevelsThePitch)
{
    cl.viewangles[PITCH] = 33;
    Cmd_RunLine("force_centerview", CMDORIGIN_LOCAL);
    EXPECT_FLOAT_EQ(cl.viewangles[PITCH], 0);
}

}  // namespace
