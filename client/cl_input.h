// Input buttons and the move message: the state of each "+name"/"-name" button with the keys
// that hold it, the fraction of the frame each button was down, turning by keys, the
// keyboard part of the move, and the movement message sent unreliably each frame.
// Depends on: the command and cvar tables, the client records, the net layer, the view code.
#pragma once

#include "client/client.h"

// Button state bits.
enum { BUTTON_DOWN = 1, BUTTON_PRESSED = 2, BUTTON_RELEASED = 4 };

struct InputButton {
    int down[2];  // keys holding it: 0 free, -1 held by a command typed without a key number
    int state;
};

extern InputButton in_mlook_button, in_klook_button;
extern InputButton in_left, in_right, in_forward, in_back;
extern InputButton in_lookup, in_lookdown, in_moveleft, in_moveright;
extern InputButton in_strafe, in_speed, in_use, in_jump, in_attack;
extern InputButton in_up, in_down;
extern InputButton in_buttons[6];  // +button3 .. +button8
extern int in_impulse;

// The movement message is never longer than this.
constexpr int CL_MOVE_MESSAGE_SIZE = 128;

void CL_ButtonPress(InputButton* button);
void CL_ButtonRelease(InputButton* button);
float CL_ButtonFraction(InputButton* button);
void CL_TurnByKeys();
void CL_BuildKeyMove(MoveCommand* cmd);
// Builds the message into `out` (at least CL_MOVE_MESSAGE_SIZE bytes of storage) without
// sending it; CL_SendMove uses it.
void CL_WriteMoveMessage(const MoveCommand* cmd, MessageBuffer* out);
void CL_SendMove(const MoveCommand* cmd);
void CL_RegisterButtonCommands();
void CL_Impulse_f();
