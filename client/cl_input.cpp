// Input buttons and the move message: every "+name"/"-name" pair keeps which keys hold its
// button, each frame takes the fraction of the frame the button was down, turns the view by
// the turning buttons, builds the keyboard part of the move and sends the movement message
// unreliably through the net layer.
// Depends on: the command and cvar tables, the client records, the protocol codec, the net
// layer, the view code (pitch drift).
#include "client/cl_input.h"

#include <cstring>

#include "client/client.h"
#include "client/input.h"
#include "client/view.h"
#include "common/protocol.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "net/net.h"
#include "server/server.h"

// These start zeroed as globals, so each button begins with both key slots free and no state bits
// set. The console commands at the end write them, and the frame's move code reads them and clears
// the edge bits.
InputButton in_mlook_button, in_klook_button;
InputButton in_left, in_right, in_forward, in_back;
InputButton in_lookup, in_lookdown, in_moveleft, in_moveright;
InputButton in_strafe, in_speed, in_use, in_jump, in_attack;
InputButton in_up, in_down;
InputButton in_buttons[6];
// Holds one pending impulse. A second impulse command before the next move is built replaces the
// first, and building the move sets it back to 0.
int in_impulse;

// The view's roll is held within this; the pitch limits are the input devices' cvars
// (cl_viewangles_up, cl_viewangles_down).
static constexpr float ROLL_LIMIT = 50;

// ---------------------------------------------------------------------------------------------
// Buttons.

void CL_ButtonPress(InputButton* button)
{
    // The command's argument is the number of the key that caused it. Without one the key counts
    // as -1, which cannot be confused with 0, the mark of a free slot, so a typed press occupies a
    // slot until a release clears it.
    const char* arg = Cmd_ArgAt(1);
    const int key = arg[0] ? COM_ParseInt(arg) : -1;
    // A repeated press of a key that already holds the button must not take the second slot, or
    // one release would leave the button stuck down.
    if (key == button->down[0] || key == button->down[1])
        return;
    // Two slots let two keys share a button: with keys 97 and 98 both held, releasing 97 leaves 98
    // in its slot and the button stays down. A third key is refused, and its later release matches
    // no slot and is ignored.
    if (!button->down[0]) {
        button->down[0] = key;
    } else if (!button->down[1]) {
        button->down[1] = key;
    } else {
        Console_Printf("Three keys down for a button!\n");
        return;
    }
    // A second key joining a held button is no new press, so the pressed edge is not set again.
    if (button->state & BUTTON_DOWN)
        return;
    // DOWN is the lasting state, while PRESSED records that the button went down since the edges
    // were last cleared.
    button->state |= BUTTON_DOWN | BUTTON_PRESSED;
}

// Undoes one key's hold on the button. The button only comes up once both slots are free, and the
// released edge is then left for CL_ButtonFraction to weigh.
void CL_ButtonRelease(InputButton* button)
{
    const char* arg = Cmd_ArgAt(1);
    if (!arg[0]) {
        // Typed at the console: whatever holds the button lets go.
        button->down[0] = button->down[1] = 0;
        // Assigning instead of masking also drops a pending PRESSED bit, so a press cancelled this
        // way before it was read adds no movement.
        button->state = BUTTON_RELEASED;
        return;
    }
    const int key = COM_ParseInt(arg);
    if (button->down[0] == key)
        button->down[0] = 0;
    else if (button->down[1] == key)
        button->down[1] = 0;
    else
        return;  // a key released after its press went elsewhere (a menu)
    if (button->down[0] || button->down[1])
        return;
    if (!(button->state & BUTTON_DOWN))
        return;
    // PRESSED is kept on purpose: a tap that starts and ends between two reads leaves PRESSED and
    // RELEASED set with DOWN clear, which still counts as a quarter frame.
    button->state &= ~BUTTON_DOWN;
    button->state |= BUTTON_RELEASED;
}

// Estimates how much of the frame the button was held, from its final state and its edges, since
// no press times are kept. Reading consumes the edges, so a button should be read once a frame: a
// button pressed this frame gives 0.5 on the first call and 1 on a second.
float CL_ButtonFraction(InputButton* button)
{
    const bool pressed = button->state & BUTTON_PRESSED;
    const bool released = button->state & BUTTON_RELEASED;
    const bool down = button->state & BUTTON_DOWN;
    float value = 0;
    // Both edges in one frame: if the button is down now it was let go and pressed again, taken as
    // 0.75; if it is up it was only tapped, taken as 0.25.
    if (pressed && released)
        value = down ? 0.75f : 0.25f;
    else if (pressed)
        value = down ? 0.5f : 0;
    else if (released)
        value = 0;
    else
        value = down ? 1 : 0;
    // Keeps DOWN alone, so a button still held reads as 1 next frame and a released one as 0.
    button->state &= BUTTON_DOWN;
    return value;
}

// ---------------------------------------------------------------------------------------------
// Turning and the keyboard move.

void CL_TurnByKeys()
{
    // The cvar speeds are per second, so they are scaled by the frame's length: a yaw speed of 140
    // over a 0.02 second frame with the key held throughout turns 2.8 degrees.
    float speed = static_cast<float>(host_delta);
    if (in_speed.state & BUTTON_DOWN)
        speed *= cl_anglespeedkey.value;

    // With strafe held, left and right are left unread here so that CL_BuildKeyMove can use their
    // fractions for sideways movement. Exactly one of the two functions reads them in a frame.
    if (!(in_strafe.state & BUTTON_DOWN)) {
        cl.viewangles.y -= speed * cl_yawspeed.value * CL_ButtonFraction(&in_right);
        cl.viewangles.y += speed * cl_yawspeed.value * CL_ButtonFraction(&in_left);
        cl.viewangles.y = Math_WrapAngle(cl.viewangles.y);
    }
    // Forward and back change the pitch while this button is held. CL_BuildKeyMove tests the same
    // bit and then skips them, so their edges are not read twice.
    if (in_klook_button.state & BUTTON_DOWN) {
        View_HaltPitchDrift();
        cl.viewangles.x -= speed * cl_pitchspeed.value * CL_ButtonFraction(&in_forward);
        cl.viewangles.x += speed * cl_pitchspeed.value * CL_ButtonFraction(&in_back);
    }
    // The fractions are stored because they are needed twice, for the turn and for the drift test,
    // and a second call would give a different answer.
    const float up = CL_ButtonFraction(&in_lookup);
    const float down = CL_ButtonFraction(&in_lookdown);
    cl.viewangles.x -= speed * cl_pitchspeed.value * up;
    cl.viewangles.x += speed * cl_pitchspeed.value * down;
    if (up || down)
        View_HaltPitchDrift();

    // Positive pitch looks down, so the upper limit is negated: with limits of 70 up and 80 down
    // the pitch stays from -70 to 80. The clamps run on every call, even with no turning button
    // held.
    const float pitch_up = cl_viewangles_up.value;
    const float pitch_down = cl_viewangles_down.value;
    if (cl.viewangles.x > pitch_down)
        cl.viewangles.x = pitch_down;
    if (cl.viewangles.x < -pitch_up)
        cl.viewangles.x = -pitch_up;
    if (cl.viewangles.z > ROLL_LIMIT)
        cl.viewangles.z = ROLL_LIMIT;
    if (cl.viewangles.z < -ROLL_LIMIT)
        cl.viewangles.z = -ROLL_LIMIT;
}

// Fills the whole command from the buttons, turning the view first. Device movement is added
// afterwards by CL_WriteToServer, so it is not scaled by the speed key here.
void CL_BuildKeyMove(MoveCommand* cmd)
{
    CL_TurnByKeys();
    // The caller passes an uninitialised command and the code below only adds to it, so it has to
    // be cleared first.
    memset(cmd, 0, sizeof *cmd);

    // The turning buttons add to the dedicated sidestep buttons: right with strafe and moveright,
    // both held all frame, give twice cl_sidespeed.
    if (in_strafe.state & BUTTON_DOWN) {
        cmd->sidemove += cl_sidespeed.value * CL_ButtonFraction(&in_right);
        cmd->sidemove -= cl_sidespeed.value * CL_ButtonFraction(&in_left);
    }
    cmd->sidemove += cl_sidespeed.value * CL_ButtonFraction(&in_moveright);
    cmd->sidemove -= cl_sidespeed.value * CL_ButtonFraction(&in_moveleft);
    cmd->upmove += cl_upspeed.value * CL_ButtonFraction(&in_up);
    cmd->upmove -= cl_upspeed.value * CL_ButtonFraction(&in_down);
    if (!(in_klook_button.state & BUTTON_DOWN)) {
        cmd->forwardmove += cl_forwardspeed.value * CL_ButtonFraction(&in_forward);
        cmd->forwardmove -= cl_backspeed.value * CL_ButtonFraction(&in_back);
    }
    // Scaling comes last so that it covers the sum of all buttons on each axis.
    if (in_speed.state & BUTTON_DOWN) {
        cmd->forwardmove *= cl_movespeedkey.value;
        cmd->sidemove *= cl_movespeedkey.value;
        cmd->upmove *= cl_movespeedkey.value;
    }
}

// ---------------------------------------------------------------------------------------------
// The movement message.

// A speed as the short the message carries: truncated toward zero, and held within the
// short's range first so a huge speed (from a large cvar or a device) cannot wrap around.
static int CL_SpeedShort(float value)
{
    // Only a NaN differs from itself. It would pass both range tests below and reach the integer
    // conversion, so it becomes 0 here.
    if (!(value == value))
        return 0;
    if (value > 32767.0f)
        return 32767;
    if (value < -32768.0f)
        return -32768;
    return Math_FloatToInt(value);
}

// Building the message uses up the attack and jump presses and the impulse, so it should happen
// once per move. The view angles are taken from the client state, which means turning must already
// be done.
void CL_WriteMoveMessage(const MoveCommand* cmd, MessageBuffer* out)
{
    MoveMsg move = {};
    move.time = static_cast<float>(cl.mtime[0]);
    move.angles = cl.viewangles;
    move.forward = CL_SpeedShort(cmd->forwardmove);
    move.side = CL_SpeedShort(cmd->sidemove);
    move.up = CL_SpeedShort(cmd->upmove);
    // A tap shorter than the frame still counts: pressed-this-frame sets the bit too.
    int buttons = 0;
    if (in_attack.state & (BUTTON_DOWN | BUTTON_PRESSED))
        buttons |= MOVE_BUTTON_ATTACK;
    // Clearing the edge keeps a tap from firing again in the next message, while a held button
    // still reports through DOWN. These two buttons never go through CL_ButtonFraction, so the
    // edge is cleared here.
    in_attack.state &= ~BUTTON_PRESSED;
    if (in_jump.state & (BUTTON_DOWN | BUTTON_PRESSED))
        buttons |= MOVE_BUTTON_JUMP;
    in_jump.state &= ~BUTTON_PRESSED;
    move.buttons = buttons;
    // The impulse travels as one byte, so only the low eight bits survive: 300 is sent as 44, and
    // 256 as 0.
    move.impulse = in_impulse & 0xff;
    in_impulse = 0;
    Proto_WriteMove(out, move, impaim.value != 0);
}

// Stores the command and builds the message before deciding whether to send, so presses and
// impulses are consumed even when nothing goes out and do not pile up for a later move.
void CL_SendMove(const MoveCommand* cmd)
{
    uint8_t data[CL_MOVE_MESSAGE_SIZE];
    MessageBuffer message = {0, 0, data, sizeof data, 0};
    cl.cmd = *cmd;
    CL_WriteMoveMessage(cmd, &message);

    // A demo has no server to steer. Returning here also leaves the move counter untouched.
    if (client_conn.playback)
        return;
    // The first two moves of a level are built but not sent.
    if (++cl.movemessages <= 2)
        return;
    if (!client_conn.connection)
        return;
    // A failed send closes the connection, which changes the client's state; CL_WriteToServer
    // tests that state again after this call for that reason.
    if (NET_SendUnreliable(client_conn.connection, &message) == -1) {
        Console_Printf("CL_SendMove: lost server connection\n");
        CL_CloseConnection();
    }
}

// ---------------------------------------------------------------------------------------------
// Commands.

void CL_Impulse_f()
{
    in_impulse = COM_ParseInt(Cmd_ArgAt(1));
}

// Command handlers take no parameters, so each button needs its own pair of functions to bind it.
// The key number is read from the command's arguments inside the shared press and release code.
#define BUTTON_HANDLERS(name, button)                  \
    static void CL_##name##Press_f() { CL_ButtonPress(&button); } \
    static void CL_##name##Release_f() { CL_ButtonRelease(&button); }

BUTTON_HANDLERS(MoveUp, in_up)
BUTTON_HANDLERS(MoveDown, in_down)
BUTTON_HANDLERS(Left, in_left)
BUTTON_HANDLERS(Right, in_right)
BUTTON_HANDLERS(Forward, in_forward)
BUTTON_HANDLERS(Back, in_back)
BUTTON_HANDLERS(LookUp, in_lookup)
BUTTON_HANDLERS(LookDown, in_lookdown)
BUTTON_HANDLERS(Strafe, in_strafe)
BUTTON_HANDLERS(MoveLeft, in_moveleft)
BUTTON_HANDLERS(MoveRight, in_moveright)
BUTTON_HANDLERS(Speed, in_speed)
BUTTON_HANDLERS(Attack, in_attack)
BUTTON_HANDLERS(Use, in_use)
BUTTON_HANDLERS(Jump, in_jump)
BUTTON_HANDLERS(KLook, in_klook_button)
BUTTON_HANDLERS(Button3, in_buttons[0])
BUTTON_HANDLERS(Button4, in_buttons[1])
BUTTON_HANDLERS(Button5, in_buttons[2])
BUTTON_HANDLERS(Button6, in_buttons[3])
BUTTON_HANDLERS(Button7, in_buttons[4])
BUTTON_HANDLERS(Button8, in_buttons[5])

// Mouse look is the cvar in_mlook: the button pair exists for old bindings and does nothing.
static void CL_MLookPress_f() {}
static void CL_MLookRelease_f() {}

// Each button needs both its "+" and "-" command registered against the same InputButton; with a
// mismatched pair, a release would never free the slot its press took.
void CL_RegisterButtonCommands()
{
    Cmd_AddCommand("+moveup", CL_MoveUpPress_f);
    Cmd_AddCommand("-moveup", CL_MoveUpRelease_f);
    Cmd_AddCommand("+movedown", CL_MoveDownPress_f);
    Cmd_AddCommand("-movedown", CL_MoveDownRelease_f);
    Cmd_AddCommand("+left", CL_LeftPress_f);
    Cmd_AddCommand("-left", CL_LeftRelease_f);
    Cmd_AddCommand("+right", CL_RightPress_f);
    Cmd_AddCommand("-right", CL_RightRelease_f);
    Cmd_AddCommand("+forward", CL_ForwardPress_f);
    Cmd_AddCommand("-forward", CL_ForwardRelease_f);
    Cmd_AddCommand("+back", CL_BackPress_f);
    Cmd_AddCommand("-back", CL_BackRelease_f);
    Cmd_AddCommand("+lookup", CL_LookUpPress_f);
    Cmd_AddCommand("-lookup", CL_LookUpRelease_f);
    Cmd_AddCommand("+lookdown", CL_LookDownPress_f);
    Cmd_AddCommand("-lookdown", CL_LookDownRelease_f);
    Cmd_AddCommand("+strafe", CL_StrafePress_f);
    Cmd_AddCommand("-strafe", CL_StrafeRelease_f);
    Cmd_AddCommand("+moveleft", CL_MoveLeftPress_f);
    Cmd_AddCommand("-moveleft", CL_MoveLeftRelease_f);
    Cmd_AddCommand("+moveright", CL_MoveRightPress_f);
    Cmd_AddCommand("-moveright", CL_MoveRightRelease_f);
    Cmd_AddCommand("+speed", CL_SpeedPress_f);
    Cmd_AddCommand("-speed", CL_SpeedRelease_f);
    Cmd_AddCommand("+attack", CL_AttackPress_f);
    Cmd_AddCommand("-attack", CL_AttackRelease_f);
    Cmd_AddCommand("+use", CL_UsePress_f);
    Cmd_AddCommand("-use", CL_UseRelease_f);
    Cmd_AddCommand("+jump", CL_JumpPress_f);
    Cmd_AddCommand("-jump", CL_JumpRelease_f);
    Cmd_AddCommand("impulse", CL_Impulse_f);
    Cmd_AddCommand("i", CL_Impulse_f);
    Cmd_AddCommand("+klook", CL_KLookPress_f);
    Cmd_AddCommand("-klook", CL_KLookRelease_f);
    Cmd_AddCommand("+mlook", CL_MLookPress_f);
    Cmd_AddCommand("-mlook", CL_MLookRelease_f);
    Cmd_AddCommand("+button3", CL_Button3Press_f);
    Cmd_AddCommand("-button3", CL_Button3Release_f);
    Cmd_AddCommand("+button4", CL_Button4Press_f);
    Cmd_AddCommand("-button4", CL_Button4Release_f);
    Cmd_AddCommand("+button5", CL_Button5Press_f);
    Cmd_AddCommand("-button5", CL_Button5Release_f);
    Cmd_AddCommand("+button6", CL_Button6Press_f);
    Cmd_AddCommand("-button6", CL_Button6Release_f);
    Cmd_AddCommand("+button7", CL_Button7Press_f);
    Cmd_AddCommand("-button7", CL_Button7Release_f);
    Cmd_AddCommand("+button8", CL_Button8Press_f);
    Cmd_AddCommand("-button8", CL_Button8Release_f);
}
