// Mouse, DirectInput and joystick (placeholder header: holds only what other modules need so
// far).
#pragma once

void Input_Startup();
void Input_Shutdown();
// Turns joystick buttons into key events; once per host frame.
void Input_JoystickButtons();

// Adds mouse and joystick movement to the frame's move.
struct MoveCommand;
void Input_AddMovement(MoveCommand* cmd);

// Collects pending mouse motion during long operations (from the sound's extra update).
void Input_GatherMouseMotion();

// Mouse capture and cursor, for the video driver and its window events.
void Input_GrabMouse();
void Input_ReleaseMouse();
void Input_ShowCursor();
void Input_HideCursor();
void Input_ReclipCursor();
// Mouse buttons from a window event: bit 0 left, 1 right, 2 middle.
void Input_MouseButtons(int mask);
void Input_ResetMouse();
// 1 while the mouse is captured.
extern int input_mouse_grabbed;

// Collects pending mouse motion during long operations (from the sound's extra update).
void Input_GatherMouseMotion();
