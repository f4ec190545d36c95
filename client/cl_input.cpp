// Input buttons and the move message (see client/cl_input.h).
#include "client/cl_input.h"

InputButton in_mlook_button, in_klook_button;
InputButton in_left, in_right, in_forward, in_back;
InputButton in_lookup, in_lookdown, in_moveleft, in_moveright;
InputButton in_strafe, in_speed, in_use, in_jump, in_attack;
InputButton in_up, in_down;
InputButton in_buttons[6];
int in_impulse;

void CL_ButtonPress(InputButton*) {}
void CL_ButtonRelease(InputButton*) {}
float CL_ButtonFraction(InputButton*) { return 0; }
void CL_TurnByKeys() {}
void CL_BuildKeyMove(MoveCommand*) {}
void CL_WriteMoveMessage(const MoveCommand*, MessageBuffer*) {}
void CL_SendMove(const MoveCommand*) {}
void CL_RegisterButtonCommands() {}
void CL_Impulse_f() {}
