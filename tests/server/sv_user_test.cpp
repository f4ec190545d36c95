// What a client sends: the client-message byte table over loopback (nop, moves with both angle
// encodings, truncated and unknown messages, the commands a client may and may not run, numbers
// that are not finite), and the player movement the move then drives (swimming, walking, the
// ideal pitch on flat and stepped floors).
#include "tests/server/sv_fixture.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Fixture for driving the server from the client's end of a loopback connection. A test attaches a
// client, sends it raw bytes or fills in a move, calls one server function and then looks at the
// slot, the player's fields or the log.
class UserTest : public ServerTest {
protected:
    // Null until Attach or the test itself points it at the first slot, which is possible only
    // after a level has been spawned and a client connected.
    ClientSlot* slot = nullptr;

    // The order matters: the level must run before a client can connect, and the slot is read
    // after that. The loop discards what the server has sent so far. The functions under test take
    // no client argument, so host_client and host_player must be set before they are called.
    void Attach()
    {
        Spawn("start");
        Connect();
        slot = &server_persistent.slots[0];
        ServerFrame();
        while (!ClientReceive().empty()) {
        }
        host_client = slot;
        host_player = slot->player_edict;
    }
};

// Message writing helpers for the table.
std::string Bytes(std::function<void(MessageBuffer*)> write)
{
    uint8_t data[1024];
    MessageBuffer m = {0, 0, data, sizeof data, 0};
    write(&m);
    // The length is passed explicitly because a message may hold zero bytes, which would otherwise
    // end the string early.
    return std::string(reinterpret_cast<const char*>(data), size_t(m.cursize));
}

// Writes the fields in the order the server reads them. Nothing in the message says which angle
// encoding was used, so float_angles must agree with the impaim setting when the server reads it.
std::string Move(float time, Vector3 angles, bool float_angles, int forward, int side, int up,
                 int buttons, int impulse)
{
    return Bytes([&](MessageBuffer* m) {
        SZ_PutByte(m, clc_movement);
        SZ_PutFloat(m, time);
        for (int i = 0; i < 3; i++) {
            if (float_angles)
                SZ_PutFloat(m, angles[i]);
            else
                SZ_PutAngle(m, angles[i]);
        }
        SZ_PutShort(m, forward);
        SZ_PutShort(m, side);
        SZ_PutShort(m, up);
        SZ_PutByte(m, buttons);
        SZ_PutByte(m, impulse);
    });
}

std::string Command(const char* text)
{
    return Bytes([&](MessageBuffer* m) {
        SZ_PutByte(m, clc_command);
        SZ_PutString(m, text);
    });
}

// One message and its expected outcome. The impaim setting is derived from float_angles, so that
// flag has to match the way the bytes were built.
struct MessageCase {
    const char* what;
    std::string bytes;
    bool float_angles;
    // Expected result of SV_ReadClientMessage: 1 when the client stays, 0 when it is to be
    // dropped, as for a truncated, unknown or disconnect message.
    int keep;
    const char* log;    // a line the console shows, or null
    // Each say adds its text and a bar, so "say a" and "say b" in one message give "a|b|".
    const char* said;   // what the "say" command got
    // Runs after the message has been read; null when the result, log and said text are enough.
    std::function<void(ClientSlot*, EntityFields*)> check;
};

TEST_F(UserTest, ClientMessageTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const MessageCase cases[] = {
        {"nop", std::string(1, char(clc_nop)), false, 1, nullptr, "", nullptr},
        {"move with angle bytes", Move(1.0f, {45, 90, 0}, false, 200, -100, 50, 3, 9), false, 1,
         nullptr, "",
         [](ClientSlot* c, EntityFields* p) {
             // An angle byte has steps of 360/256, about 1.41 degrees, so 1.5 allows for one step.
             EXPECT_NEAR(p->v_angle.x, 45, 1.5);
             EXPECT_NEAR(p->v_angle.y, 90, 1.5);
             EXPECT_EQ(c->cmd.forwardmove, 200);
             EXPECT_EQ(c->cmd.sidemove, -100);
             EXPECT_EQ(c->cmd.upmove, 50);
             // Buttons 3 is 1 + 2: two bits are set, and both buttons show as pressed.
             EXPECT_EQ(p->button0, 1);
             EXPECT_EQ(p->button2, 1);
             EXPECT_EQ(p->impulse, 9);
             EXPECT_EQ(c->num_pings, 1);
         }},
        {"move with float angles", Move(1.0f, {12.25f, -170.5f, 3}, true, 0, 0, 0, 0, 0), true, 1,
         nullptr, "",
         [](ClientSlot*, EntityFields* p) {
             EXPECT_FLOAT_EQ(p->v_angle.x, 12.25f);
             EXPECT_FLOAT_EQ(p->v_angle.y, -170.5f);
             EXPECT_EQ(p->button0, 0);
             EXPECT_EQ(p->impulse, 0);  // 0 keeps the previous impulse
         }},
        {"move with numbers that are not finite", Move(nan, {nan, 10, 0}, true, 10, 0, 0, 0, 0),
         true, 1, nullptr, "",
         [](ClientSlot* c, EntityFields* p) {
             // A time that is not a number adds no ping sample, yet the message is kept and the
             // fields after the bad floats are still taken.
             EXPECT_EQ(c->num_pings, 0);
             EXPECT_FALSE(std::isnan(p->v_angle.x));
             EXPECT_EQ(c->cmd.forwardmove, 10);
         }},
        {"truncated move", std::string{char(clc_movement), 1, 2}, false, 0,
         "SV_ReadClientMessage: badread\n", "", nullptr},
        {"unknown command", std::string(1, char(7)), false, 0,
         "SV_ReadClientMessage: unknown command char, val 7\n", "", nullptr},
        {"disconnect", std::string(1, char(clc_disconnect)), false, 0, nullptr, "", nullptr},
        {"say", Command("say hi"), false, 1, nullptr, "hi|", nullptr},
        {"say in capitals", Command("SAY hi"), false, 1, nullptr, "hi|", nullptr},
        {"quit is refused", Command("quit"), false, 1, "unconnected tried to quit\n", "", nullptr},
        {"a longer word is refused", Command("godx 1"), false, 1, "unconnected tried to godx 1\n",
         "", nullptr},
        {"sayx is not say", Command("sayx hi"), false, 1, "unconnected tried to sayx hi\n", "",
         nullptr},
        {"two commands in one message", std::string(1, char(clc_nop)).append(Command("say a")).append(Command("say b")),
         false, 1, nullptr, "a|b|", nullptr},
    };
    Cvar_SetNumber("developer", 1);
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.what);
        ResetServer();
        // The said text builds up from call to call, so it is emptied to keep one case from
        // answering for the next.
        SaidText().clear();
        Cvar_SetNumber("impaim", c.float_angles ? 1.0f : 0.0f);
        Attach();
        // The log also spans all cases. Searching from this mark keeps a line printed by an
        // earlier case from satisfying this one.
        const size_t log_before = Log().size();
        ClientSend(c.bytes, false);
        EXPECT_EQ(SV_ReadClientMessage(), c.keep);
        if (c.log) {
            EXPECT_NE(Log().find(c.log, log_before), std::string::npos);
        }
        if (OwnSay()) {
            EXPECT_EQ(SaidText(), c.said);
        }
        // Whatever ran, nothing the table accepts is reported as refused.
        if (c.keep && !c.log) {
            EXPECT_EQ(Log().find("tried to", log_before), std::string::npos);
        }
        if (c.check)
            c.check(slot, F(slot->player_edict));
    }
}

TEST_F(UserTest, OnlyTheWholeFirstWordOfAnAllowedCommandCounts)
{
    // Leading spaces and letter case do not matter, but the word must match in full. A semicolon
    // does not end it, so "say;quit" is refused, and so is an empty line.
    const struct {
        const char* text;
        int allowed;
    } cases[] = {
        {"god", 1}, {"GOD", 1}, {"  say hi", 1}, {"kcexec x", 1}, {"tell a b", 1},
        {"godx", 0}, {"sayhi", 0}, {"say;quit", 0}, {"quit", 0}, {"", 0}, {"exec x.cfg", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SV_ClientCommandAllowed(c.text), c.allowed) << c.text;

    // An allowed word that is no command here (only an alias of that name) runs nothing.
    Attach();
    Cvar_SetNumber("developer", 1);
    // If the client's "god" were expanded as an alias, "aliased" would turn up in the said text.
    Cmd_RunLine("alias god say aliased", CMDORIGIN_LOCAL);
    const size_t log_before = Log().size();
    ClientSend(Command("god"), false);
    // A command that is not run does not cost the client its connection.
    EXPECT_EQ(SV_ReadClientMessage(), 1);
    EXPECT_EQ(SaidText(), "");
    if (!Cmd_IsDefined("god")) {
        EXPECT_NE(Log().find("unconnected tried to god\n", log_before), std::string::npos);
    }
}

TEST_F(UserTest, ADroppedClientLeavesItsSlot)
{
    Attach();
    ClientSend(std::string(1, char(clc_disconnect)));
    // Reads the waiting disconnect and acts on it, freeing both the slot and the network
    // connection.
    SV_ProcessClients();
    EXPECT_FALSE(slot->active);
    EXPECT_EQ(net_activeconnections, 0);
}

TEST_F(UserTest, SwimmingWithNoInputSinks)
{
    WriteMap(MapC_WaterPool(), "pool");
    Spawn("pool");
    Connect();
    slot = &server_persistent.slots[0];
    host_client = slot;
    host_player = slot->player_edict;
    EntityFields* p = F(host_player);
    p->movetype = MOVETYPE_WALKER;
    p->health = 100;
    p->origin = {0, 0, -64};
    p->mins = {-16, -16, -24};
    p->maxs = {16, 16, 32};
    p->view_ofs = {0, 0, 22};
    p->velocity = {0, 0, 0};
    // Must follow the origin and view offset, which put the eyes at z -42. Asserting level 3 makes
    // a changed pool fail here, not later as a puzzling speed.
    SV_ProbeWaterLevel(host_player);
    ASSERT_EQ(p->waterlevel, 3);
    slot->cmd = {};
    SV_RunClientMove();
    // With an empty command the swimmer drifts down, and a single move from rest gains the full
    // speed.
    EXPECT_NEAR(p->velocity.z, -42, 1e-3);  // 60 x 0.7
    EXPECT_NEAR(p->velocity.x, 0, 1e-6);
}

TEST_F(UserTest, WalkingAcceleratesAlongTheBodyYaw)
{
    Attach();
    EntityFields* p = F(host_player);
    p->movetype = MOVETYPE_WALKER;
    p->health = 100;
    p->flags = FL_ONGROUND;
    p->v_angle = {0, 90, 0};
    p->velocity = {0, 0, 0};
    // Yaw 90 points along +y, so the forward speed must appear in y and leave x at zero.
    slot->cmd = {{0, 90, 0}, 400, 0, 0};
    SV_RunClientMove();
    EXPECT_NEAR(p->angles.y, 90, 1e-4);
    // The wish speed is capped at sv_maxspeed, and one frame of acceleration reaches it.
    EXPECT_NEAR(p->velocity.y, 320, 1e-2);
    EXPECT_NEAR(p->velocity.x, 0, 1e-2);
    // Dead players do not move.
    p->velocity = {0, 0, 0};
    // The forward command of 400 is still in the slot, so only the lack of health can keep the
    // velocity at zero.
    p->health = 0;
    SV_RunClientMove();
    EXPECT_EQ(p->velocity.y, 0);
}

TEST_F(UserTest, IdealPitchOnFlatAndSteppedFloors)
{
    MapDescription m = MapC_BoxRoom();
    // Eight steps, from x 24 to 36 with its top at 8, up to x 108 to 120 with its top at 64.
    for (int k = 0; k < 8; k++) {
        MapBox step;
        step.mins[0] = 24 + 12 * k, step.mins[1] = -16, step.mins[2] = 0;
        step.maxs[0] = 36 + 12 * k, step.maxs[1] = 16, step.maxs[2] = 8 * (k + 1);
        m.boxes.push_back(step);
    }
    WriteMap(m, "rising");
    Spawn("rising");
    host_player = EDICT_NUM(1);
    EntityFields* p = F(host_player);
    // From x 6, distances that are multiples of 12 land mid-step: 30, 42, 54 and so on.
    p->origin = {6, 0, 25};
    // Puts the eye at z 125, clear of the highest step at 64; an offset of 22 would leave it at
    // 47.
    p->view_ofs = {0, 0, 100};
    p->flags = FL_ONGROUND;

    p->angles = {0, 180, 0};  // facing the flat floor
    // A stale value, so that the 0 below proves the pitch was written.
    p->idealpitch = 5;
    SV_ComputeIdealPitch();
    EXPECT_FLOAT_EQ(p->idealpitch, 0);

    p->angles = {0, 0, 0};  // facing the steps: 8 up for every 12 ahead
    SV_ComputeIdealPitch();
    // The rise of 8 per step times 0.8, negative because the view tilts up.
    EXPECT_NEAR(p->idealpitch, -6.4f, 1e-4);

    p->flags = 0;  // in the air nothing changes
    // Differs from both earlier results, so any write would show.
    p->idealpitch = 3;
    SV_ComputeIdealPitch();
    EXPECT_EQ(p->idealpitch, 3);
}

}  // namespace
