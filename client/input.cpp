// Mouse, DirectInput and joystick. On this platform "DirectInput" ("-dinput") is the same SDL
// mouse taken in relative mode (platform/mouse.h): it yields motion and button events even
// while the keys go to a menu, as the buffered device did; the default path reads the cursor
// and moves it back to the window centre.
#include "client/input.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "client/cl_input.h"
#include "client/client_state.h"
#include "client/hudpic.h"
#include "client/keys.h"
#include "client/view.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/mathlib.h"
#include "platform/window.h"
#include "render/vid_state.h"

// Most of these are read at each use, so a change acts on the next move. The exceptions are
// joyname and the joyadvaxis settings: they are read only by Input_JoyAdvancedUpdate_f, which runs
// once before the first joystick move and then on the "joyadvancedupdate" command.
ConsoleVar m_filter = {"m_filter", "1"};
ConsoleVar in_joystick = {"joystick", "0", CVAR_FLAG_ARCHIVE};
ConsoleVar joy_name = {"joyname", "joystick"};
ConsoleVar joy_advanced = {"joyadvanced", "0"};
ConsoleVar joy_advaxisx = {"joyadvaxisx", "0"};
ConsoleVar joy_advaxisy = {"joyadvaxisy", "0"};
ConsoleVar joy_advaxisz = {"joyadvaxisz", "0"};
ConsoleVar joy_advaxisr = {"joyadvaxisr", "0"};
ConsoleVar joy_advaxisu = {"joyadvaxisu", "0"};
ConsoleVar joy_advaxisv = {"joyadvaxisv", "0"};
// The thresholds are dead zones on an axis scaled to -1..1: at 0.15 a deflection of 0.1 does
// nothing, while one of 0.2 acts at its full 0.2.
ConsoleVar joy_forwardthreshold = {"joyforwardthreshold", "0.15"};
ConsoleVar joy_sidethreshold = {"joysidethreshold", "0.15"};
ConsoleVar joy_pitchthreshold = {"joypitchthreshold", "0.15"};
ConsoleVar joy_yawthreshold = {"joyyawthreshold", "0.15"};
// A negative sensitivity reverses its axis: a reading of -0.5 times -1.0 adds to the forward move.
ConsoleVar joy_forwardsensitivity = {"joyforwardsensitivity", "-1.0"};
ConsoleVar joy_sidesensitivity = {"joysidesensitivity", "-1.0"};
ConsoleVar joy_pitchsensitivity = {"joypitchsensitivity", "1.0"};
ConsoleVar joy_yawsensitivity = {"joyyawsensitivity", "-1.0"};
ConsoleVar joy_wwhack1 = {"joywwhack1", "0.0"};
ConsoleVar joy_wwhack2 = {"joywwhack2", "0.0"};
// Both limits are written as positive numbers. Pitch grows downward, so ClampPitch keeps it
// between -70 and 80 with these defaults.
ConsoleVar cl_viewangles_down = {"cl_viewangles_down", "80", CVAR_FLAG_ARCHIVE};
ConsoleVar cl_viewangles_up = {"cl_viewangles_up", "70", CVAR_FLAG_ARCHIVE};

int input_mouse_initialised = 0;
// Remembers a grab asked for before the mouse was initialised; Input_InitMouse then carries it
// out.
int input_mouse_grab_wanted = 0;
int input_cursor_shown = 1;
int input_dinput = 0;
int input_dinput_acquired = 0;
// A count of buttons, not a mask of pressed ones.
int input_mouse_buttons = 0;
// The button mask last turned into key events, shared by the cursor path and the device path.
int input_mouse_oldbuttons = 0;
// The device reports changes only, so the held buttons are kept here from one frame to the next.
int input_dinput_buttons = 0;
// Motion gathered between two moves on the cursor path; Input_ApplyMouse uses it and clears it.
int input_mouse_accum_x = 0, input_mouse_accum_y = 0;
int input_mouse_old_x = 0, input_mouse_old_y = 0;
int mouse_x = 0, mouse_y = 0;
int input_mouse_saved_params[3] = {0, 0, 0};
// Applied while the mouse is grabbed on the cursor path. The command line can replace elements 0
// and 1, element 2 or all three with the user's saved values, which leaves those settings as they
// were.
int input_mouse_game_params[3] = {0, 0, 1};
int input_mouse_params_saved = 0;
// Set only when the game's parameters were accepted, so that releasing the mouse puts back the
// saved ones only after a real change.
int input_mouse_params_restore = 0;

int input_joy_available = 0;
int input_joy_id = 0;
int input_joy_buttons = 0;
int input_joy_has_pov = 0;
uint32_t input_joy_oldbuttons = 0;
uint32_t input_joy_oldpov = 0;
JoyAxisMap input_joy_axes[JOY_AXIS_COUNT];
uint32_t input_joy_flags = JOY_BASE_FLAGS;
int input_joy_map_ready = 0;
// The last good reading. The button events and the axes both come from it.
PlatJoyInfo input_joy_info;

static void PlatformClip(bool clip)
{
    Plat_MouseGrab(clip);
}

static void PlatformShowCursor(bool show)
{
    Plat_CursorShow(show);
}

// Initialised by position, so the entries must stay in the order of the InputDevices fields.
const InputDevices input_platform_devices = {
    Plat_MouseCursorPos, Plat_MouseSetCursorPos, Plat_MouseCapture, PlatformClip,
    PlatformShowCursor, Plat_MouseGetParams, Plat_MouseSetParams, Plat_MouseDeviceOpen,
    Plat_MouseDeviceAcquire, Plat_MouseDeviceRead, Plat_MouseDeviceClose, Plat_JoyNumDevs,
    Plat_JoyGetPosEx, Plat_JoyGetDevCaps, Keys_HandleKey, HudPic_AddPicture,
};
// The table the code below calls through. It is a copy that can be changed, while the constant
// above stays as the reference Input_Shutdown compares with.
InputDevices input_devices = input_platform_devices;

// Joystick buttons 0..3 are JOY1..JOY4; from button 4 on they continue at AUX5, so AUX1..AUX4
// are never sent. The hat's four directions are AUX29..AUX32.
static constexpr int JOY_FIRST_AUX_BUTTON = 4;
static constexpr int JOY_HAT_KEY = K_AUX1 + 28;
static constexpr int JOY_HAT_DIRECTIONS = 4;

// A float made a whole number toward zero, held inside int's range: the cvars that scale the
// motion come from the user's configuration, and an out-of-range conversion is undefined.
static int TruncToInt(double value)
{
    // Only NaN differs from itself.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would not give an int expression.
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return int(value);
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

void Input_Startup()
{
    for (ConsoleVar* var :
         {&m_filter, &in_joystick, &joy_name, &joy_advanced, &joy_advaxisx, &joy_advaxisy,
          &joy_advaxisz, &joy_advaxisr, &joy_advaxisu, &joy_advaxisv, &joy_forwardthreshold,
          &joy_sidethreshold, &joy_pitchthreshold, &joy_yawthreshold, &joy_forwardsensitivity,
          &joy_sidesensitivity, &joy_pitchsensitivity, &joy_yawsensitivity, &joy_wwhack1,
          &joy_wwhack2, &cl_viewangles_down, &cl_viewangles_up})
        Cvar_RegisterVariable(var);
    Cmd_AddCommand("force_centerview", Input_ForceCenterView_f);
    Cmd_AddCommand("joyadvancedupdate", Input_JoyAdvancedUpdate_f);
    // The wheel needs no registered window message here: the window layer reports it as an
    // event of its own kind.
    Input_InitMouse();
    Input_InitJoystick();
}

// A result of 0 is not fatal: Input_InitMouse then goes on with the cursor path.
int Input_InitDirectInput()
{
    // There is no library to load and no data format, cooperative level or buffer size to
    // set: the device either exists (the video is up) or not.
    if (!input_devices.device_open()) {
        Console_PrintfNoRedraw("Couldn't open DI mouse device\n");
        return 0;
    }
    return 1;
}

void Input_InitMouse()
{
    if (Args_Find("-nomouse"))
        return;
    // Set before the device is tried, because a failed open still leaves a usable mouse through
    // the cursor.
    input_mouse_initialised = 1;
    if (Args_Find("-dinput")) {
        input_dinput = Input_InitDirectInput();
        Console_PrintfNoRedraw(input_dinput ? "DirectInput initialized\n"
                                            : "DirectInput not initialized\n");
    }
    // Tested again rather than written as an else, so that a failed "-dinput" also gets its
    // parameters saved here.
    if (!input_dinput) {
        input_mouse_params_saved = input_devices.get_params(input_mouse_saved_params) ? 1 : 0;
        if (input_mouse_params_saved) {
            if (Args_Find("-noforcemspd"))
                input_mouse_game_params[2] = input_mouse_saved_params[2];
            if (Args_Find("-noforcemaccel")) {
                input_mouse_game_params[0] = input_mouse_saved_params[0];
                input_mouse_game_params[1] = input_mouse_saved_params[1];
            }
            if (Args_Find("-noforcemparms")) {
                for (int i = 0; i < 3; i++)
                    input_mouse_game_params[i] = input_mouse_saved_params[i];
            }
        }
    }
    input_mouse_buttons = MOUSE_BUTTON_COUNT;
    // Comes last, since grabbing needs the chosen path and the parameters settled above.
    if (input_mouse_grab_wanted)
        Input_GrabMouse();
}

void Input_InitJoystick()
{
    // Cleared first, so each early return below leaves the joystick off.
    input_joy_available = 0;
    if (Args_Find("-nojoy"))
        return;
    const int devices = input_devices.joy_num_devs();
    if (devices <= 0) {
        Console_PrintfNoRedraw("\njoystick not found -- driver not present\n\n");
        return;
    }
    int result = JOYERR_UNPLUGGED;
    // The global is the loop counter, so after the break it holds the number of the first device
    // that answered. If none did, it ends equal to the device count, but the joystick then stays
    // unavailable.
    for (input_joy_id = 0; input_joy_id < devices; input_joy_id++) {
        std::memset(&input_joy_info, 0, sizeof(input_joy_info));
        input_joy_info.size = JOYINFO_RECORD_SIZE;
        input_joy_info.flags = JOY_RETURNCENTERED;
        result = input_devices.joy_get_pos(input_joy_id, &input_joy_info);
        if (result == JOYERR_NOERROR)
            break;
    }
    if (result != JOYERR_NOERROR) {
        Console_PrintfNoRedraw("\njoystick not found -- no valid joysticks (%x)\n\n", result);
        return;
    }
    PlatJoyCaps caps;
    std::memset(&caps, 0, sizeof(caps));
    result = input_devices.joy_get_caps(input_joy_id, &caps);
    if (result != JOYERR_NOERROR) {
        Console_PrintfNoRedraw("\njoystick not found -- invalid joystick capabilities (%x)\n\n",
                               result);
        return;
    }
    // The button mask is 32 bits and the keys end at AUX32: a larger count from the device
    // would shift past the mask.
    input_joy_buttons = caps.num_buttons < 0 ? 0
                        : caps.num_buttons > JOY_MAX_BUTTONS ? JOY_MAX_BUTTONS
                                                             : caps.num_buttons;
    input_joy_has_pov = (caps.caps & JOYCAPS_HASPOV) ? 1 : 0;
    // With the old masks at zero, a button already held at start-up is sent as a press on the
    // first comparison.
    input_joy_oldbuttons = 0;
    input_joy_oldpov = 0;
    input_joy_available = 1;
    // Has the axis map built again at the next move, from the settings as they stand then.
    input_joy_map_ready = 0;
    Console_PrintfNoRedraw("\njoystick detected\n\n");
}

void Input_Shutdown()
{
    // Must run while input_dinput is still set: releasing picks its path by that flag and gives up
    // the acquired device before it is closed below.
    Input_ReleaseMouse();
    Input_ShowCursor();
    if (input_dinput)
        input_devices.device_close();
    input_dinput = 0;
    input_dinput_acquired = 0;
    // The platform's joystick layer is shut down only if it was the one in use; a replaced device
    // table leaves it alone.
    if (input_devices.joy_num_devs == input_platform_devices.joy_num_devs)
        Plat_JoyShutdown();
    input_joy_available = 0;
}

// ---------------------------------------------------------------------------------------------
// Grab, release and the cursor

void Input_GrabMouse()
{
    // Recorded even when there is no mouse yet, so that the request outlives the early return.
    input_mouse_grab_wanted = 1;
    if (!input_mouse_initialised)
        return;
    if (input_dinput) {
        if (!input_dinput_acquired) {
            input_devices.device_acquire(true);
            input_dinput_acquired = 1;
        }
    } else {
        if (input_mouse_params_saved)
            input_mouse_params_restore = input_devices.set_params(input_mouse_game_params) ? 1 : 0;
        // Motion is measured from the window centre, so a cursor left elsewhere would turn the
        // view with a jump. Outside the game the pointer is left where the user has it.
        if (key_dest == KEYDEST_GAME)
            input_devices.set_cursor_pos(vid_window_centre_x, vid_window_centre_y);
        input_devices.capture(true);
        input_devices.clip(true);
    }
    input_mouse_grabbed = 1;
}

void Input_ReleaseMouse()
{
    input_mouse_grab_wanted = 0;
    if (!input_mouse_initialised)
        return;
    if (input_dinput) {
        if (input_dinput_acquired) {
            input_devices.device_acquire(false);
            input_dinput_acquired = 0;
        }
    } else {
        // Puts the user's own mouse settings back, so the game's do not stay in force while the
        // mouse is free.
        if (input_mouse_params_restore)
            input_devices.set_params(input_mouse_saved_params);
        input_devices.clip(false);
        input_devices.capture(false);
    }
    input_mouse_grabbed = 0;
}

// Sets the clip again without a new grab. The device path never clips the cursor, so it is left
// out.
void Input_ReclipCursor()
{
    if (input_mouse_initialised && input_mouse_grabbed && !input_dinput)
        input_devices.clip(true);
}

// The system cursor keeps a display count; changing it only on a change of the flag keeps
// the count one step from shown.
void Input_ShowCursor()
{
    if (!input_cursor_shown) {
        input_devices.show_cursor(true);
        input_cursor_shown = 1;
    }
}

void Input_HideCursor()
{
    if (input_cursor_shown) {
        input_devices.show_cursor(false);
        input_cursor_shown = 0;
    }
}

// Forgets gathered motion and counts the buttons as up, so one still held at the next comparison
// is sent as a new press.
void Input_ResetMouse()
{
    if (!input_mouse_grabbed)
        return;
    input_mouse_accum_x = 0;
    input_mouse_accum_y = 0;
    input_mouse_oldbuttons = 0;
}

// ---------------------------------------------------------------------------------------------
// Mouse buttons and motion

// Key events for the buttons whose bits changed between the two masks.
static void SendButtonChanges(int mask, int old_mask, int count, int first_key)
{
    // Going from mask 1 to mask 2 sends a release of first_key and then a press of first_key + 1.
    // Bits at count and above are ignored.
    for (int i = 0; i < count; i++) {
        const int bit = 1 << i;
        if ((mask & bit) && !(old_mask & bit))
            input_devices.key_event(first_key + i, 1);
        if (!(mask & bit) && (old_mask & bit))
            input_devices.key_event(first_key + i, 0);
    }
}

// For the cursor path only; on the device path ReadDeviceMotion builds its own mask, and both
// would otherwise write the same old mask.
void Input_MouseButtons(int mask)
{
    if (!input_mouse_grabbed || input_dinput)
        return;
    SendButtonChanges(mask, input_mouse_oldbuttons, input_mouse_buttons, K_MOUSE1);
    input_mouse_oldbuttons = mask;
}

static void ReadCursor()
{
    int x = 0, y = 0;
    // A failed read keeps the previous position.
    if (input_devices.cursor_pos(&x, &y)) {
        mouse_cursor_pos.x = x;
        mouse_cursor_pos.y = y;
    }
}

void Input_GatherMouseMotion()
{
    if (!input_mouse_grabbed || input_dinput)
        return;
    // Read before the test for the game, because the menus need the pointer's position too.
    ReadCursor();
    // Movement made in a menu or the console is thrown away, so it cannot turn the view on return
    // to the game.
    if (key_dest != KEYDEST_GAME) {
        input_mouse_accum_x = 0;
        input_mouse_accum_y = 0;
        return;
    }
    // The cursor is put back to the centre after each reading, so its distance from there is the
    // new motion: centre 320 and cursor 335 add 15.
    input_mouse_accum_x += mouse_cursor_pos.x - vid_window_centre_x;
    input_mouse_accum_y += mouse_cursor_pos.y - vid_window_centre_y;
    // With mousehud on, the cursor must be free to travel over the screen as a pointer.
    if (mousehud.value == 0)
        input_devices.set_cursor_pos(vid_window_centre_x, vid_window_centre_y);
}

// The buffered device's events of this frame into mx, my and the button keys.
static void ReadDeviceMotion(int* mx, int* my)
{
    *mx = 0;
    *my = 0;
    // At most one buffer's worth per frame, so a device that keeps reporting cannot hold the
    // frame.
    for (int events = 0; events < 4 * MOUSE_DEVICE_BUFFER; events++) {
        PlatMouseEvent event;
        const int result = input_devices.device_read(&event);
        // Takes the device again and stops for this frame. Motion and buttons read before the loss
        // still count.
        if (result == MOUSE_READ_LOST) {
            input_dinput_acquired = 1;
            input_devices.device_acquire(true);
            break;
        }
        if (result != MOUSE_READ_EVENT)
            break;
        switch (event.offset) {
        case MOUSE_OFS_X: *mx += event.value; break;
        case MOUSE_OFS_Y: *my += event.value; break;
        case MOUSE_OFS_BUTTON0:
        case MOUSE_OFS_BUTTON0 + 1:
        case MOUSE_OFS_BUTTON0 + 2: {
            const int bit = 1 << (event.offset - MOUSE_OFS_BUTTON0);
            // Only the down bit matters: the event's value carries the new state of one button,
            // and the other buttons keep theirs.
            if (event.value & MOUSE_BUTTON_DOWN)
                input_dinput_buttons |= bit;
            else
                input_dinput_buttons &= ~bit;
            break;
        }
        default: break;
        }
    }
    // Compared once after all events, so only the net change over the frame is sent.
    SendButtonChanges(input_dinput_buttons, input_mouse_oldbuttons, MOUSE_BUTTON_COUNT, K_MOUSE1);
    input_mouse_oldbuttons = input_dinput_buttons;
}

// With the defaults, 95 becomes 80 and -90 becomes -70.
static float ClampPitch(float pitch)
{
    if (pitch > cl_viewangles_down.value)
        pitch = cl_viewangles_down.value;
    if (pitch < -cl_viewangles_up.value)
        pitch = -cl_viewangles_up.value;
    return pitch;
}

static bool StrafeDown()
{
    return (in_strafe.state & BUTTON_DOWN) != 0;
}

void Input_ApplyMouse(MoveCommand* cmd)
{
    // With mousehud on the work goes on without a grab, since the pointer still has to be drawn.
    if (!input_mouse_grabbed && mousehud.value == 0)
        return;
    int mx, my;
    if (input_dinput) {
        ReadDeviceMotion(&mx, &my);
    } else {
        // Catches movement made since the last gathering; the offset still on the cursor is added
        // to what was accumulated.
        ReadCursor();
        if (key_dest != KEYDEST_GAME) {
            mx = 0;
            my = 0;
        } else {
            // Summed in double, so large values cannot overflow int before TruncToInt limits them.
            mx = TruncToInt(double(mouse_cursor_pos.x) - vid_window_centre_x + input_mouse_accum_x);
            my = TruncToInt(double(mouse_cursor_pos.y) - vid_window_centre_y + input_mouse_accum_y);
        }
        input_mouse_accum_x = 0;
        input_mouse_accum_y = 0;
    }

    // Pointer mode: the cursor picture is a one-frame entry and has to be added on each call.
    // Returning here keeps the pointer from turning the view or moving the player.
    if (mousehud.value != 0) {
        Console_Printf("mx=%d, my=%d\n", mouse_cursor_pos.x, mouse_cursor_pos.y);
        input_devices.hud_picture(float(mouse_cursor_pos.x), float(mouse_cursor_pos.y), 0, 1.0f,
                                  "pics/cursor.tga");
        return;
    }

    // Averages this motion with the previous one: 10 after 4 gives 7. This smooths jerks, but part
    // of each motion arrives one move late.
    if (m_filter.value != 0) {
        mouse_x = TruncToInt((double(mx) + input_mouse_old_x) * 0.5);
        mouse_y = TruncToInt((double(my) + input_mouse_old_y) * 0.5);
    } else {
        mouse_x = mx;
        mouse_y = my;
    }
    // The raw motion is kept, not the average, so each motion affects two moves and no more.
    input_mouse_old_x = mx;
    input_mouse_old_y = my;

    // The fraction is dropped after scaling: 7 at sensitivity 3.5 is 24.5 and becomes 24.
    mouse_x = TruncToInt(double(mouse_x) * sensitivity.value);
    mouse_y = TruncToInt(double(mouse_y) * sensitivity.value);

    // Sideways motion strafes while the strafe button is held, or during mouse look with
    // lookstrafe on; otherwise it turns the view.
    if (StrafeDown() || (lookstrafe.value != 0 && in_mlook.value != 0))
        cmd->sidemove += m_side.value * float(mouse_x);
    else
        cl.viewangles[YAW] -= m_yaw.value * float(mouse_x);

    // Done even when the mouse is still; otherwise the drift would pull the pitch away from where
    // the player left it.
    if (in_mlook.value != 0)
        View_HaltPitchDrift();

    // Holding strafe takes vertical motion away from the pitch even during mouse look. It then
    // moves the player up and down if noclip_view is set, and forward and back if not.
    if (in_mlook.value != 0 && !StrafeDown()) {
        cl.viewangles[PITCH] = ClampPitch(cl.viewangles[PITCH] + m_pitch.value * float(mouse_y));
    } else if (StrafeDown() && noclip_view) {
        cmd->upmove -= m_forward.value * float(mouse_y);
    } else {
        cmd->forwardmove -= m_forward.value * float(mouse_y);
    }

    // The next reading measures from the centre again, so without this the same offset would be
    // counted twice.
    if ((mx || my) && key_dest == KEYDEST_GAME)
        input_devices.set_cursor_pos(vid_window_centre_x, vid_window_centre_y);
}

void Input_AddMovement(MoveCommand* cmd)
{
    // While the window is inactive or minimised neither device touches the move or the view, and
    // the joystick is not polled from here.
    if (!vid_app_active || vid_app_minimized)
        return;
    Input_ApplyMouse(cmd);
    Input_ApplyJoystick(cmd);
}

void Input_ForceCenterView_f()
{
    cl.viewangles[PITCH] = 0;
}

// ---------------------------------------------------------------------------------------------
// Joystick

void Input_JoyAdvancedUpdate_f()
{
    // Starts from all axes off, each reading the field of its own number, so an earlier
    // configuration leaves nothing behind.
    for (int axis = 0; axis < JOY_AXIS_COUNT; axis++)
        input_joy_axes[axis] = JoyAxisMap{AXIS_NONE, JOY_ABSOLUTE_AXIS, axis};
    // The simple layout: the first axis turns, the second moves forward and back, and the other
    // four stay off.
    if (joy_advanced.value == 0) {
        input_joy_axes[0].kind = AXIS_TURN;
        input_joy_axes[1].kind = AXIS_FORWARD;
    } else {
        if (std::strcmp(joy_name.text, "joystick") != 0)
            Console_Printf("\n%s configured\n\n", joy_name.text);
        const ConsoleVar* settings[JOY_AXIS_COUNT] = {&joy_advaxisx, &joy_advaxisy, &joy_advaxisz,
                                                      &joy_advaxisr, &joy_advaxisu, &joy_advaxisv};
        for (int axis = 0; axis < JOY_AXIS_COUNT; axis++) {
            const int n = TruncToInt(settings[axis]->value);
            // The low four bits pick the action and a separate bit marks a relative axis; 18, for
            // example, has 2 in its low four bits. A kind with no case in Input_ApplyJoystick does
            // nothing.
            input_joy_axes[axis].kind = n & 0x0F;
            input_joy_axes[axis].relative = n & JOY_RELATIVE_AXIS;
        }
    }
    input_joy_flags = JOY_BASE_FLAGS;
    // Asks the device only for axes in use. The request bits follow one another in axis order, so
    // axis 2 is JOY_RETURNX shifted by two.
    for (int axis = 0; axis < JOY_AXIS_COUNT; axis++) {
        if (input_joy_axes[axis].kind != AXIS_NONE)
            input_joy_flags |= JOY_RETURNX << axis;
    }
}

// The hat's position as direction bits: straight ahead, right, back and left only; a diagonal
// or a centred hat gives none.
static uint32_t HatMask(uint32_t pov)
{
    switch (pov) {
    case 0: return 1;
    case 9000: return 2;
    case 18000: return 4;
    case 27000: return 8;
    default: return 0;
    }
}

static int JoyButtonKey(int button)
{
    return button < JOY_FIRST_AUX_BUTTON ? K_JOY1 + button : K_AUX1 + button;
}

// Compares the stored reading with the previous masks and does not poll the device, so new presses
// appear only after Input_ReadJoystick has succeeded.
void Input_JoystickButtons()
{
    if (!input_joy_available)
        return;
    const uint32_t buttons = input_joy_info.buttons;
    for (int i = 0; i < input_joy_buttons && i < JOY_MAX_BUTTONS; i++) {
        const uint32_t bit = 1u << i;
        if ((buttons & bit) && !(input_joy_oldbuttons & bit))
            input_devices.key_event(JoyButtonKey(i), 1);
        if (!(buttons & bit) && (input_joy_oldbuttons & bit))
            input_devices.key_event(JoyButtonKey(i), 0);
    }
    input_joy_oldbuttons = buttons;
    if (input_joy_has_pov) {
        const uint32_t pov = HatMask(input_joy_info.pov);
        for (int i = 0; i < JOY_HAT_DIRECTIONS; i++) {
            const uint32_t bit = 1u << i;
            if ((pov & bit) && !(input_joy_oldpov & bit))
                input_devices.key_event(JOY_HAT_KEY + i, 1);
            if (!(pov & bit) && (input_joy_oldpov & bit))
                input_devices.key_event(JOY_HAT_KEY + i, 0);
        }
        input_joy_oldpov = pov;
    }
}

int Input_ReadJoystick()
{
    // The last good state stays in the record when a read fails, so the buttons keep it.
    PlatJoyInfo info;
    std::memset(&info, 0, sizeof(info));
    info.size = JOYINFO_RECORD_SIZE;
    // Requests what the axis map needs, so Input_JoyAdvancedUpdate_f has to run before this for an
    // axis to be included.
    info.flags = input_joy_flags;
    // Reading into a local record is what protects the stored one: it is replaced only after
    // success.
    if (input_devices.joy_get_pos(input_joy_id, &info) != JOYERR_NOERROR)
        return 0;
    if (joy_wwhack1.value != 0)
        info.pos[4] += 100;
    input_joy_info = info;
    return 1;
}

// Pitch by an axis; the drift stops while the axis is pushed, and when it is not pushed unless
// the view springs back by itself.
static void JoyPitch(float delta, bool pushed)
{
    if (pushed) {
        // May pass the pitch limits for a moment; Input_ApplyJoystick clamps once after the last
        // axis.
        cl.viewangles[PITCH] += delta;
        View_HaltPitchDrift();
    } else if (lookspring.value == 0) {
        View_HaltPitchDrift();
    }
}

void Input_ApplyJoystick(MoveCommand* cmd)
{
    // Built on the first move instead of at start-up, so joystick settings changed in between are
    // used.
    if (!input_joy_map_ready) {
        Input_JoyAdvancedUpdate_f();
        input_joy_map_ready = 1;
    }
    // The read stands last, so the device is polled only when it is present and switched on. A
    // failed read skips the whole move instead of repeating the old axes.
    if (!input_joy_available || in_joystick.value == 0 || !Input_ReadJoystick())
        return;

    const float speed = (in_speed.state & BUTTON_DOWN) ? cl_movespeedkey.value : 1.0f;
    // Scaled by the frame's time, so a held stick turns at the same rate whatever the frame rate.
    const float aspeed = speed * float(host_delta);

    for (int axis = 0; axis < JOY_AXIS_COUNT; axis++) {
        const JoyAxisMap& map = input_joy_axes[axis];
        // Moves the rest position from 32768 to zero; after the division below the range is -1 to
        // just under 1. A raw 49152 gives 16384 and then 0.5.
        float value = float(input_joy_info.pos[map.field]) - 32768.0f;
        if (joy_wwhack2.value != 0 && map.kind == AXIS_TURN) {
            // A curve that softens small deflections of the turn axis: an offset of 8000 gives 10
            // to the power 1.3, times 300, about 5986. The cap of 14000 limits the scaled axis to
            // about 0.43. The power needs a positive base, so the sign is put back afterwards.
            float t = 300.0f * std::pow(std::fabs(float(TruncToInt(value))) * 0.00125f, 1.3f);
            if (t > 14000.0f)
                t = 14000.0f;
            value = value > 0 ? t : -t;
        }
        value /= 32768.0f;
        const float magnitude = std::fabs(value);
        // A relative axis reports a distance, so it is not multiplied by frame time and full scale
        // is worth 180 degrees. An absolute axis sets a rate, and its cases multiply in the
        // matching speed cvar too.
        const float turn_scale = map.relative ? speed * 180.0f : aspeed;

        switch (map.kind) {
        case AXIS_FORWARD:
            // In the simple layout the forward axis looks up and down during mouse look, as no
            // other axis is mapped to pitch there. A negative m_pitch, which inverts the mouse,
            // inverts the stick as well.
            if (joy_advanced.value == 0 && in_mlook.value != 0) {
                float delta = value * joy_pitchsensitivity.value * aspeed * cl_pitchspeed.value;
                if (m_pitch.value < 0)
                    delta = -delta;
                JoyPitch(delta, magnitude > joy_pitchthreshold.value);
            } else if (magnitude > joy_forwardthreshold.value) {
                cmd->forwardmove +=
                    value * joy_forwardsensitivity.value * speed * cl_forwardspeed.value;
            }
            break;
        case AXIS_LOOK:
            // Without mouse look this axis does nothing at all, so the drift is not halted either.
            if (in_mlook.value != 0)
                JoyPitch(value * joy_pitchsensitivity.value * turn_scale *
                             (map.relative ? 1.0f : cl_pitchspeed.value),
                         magnitude > joy_pitchthreshold.value);
            break;
        case AXIS_SIDE:
            if (magnitude > joy_sidethreshold.value)
                cmd->sidemove += value * joy_sidesensitivity.value * speed * cl_sidespeed.value;
            break;
        case AXIS_TURN:
            // The same condition as for the mouse, so both devices switch between turning and
            // strafing together. The side threshold and sensitivity apply here in place of the yaw
            // ones.
            if ((in_strafe.state & BUTTON_DOWN) || (lookstrafe.value != 0 && in_mlook.value != 0)) {
                if (magnitude > joy_sidethreshold.value)
                    cmd->sidemove -= value * joy_sidesensitivity.value * speed * cl_sidespeed.value;
            } else if (magnitude > joy_yawthreshold.value) {
                // For an absolute axis at 0.5, sensitivity -1.0, normal speed, a frame of 0.02
                // seconds and cl_yawspeed 140, the view turns by -1.4 degrees.
                cl.viewangles[YAW] += value * joy_yawsensitivity.value * turn_scale *
                                      (map.relative ? 1.0f : cl_yawspeed.value);
            }
            break;
        default: break;
        }
    }
    // Applied once after all axes, since more than one of them may have changed the pitch.
    cl.viewangles[PITCH] = ClampPitch(cl.viewangles[PITCH]);
}
