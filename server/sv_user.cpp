// Client messages and player movement: reading each client's messages, the commands a client
// may run on the server, the move command, and applying it to the player's entity (punch
// decay, view and body angles, then water, ground or air movement with friction and
// acceleration). Physics then moves the entity by its velocity.
// A client's command runs only when its whole first word names one of the allowed commands,
// and only as that command (never as an alias or a cvar). Numbers from the network that are not
// finite are refused.
#include "common/local_client.h"
#include "server/server.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/protocol.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/host.h"
#include "foundation/sys.h"
#include "server/world.h"

// The movement state of the player being moved.
static EntityFields* sv_player_fields;
// Scratch for one move: SV_SwimMove fills these axes from v_angle, SV_WalkOrAirMove from angles,
// so they mean nothing across calls.
static Vector3 sv_forward, sv_right, sv_up;
// Unit direction the player wants to go. SV_WalkOrAirMove sets it before SV_ApplyAcceleration
// reads it; swimming does not use it.
static Vector3 sv_wishdir;
static float sv_wishspeed;
static int sv_onground;
static MoveCommand sv_cmd;

static float FrameTime()
{
    return float(host_delta);
}

// ---------------------------------------------------------------------------------------------
// Commands a client may run.

static const char* const sv_client_commands[] = {
    "status", "god", "notarget", "fly", "name", "noclip", "say", "say_team", "tell", "color",
    "kill", "pause", "spawn", "begin", "prespawn", "kick", "ping", "give", "ban", "kcexec",
};

// Matches whole words without regard to case; null or blank text is refused. The tokens of text
// stay behind in the command system, and RunClientCommand reads them.
int SV_ClientCommandAllowed(const char* text)
{
    if (!text)
        return 0;
    // The first word exactly as the dispatcher will see it.
    Cmd_Tokenize(text);
    if (Cmd_ArgCount() < 1)
        return 0;
    const char* word = Cmd_ArgAt(0);
    for (const char* allowed : sv_client_commands)
        if (!COM_CompareNoCase(word, allowed))
            return 1;
    return 0;
}

// The order of the two tests matters: SV_ClientCommandAllowed tokenizes the text, and only then is
// Cmd_ArgAt(0) the first word of this text.
static void RunClientCommand(const char* text)
{
    if (SV_ClientCommandAllowed(text) && Cmd_IsCommandNoCase(Cmd_ArgAt(0)))
        Cmd_RunLine(text, CMDORIGIN_CLIENT);
    else
        Console_DevPrintf("%s tried to %s\n", host_client->name, text);
}

// Sends to host_client, so the caller must have set it; with none, the text is dropped. Text
// longer than 1023 characters is cut to fit the buffer.
void SV_RexecClient(const char* fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    if (host_client)
        Proto_WriteStringMessage(&host_client->message, svc_rexec, text);
}

// ---------------------------------------------------------------------------------------------
// Reading.

void SV_ReadMoveCommand(ClientSlot* client)
{
    // The whole move is read before any value is judged, so a refused number does not shift where
    // the next command is read.
    MoveMsg move = {};
    Proto_ReadMove(&move, impaim.value != 0.0f);
    EntityFields* fields = ED_Fields(client->player_edict);

    // A sample is the server time minus the time sent in the move: 12.50 - 12.42 gives 0.08
    // seconds. The remainder makes ping_times a ring in which a new sample replaces the oldest.
    if (std::isfinite(move.time)) {
        client->ping_times[client->num_pings % SV_PING_SAMPLES] =
            float(server_state.time) - move.time;
        client->num_pings++;
    }
    // One bad component refuses all three, and the previous view angles stay in force for the
    // command below.
    if (std::isfinite(move.angles.x) && std::isfinite(move.angles.y) &&
        std::isfinite(move.angles.z))
        fields->v_angle = move.angles;
    client->cmd.viewangles = fields->v_angle;
    client->cmd.forwardmove = float(move.forward);
    client->cmd.sidemove = float(move.side);
    client->cmd.upmove = float(move.up);
    fields->button0 = (move.buttons & MOVE_BUTTON_ATTACK) ? 1.0f : 0.0f;
    fields->button2 = (move.buttons & MOVE_BUTTON_JUMP) ? 1.0f : 0.0f;
    // A zero impulse is not stored, because several moves may be read before the entity is run and
    // a later one would wipe out a request still waiting.
    if (move.impulse)
        fields->impulse = float(move.impulse);
}

// Handles every waiting message, then returns 1; a result of 0 tells SV_ProcessClients to remove
// the client. When several moves are waiting, the last one read is the one that gets run.
int SV_ReadClientMessage()
{
    for (;;) {
        const int result = NET_GetMessage(host_client->connection);
        if (result == -1) {
            SysWin_StdoutPrintf("SV_ReadClientMessage: NET_GetMessage failed\n");
            return 0;
        }
        if (result == 0)
            return 1;

        NetMsg_ReadStart();
        for (;;) {
            // Checked before each command, since one just run may have made this client inactive.
            if (!host_client->active)
                return 0;
            if (netmsg_bad_read) {
                Console_Printf("SV_ReadClientMessage: badread\n");
                return 0;
            }
            const int command = NetMsg_ReadChar();
            if (command == -1)
                break;
            switch (command) {
            case clc_nop:
                SysWin_StdoutPrintf("clc_nop\n");
                break;
            case clc_disconnect:
                return 0;
            case clc_movement:
                SV_ReadMoveCommand(host_client);
                break;
            case clc_command: {
                const char* text = NetMsg_ReadString();
                if (netmsg_bad_read)
                    break;  // reported at the top of the loop
                RunClientCommand(text);
                break;
            }
            default:
                Console_Printf("SV_ReadClientMessage: unknown command char, val %d\n", command);
                return 0;
            }
        }
    }
}

void SV_ProcessClients()
{
    for (int i = 0; i < server_persistent.max_clients; i++) {
        ClientSlot* client = &server_persistent.slots[i];
        if (!client->active)
            continue;
        // The command code and SV_RunClientMove take their client and entity from these globals,
        // so both must be set before any message is read.
        host_client = client;
        host_player = client->player_edict;
        if (!SV_ReadClientMessage()) {
            Host_RemoveClient(0);
            continue;
        }
        // Cleared so that movement sent before spawning is not carried into the first real move.
        if (!client->spawned) {
            memset(&client->cmd, 0, sizeof client->cmd);
            continue;
        }
        // With a single client slot, movement also stops while the keys go elsewhere than the
        // game; messages are still read.
        if (!server_state.paused && (server_persistent.max_clients > 1 || key_dest == KEYDEST_GAME))
            SV_RunClientMove();
    }
}

// ---------------------------------------------------------------------------------------------
// Moving.

void SV_DecayPunchAngle()
{
    // Normalizing leaves the direction in punch and returns its old length, which shrinks by 10
    // per second: length 4 becomes 3 after 0.1 seconds. The floor at 0 keeps the punch from
    // swinging to the opposite side.
    Vector3& punch = sv_player_fields->punchangle;
    float length = Math_Normalize(&punch);
    length -= 10.0f * FrameTime();
    if (length < 0)
        length = 0;
    punch = Math_Scale(punch, length);
}

// Replaces ordinary movement while FL_WATERJUMP is set. Horizontal velocity is held at movedir,
// also on the move that clears the flag, and the vertical part is left alone.
void SV_EndWaterJump()
{
    EntityFields* fields = sv_player_fields;
    if (server_state.time > fields->teleport_time || !fields->waterlevel) {
        fields->flags = float(int(fields->flags) & ~FL_WATERJUMP);
        fields->teleport_time = 0;
    }
    fields->velocity.x = fields->movedir.x;
    fields->velocity.y = fields->movedir.y;
}

// Uses the full view axes, pitch included, so looking down and moving forward swims downward;
// upmove acts along the world's z.
void SV_SwimMove()
{
    EntityFields* fields = sv_player_fields;
    Math_AnglesToAxes(fields->v_angle, &sv_forward, &sv_right, &sv_up);
    Vector3 wishvel;
    for (int i = 0; i < 3; i++)
        wishvel[i] = sv_forward[i] * sv_cmd.forwardmove + sv_right[i] * sv_cmd.sidemove;
    // With no input the player sinks: a wish of 60 downward becomes a target speed of 42 after the
    // 0.7 below.
    if (!sv_cmd.forwardmove && !sv_cmd.sidemove && !sv_cmd.upmove)
        wishvel.z -= 60;
    else
        wishvel.z += sv_cmd.upmove;

    float wishspeed = Math_Length(wishvel);
    if (wishspeed > sv_maxspeed.value) {
        wishvel = Math_Scale(wishvel, sv_maxspeed.value / wishspeed);
        wishspeed = sv_maxspeed.value;
    }
    // Only the speed needs reducing, as wishvel is normalized before it is used as a direction.
    wishspeed *= 0.7f;

    const float speed = Math_Length(fields->velocity);
    // Stays 0 for a player at rest, which skips the division by speed and leaves the whole wished
    // speed to be gained.
    float newspeed = 0;
    if (speed) {
        newspeed = speed - FrameTime() * speed * sv_friction.value;
        if (newspeed < 0)
            newspeed = 0;
        fields->velocity = Math_Scale(fields->velocity, newspeed / speed);
    }
    if (!wishspeed)
        return;
    // Measured against total speed, not the part along the wish as in SV_ApplyAcceleration: at 200
    // with a wish of 224, at most 24 is added in whatever direction.
    const float addspeed = wishspeed - newspeed;
    if (addspeed <= 0)
        return;
    Math_Normalize(&wishvel);
    float accelspeed = sv_accelerate.value * wishspeed * FrameTime();
    if (accelspeed > addspeed)
        accelspeed = addspeed;
    fields->velocity = Math_MultiplyAdd(fields->velocity, accelspeed, wishvel);
}

void SV_ApplyGroundFriction()
{
    EntityFields* fields = sv_player_fields;
    Vector3& vel = fields->velocity;
    const float speed = std::sqrt(vel.x * vel.x + vel.y * vel.y);
    if (!speed)
        return;

    // Near an edge the player stops faster, so he does not slide off it.
    Vector3 start, stop;
    // A point trace from foot height, 16 units ahead along the motion, going 34 down. A fraction
    // of 1 means no floor was met there, so edgefriction applies.
    start.x = stop.x = fields->origin.x + vel.x / speed * 16;
    start.y = stop.y = fields->origin.y + vel.y / speed * 16;
    start.z = fields->origin.z + fields->mins.z;
    stop.z = start.z - 34;
    const Vector3 zero = {0, 0, 0};
    const TraceResult trace = SV_TraceBox(start, zero, zero, stop, MOVE_NOMONSTERS, host_player);
    const float friction =
        trace.fraction == 1.0f ? sv_friction.value * edgefriction.value : sv_friction.value;

    // Below sv_stopspeed the loss no longer shrinks with speed, so the player really comes to
    // rest. With stopspeed 100, friction 4 and a 0.01 second frame, 300 drops by 12 but 50 still
    // drops by 4.
    const float control = speed < sv_stopspeed.value ? sv_stopspeed.value : speed;
    float newspeed = speed - FrameTime() * control * friction;
    if (newspeed < 0)
        newspeed = 0;
    vel = Math_Scale(vel, newspeed / speed);
}

// Limits only the speed along sv_wishdir: with a wish of 320 and 310 already that way, at most 10
// is added. Sideways motion is left to friction.
void SV_ApplyAcceleration()
{
    Vector3& vel = sv_player_fields->velocity;
    const float currentspeed = Math_Dot(vel, sv_wishdir);
    const float addspeed = sv_wishspeed - currentspeed;
    if (addspeed <= 0)
        return;
    float accelspeed = sv_accelerate.value * FrameTime() * sv_wishspeed;
    if (accelspeed > addspeed)
        accelspeed = addspeed;
    vel = Math_MultiplyAdd(vel, accelspeed, sv_wishdir);
}

void SV_ApplyAirAcceleration(Vector3 wishveloc)
{
    Vector3& vel = sv_player_fields->velocity;
    float wishspd = Math_Normalize(&wishveloc);
    // The cap bounds the speed gained along the wish, while the rate below still uses the uncapped
    // sv_wishspeed. Moving at 300 with a wish at right angles, the player can gain up to 30
    // sideways, which lets him steer in the air.
    if (wishspd > 30)
        wishspd = 30;
    const float addspeed = wishspd - Math_Dot(vel, wishveloc);
    if (addspeed <= 0)
        return;
    float accelspeed = sv_accelerate.value * sv_wishspeed * FrameTime();
    if (accelspeed > addspeed)
        accelspeed = addspeed;
    vel = Math_MultiplyAdd(vel, accelspeed, wishveloc);
}

void SV_WalkOrAirMove()
{
    EntityFields* fields = sv_player_fields;
    Math_AnglesToAxes(fields->angles, &sv_forward, &sv_right, &sv_up);
    float fmove = sv_cmd.forwardmove;
    const float smove = sv_cmd.sidemove;
    // Just after a teleport the player cannot back into the teleporter again.
    if (server_state.time < fields->teleport_time && fmove < 0)
        fmove = 0;

    Vector3 wishvel;
    wishvel.x = sv_forward.x * fmove + sv_right.x * smove;
    wishvel.y = sv_forward.y * fmove + sv_right.y * smove;
    wishvel.z = int(fields->movetype) != MOVETYPE_WALKER ? sv_cmd.upmove : 0.0f;

    sv_wishdir = wishvel;
    sv_wishspeed = Math_Normalize(&sv_wishdir);
    // Both forms of the wish are capped, since ghost and air movement use wishvel and ground
    // movement uses sv_wishspeed. The unit sv_wishdir needs no change.
    if (sv_wishspeed > sv_maxspeed.value) {
        wishvel = Math_Scale(wishvel, sv_maxspeed.value / sv_wishspeed);
        sv_wishspeed = sv_maxspeed.value;
    }

    if (int(fields->movetype) == MOVETYPE_GHOST) {
        fields->velocity = wishvel;
    } else if (sv_onground) {
        // Friction comes first, so acceleration measures the slowed speed and can make up the
        // loss.
        SV_ApplyGroundFriction();
        SV_ApplyAcceleration();
    } else {
        SV_ApplyAirAcceleration(wishvel);
    }
}

// Needs host_client and host_player set. It stores sv_player_fields first because the movement
// functions it calls work through that pointer.
void SV_RunClientMove()
{
    EntityFields* fields = ED_Fields(host_player);
    sv_player_fields = fields;
    if (int(fields->movetype) == MOVETYPE_THINKONLY)
        return;
    sv_onground = (int(fields->flags) & FL_ONGROUND) != 0;
    // Done before the health test, so the punch also fades for a dead player, who gets no further
    // movement here.
    SV_DecayPunchAngle();
    if (fields->health <= 0)
        return;

    sv_cmd = host_client->cmd;
    fields->angles.z = LocalClient_StrafeRoll(fields->angles, fields->velocity) * 4;
    // While fixangle is set the entity's own pitch and yaw are kept. Otherwise the body takes a
    // third of the view pitch, negated: 30 gives -10.
    if (!fields->fixangle) {
        fields->angles.x = -(fields->v_angle.x + fields->punchangle.x) / 3;
        fields->angles.y = fields->v_angle.y + fields->punchangle.y;
    }

    if (int(fields->flags) & FL_WATERJUMP) {
        SV_EndWaterJump();
        return;
    }
    if (fields->waterlevel >= 2 && int(fields->movetype) != MOVETYPE_GHOST)
        SV_SwimMove();
    else
        SV_WalkOrAirMove();
}

// Samples the floor at six points 36 to 96 units ahead and sets idealpitch only for level ground
// or an even slope; otherwise the old value stays.
void SV_ComputeIdealPitch()
{
    EntityFields* fields = ED_Fields(host_player);
    if (!(int(fields->flags) & FL_ONGROUND))
        return;

    static constexpr int STEPS = 6;
    const float yaw = fields->angles.y * float(M_PI) * 2 / 360;
    const Vector3 zero = {0, 0, 0};
    float z[STEPS];
    for (int i = 0; i < STEPS; i++) {
        Vector3 top;
        top.x = fields->origin.x + std::cos(yaw) * (i + 3) * 12;
        top.y = fields->origin.y + std::sin(yaw) * (i + 3) * 12;
        top.z = fields->origin.z + fields->view_ofs.z;
        Vector3 bottom = top;
        bottom.z -= 160;
        const TraceResult trace = SV_TraceBox(top, zero, zero, bottom, MOVE_NOMONSTERS, host_player);
        if (trace.allsolid || trace.fraction == 1.0f)
            return;  // looking at a wall or off a ledge: leave the pitch alone
        z[i] = top.z + trace.fraction * (bottom.z - top.z);
    }

    int dir = 0, steps = 0;
    for (int j = 1; j < STEPS; j++) {
        // Truncation makes height changes under one unit count as level.
        const int step = int(z[j] - z[j - 1]);
        if (step == 0)
            continue;
        // The size must match as well as the sign: rises of 8 and 8 pass, 8 and 16 do not.
        if (dir && step != dir)
            return;  // mixed changes
        steps++;
        dir = step;
    }
    if (!dir) {
        fields->idealpitch = 0;
        return;
    }
    // A single step is not taken for a slope. Two rises of 8 with a scale of 0.8 give -6.4.
    if (steps < 2)
        return;
    fields->idealpitch = -dir * sv_idealpitchscale.value;
}

int SV_TurnLocalPlayer(float degrees)
{
    // The player entity is the game program's: without a running level there is none to turn.
    if (!server_state.active || !pr_global_struct || !PR_IsEntityValue(pr_global_struct->self))
        return 0;
    EntityFields* fields = ED_Fields(PROG_TO_EDICT(pr_global_struct->self));
    fields->v_angle.y += degrees;
    if (fields->v_angle.y > 360)
        fields->v_angle.y -= 360;
    fields->angles.y = fields->v_angle.y;
    // Keeps SV_RunClientMove from recomputing the body angles set here.
    fields->fixangle = 1;
    return 1;
}
