// Mouse, DirectInput and joystick: the pointing devices of the client. The mouse is read
// through the system cursor (moved back to the window centre after each read) or, with
// "-dinput", through the relative mouse device; the joystick through the joystick service.
// Buttons of both become key events (MOUSE1..MOUSE3, JOY1..JOY4, AUX*); motion turns the view
// (cl.viewangles) and adds to the frame's move. The video driver decides when the mouse is
// grabbed or given back; this module carries the grab out.
// Depends on: platform/mouse, platform/joystick, platform/window (clipping, cursor display),
// the video driver (window centre and rectangle, activation), keys, the view (pitch drift),
// HUD pictures, cvars and commands, the client's input buttons.
#pragma once

#include <cstdint>

#include "platform/joystick.h"
#include "platform/mouse.h"

struct ConsoleVar;
struct MoveCommand;

void Input_Startup();
void Input_Shutdown();
void Input_InitMouse();
// 1 when the relative mouse device is ready, else 0 with the reason printed.
int Input_InitDirectInput();
void Input_InitJoystick();

// Turns joystick buttons into key events; once per host frame.
void Input_JoystickButtons();

// Adds mouse and joystick movement to the frame's move.
void Input_AddMovement(MoveCommand* cmd);
void Input_ApplyMouse(MoveCommand* cmd);
void Input_ApplyJoystick(MoveCommand* cmd);
// 1 when the joystick was read into input_joy_info.
int Input_ReadJoystick();

// Mouse capture and cursor, for the video driver and its window events.
void Input_GrabMouse();
void Input_ReleaseMouse();
void Input_ShowCursor();
void Input_HideCursor();
void Input_ReclipCursor();
// Mouse buttons from a window event: bit 0 left, 1 right, 2 middle.
void Input_MouseButtons(int mask);
void Input_ResetMouse();

// Collects pending mouse motion during long operations (from the sound's extra update).
void Input_GatherMouseMotion();

// Console commands.
void Input_ForceCenterView_f();
void Input_JoyAdvancedUpdate_f();

// Mouse state.
extern int input_mouse_initialised;
extern int input_mouse_grab_wanted;
extern int input_cursor_shown;
extern int input_dinput;           // the relative device is in use
extern int input_dinput_acquired;
constexpr int MOUSE_BUTTON_COUNT = 3;
extern int input_mouse_buttons;    // 3 once the mouse starts
extern int input_mouse_oldbuttons;
extern int input_dinput_buttons;   // the device's button mask, kept across frames
extern int input_mouse_accum_x, input_mouse_accum_y;
extern int input_mouse_old_x, input_mouse_old_y;
extern int mouse_x, mouse_y;  // this move's motion after filter and sensitivity
// The last cursor position this module reads is client state (mouse_cursor_pos,
// client/client_state.h): the menus and the server's HUD picking read it too.
// The system's acceleration parameters as saved, the game's own, and whether they apply.
extern int input_mouse_saved_params[3];
extern int input_mouse_game_params[3];
extern int input_mouse_params_saved;
extern int input_mouse_params_restore;

// Joystick state.
enum JoyAxisKind { AXIS_NONE = 0, AXIS_FORWARD = 1, AXIS_LOOK = 2, AXIS_SIDE = 3, AXIS_TURN = 4 };
constexpr int JOY_ABSOLUTE_AXIS = 0;
constexpr int JOY_RELATIVE_AXIS = 0x10;
// Every position read asks for centred positions, buttons and the hat.
constexpr uint32_t JOY_BASE_FLAGS = JOY_RETURNCENTERED | JOY_RETURNBUTTONS | JOY_RETURNPOV;
struct JoyAxisMap {
    int kind;      // JoyAxisKind
    int relative;  // JOY_ABSOLUTE_AXIS or JOY_RELATIVE_AXIS
    int field;     // which position of the record (0 X .. 5 V)
};
extern int input_joy_available;
extern int input_joy_id;
extern int input_joy_buttons;     // how many buttons the device has
extern int input_joy_has_pov;
extern uint32_t input_joy_oldbuttons;
extern uint32_t input_joy_oldpov;
extern JoyAxisMap input_joy_axes[JOY_AXIS_COUNT];
extern uint32_t input_joy_flags;  // request flags of the position reads
extern int input_joy_map_ready;
extern PlatJoyInfo input_joy_info;  // the last read

// Cvars, registered by Input_Startup in this order.
extern ConsoleVar m_filter;
extern ConsoleVar in_joystick;  // "joystick"
extern ConsoleVar joy_name;     // "joyname"
extern ConsoleVar joy_advanced;
extern ConsoleVar joy_advaxisx, joy_advaxisy, joy_advaxisz, joy_advaxisr, joy_advaxisu,
    joy_advaxisv;
extern ConsoleVar joy_forwardthreshold, joy_sidethreshold, joy_pitchthreshold, joy_yawthreshold;
extern ConsoleVar joy_forwardsensitivity, joy_sidesensitivity, joy_pitchsensitivity,
    joy_yawsensitivity;
extern ConsoleVar joy_wwhack1, joy_wwhack2;
extern ConsoleVar cl_viewangles_down, cl_viewangles_up;

// The services the module reads the devices through: the platform's by default; a test puts
// its own in to feed motion, axes and buttons and to see the key events and HUD pictures.
struct InputDevices {
    bool (*cursor_pos)(int* x, int* y);
    void (*set_cursor_pos)(int x, int y);
    void (*capture)(bool capture);
    void (*clip)(bool clip);  // keep the cursor inside the window
    void (*show_cursor)(bool show);
    bool (*get_params)(int params[3]);
    bool (*set_params)(const int params[3]);
    bool (*device_open)();
    void (*device_acquire)(bool acquire);
    int (*device_read)(PlatMouseEvent* event);
    void (*device_close)();
    int (*joy_num_devs)();
    int (*joy_get_pos)(int joy, PlatJoyInfo* info);
    int (*joy_get_caps)(int joy, PlatJoyCaps* caps);
    void (*key_event)(int key, int down);
    void (*hud_picture)(float x, float y, float anchor, float alpha, const char* path);
};
extern InputDevices input_devices;
// The platform's services, to put back after a test.
extern const InputDevices input_platform_devices;
