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
