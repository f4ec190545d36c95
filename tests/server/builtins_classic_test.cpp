// The classic built-ins: the pure helpers (vector math, yaw and angles, number and vector
// text), the send rule that decides between acting on the local client and sending a message,
// the message writers per destination, precaching, light styles and the level change.
#include "tests/server/progs_fixture.h"

#include "client/client.h"
#include "common/protocol.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "render/gl_rmisc.h"
#include "server/progs/pr_builtins.h"

#include <cmath>
#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;

// Joins two byte runs into a new one and leaves both inputs alone, so an expected message can be
// built up piece by piece.
Bytes Cat(const Bytes& a, const Bytes& b)
{
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Kit assembly whose calls go through the built-in table. Its results land in the globals r, rv
// and rs, and the two-part bprint shows up in the log, so a wrongly filled slot appears as a wrong
// value or missing text.
const char* const PROGRAM = R"(
.file "builtins.kasm"
.global float r
.global vector rv
.global string rs
.function test()
    CALL ftos(2.5) -> rs
    CALL vectoangles('1 1 0') -> rv
    CALL vlen('3 4 0') -> r
    CALL bprint("from the ", "program\n")
.end
)";

// Calls the built-ins without the interpreter: F, V, S and E write parameters into the program's
// globals, Call sets the argument count and runs the C++ function, and the Result helpers read the
// return words. Parameters stay in the globals between calls, so a test often sets just what
// changes.
class Builtins : public ProgsTest {
protected:
    static constexpr int MAX_CLIENTS = 4;
    // Twice MAX_CLIENTS, so slots exist that are neither active nor below the client limit. Tests
    // use entity 6 as an edict that is not a client.
    static constexpr int SLOTS = 8;

    static ClientSlot* Slots()
    {
        // Allocated once and never freed, so pointers to the slots and their message data hold
        // across tests. Whatever SetUp does not reset, such as spawn_parms, carries over from the
        // test before.
        static std::vector<ClientSlot>* slots = new std::vector<ClientSlot>(SLOTS);
        return slots->data();
    }
    static void Init(MessageBuffer& buf, uint8_t* data, int size, int allowoverflow = 0)
    {
        // Starting from a fresh MessageBuffer empties it. With allowoverflow left at 0, writing
        // past maxsize is a run error, which the message writer test depends on.
        buf = MessageBuffer{};
        buf.data = data;
        buf.maxsize = size;
        buf.allowoverflow = allowoverflow;
    }

    // Has to work more than once within a test, because SendRuleMatrix calls it for each
    // situation. Edicts and the self global are set after Load, which brings in the program they
    // belong to.
    void SetUp() override
    {
        ProgsTest::SetUp();
        Load(PROGRAM, 8);
        Cbuf_Allocate();
        PR_InstallClassicBuiltins();
        Init(server_state.datagram, server_state.datagram_data, SV_DATAGRAM_SIZE);
        Init(server_state.reliable_datagram, server_state.reliable_datagram_data, SV_DATAGRAM_SIZE);
        Init(server_state.signon, server_state.signon_data, SV_SIGNON_SIZE);
        server_state.state = SERVER_STATE_ACTIVE;
        server_persistent.max_clients = MAX_CLIENTS;
        server_persistent.slot_limit = SLOTS;
        server_persistent.slots = Slots();
        // Slot i belongs to edict i + 1, because edict 0 is not a client. The first four slots are
        // active and spawned, and client buffers are the ones allowed to overflow.
        for (int i = 0; i < SLOTS; ++i) {
            ClientSlot& slot = Slots()[i];
            slot.active = slot.spawned = i < MAX_CLIENTS;
            slot.player_edict = EDICT_NUM(i + 1);
            Init(slot.message, slot.message_data, MAX_MSGLEN, 1);
        }
        // The default is single player, where the send rule says no. A test that expects messages
        // from the rule's built-ins must choose another situation.
        Situation(CONN_CONNECTED, 0, 0, 0);
        pr_sysglobals->self = Entity(1);
    }

    // Sets the four inputs of the send rule. The two game mode cvars are written through their
    // value fields, without going through Cvar_Set.
    static void Situation(ClientConnState state, int recording, float dm, float co)
    {
        client_conn.state = state;
        client_conn.recording = recording;
        deathmatch.value = dm;
        coop.value = co;
    }

    // Each parameter takes three globals so that a vector fits: parameter 2 starts 6 words after
    // PROGS_OFS_PARM0, and word picks the axis.
    static ProgsWord& Parm(int n, int word = 0) { return pr_globals[PROGS_OFS_PARM0 + 3 * n + word]; }
    static void F(int n, float v) { Parm(n).f = v; }
    static void V(int n, Vector3 v)
    {
        for (int axis = 0; axis < 3; ++axis)
            Parm(n, axis).f = v[axis];
    }
    // Strings travel through the globals as integer handles. PR_EngineString makes one from C text
    // and ResultString turns one back.
    static void S(int n, const char* text) { Parm(n).i = PR_EngineString(text); }
    static void E(int n, int number) { Parm(n).i = Entity(number); }
    // The count matters to built-ins that join a variable number of strings: a stale count would
    // add or drop parts of the text.
    static void Call(BuiltinFunction fn, int argc)
    {
        pr_argument_count = argc;
        fn();
    }
    static float ResultFloat() { return pr_globals[PROGS_OFS_RETURN].f; }
    // Global 1 is also where a float result lands, so a test can read a float as x of this vector.
    static Vector3 ResultVector()
    {
        return {pr_globals[1].f, pr_globals[2].f, pr_globals[3].f};
    }
    static std::string ResultString() { return PR_GetString(pr_globals[PROGS_OFS_RETURN].i); }
    static Bytes Contents(const MessageBuffer& buf) { return {buf.data, buf.data + buf.cursize}; }
    // Client numbers start at 1 and match entity numbers, hence the step down to the slot index.
    static Bytes Message(int client_number) { return Contents(Slots()[client_number - 1].message); }

    // A run error: the game ends and the console names the reason.
    void ExpectRunError(const std::function<void()>& call, const std::string& text)
    {
        // Searching from this point on keeps an equal message from an earlier call from passing
        // the check.
        const size_t before = Log().size();
        EXPECT_THROW(call(), HostAbort);
        EXPECT_NE(Log().substr(before).find(text), std::string::npos) << text << "\n" << Log();
    }
};

TEST_F(Builtins, TheProgramReachesTheClassicSlots)
{
    Run("test");
    EXPECT_EQ(std::string(PR_GetString(Global("rs")->i)), "2.5");
    EXPECT_FLOAT_EQ(Global("rv")[1].f, 45);
    EXPECT_FLOAT_EQ(Global("r")->f, 5);
    EXPECT_NE(Log().find("from the program\n"), std::string::npos);
    // These table entries hold the handler that raises the run error, so a call to one ends the
    // game with a named reason.
    for (int slot : {0, 5, 33, 39, 42, 50, 60, 66, 71})
        ExpectRunError([&] { Call(pr_builtintable[slot], 0); }, "unimplemented builtin");
}

TEST_F(Builtins, VectorYawAndAngleHelpers)
{
    struct Case {
        BuiltinFunction fn;
        Vector3 in;
        Vector3 out;  // a float result is out.x
    };
    // Angles come out in 0 to 360. For (0, -1, 0) the arctangent is -90, which becomes 270. For
    // (-1, 0, -1) the yaw is 180 and the pitch is -45, stored as 315. A vector without length or
    // without a horizontal part must not divide by zero or give a stray yaw.
    const std::vector<Case> cases = {
        {PF_NormalizeVec, {3, 4, 0}, {0.6f, 0.8f, 0}},
        {PF_NormalizeVec, {0, 0, 0}, {0, 0, 0}},
        {PF_VecLength, {3, 4, 0}, {5, 0, 0}},
        {PF_VecYaw, {1, 1, 0}, {45, 0, 0}},
        {PF_VecYaw, {0, 0, 5}, {0, 0, 0}},
        {PF_VecYaw, {-1, 0, 0}, {180, 0, 0}},
        {PF_VecYaw, {0, -1, 0}, {270, 0, 0}},
        {PF_VecYaw, {1, 2, 0}, {63, 0, 0}},  // 63.43 truncated
        {PF_DirectionAngles, {0, 0, -1}, {270, 0, 0}},
        {PF_DirectionAngles, {0, 0, 1}, {90, 0, 0}},
        {PF_DirectionAngles, {1, 1, 0}, {0, 45, 0}},
        {PF_DirectionAngles, {-1, 0, -1}, {315, 180, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << " " << c.in.y << " " << c.in.z);
        // The filler shows up a built-in that returns without writing its result, above all where
        // the expected answer is 0.
        pr_globals[1].f = pr_globals[2].f = pr_globals[3].f = -99;
        V(0, c.in);
        Call(c.fn, 1);
        const Vector3 out = ResultVector();
        EXPECT_NEAR(out.x, c.out.x, 1e-5);
        // The other helpers return a float, so y and z still hold the filler and are not compared.
        if (c.fn == PF_NormalizeVec || c.fn == PF_DirectionAngles) {
            EXPECT_NEAR(out.y, c.out.y, 1e-5);
            EXPECT_NEAR(out.z, c.out.z, 1e-5);
        }
    }
}

TEST_F(Builtins, RoundingHelpers)
{
    struct Case {
        BuiltinFunction fn;
        float in, out;
    };
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. 1e30 is far outside the int
    // range and must come back unchanged, which a plain trip through int would not do.
    const std::vector<Case> cases = {
        {PF_RoundNearest, 2.5f, 3},  {PF_RoundNearest, -2.5f, -3}, {PF_RoundNearest, 0.4f, 0},
        {PF_RoundNearest, -0.4f, 0}, {PF_RoundNearest, 1e30f, 1e30f}, {PF_RoundDown, -1.5f, -2},
        {PF_RoundUp, 1.2f, 2},       {PF_Absolute, -3, 3},
    };
    for (const Case& c : cases) {
        F(0, c.in);
        Call(c.fn, 1);
        EXPECT_FLOAT_EQ(ResultFloat(), c.out) << c.in;
    }
}

TEST_F(Builtins, NumberAndVectorTextStayInsideTheResultBuffer)
{
    // Whole numbers print without decimals and others without trailing zeros. The last text is the
    // exact value of the float nearest to 1e30, all 31 digits.
    const std::vector<std::pair<float, std::string>> numbers = {
        {2, "2"},
        {2.5f, "2.5"},
        {-0.25f, "-0.25"},
        {0.1f, "0.1"},
        {-7, "-7"},
        {1e30f, "1000000015047466219876688855040"},
    };
    for (const auto& [value, text] : numbers) {
        F(0, value);
        Call(PF_FloatToString, 1);
        EXPECT_EQ(ResultString(), text) << value;
    }
    // Each component has one decimal and is padded to five characters. 1000.0 needs six, so it
    // widens the text instead of losing digits.
    V(0, {1, -2.5f, 1000});
    Call(PF_VecToString, 1);
    EXPECT_EQ(ResultString(), "'  1.0  -2.5 1000.0'");

    // Each number has 39 digits before the point. With decimals, sign, blanks and quotes the text
    // needs 128 characters, and the result must stop one short of the buffer size to leave room
    // for the terminator.
    V(0, {3.4e38f, -3.4e38f, 3.4e38f});
    Call(PF_VecToString, 1);
    const std::string huge = ResultString();
    EXPECT_EQ(int(huge.size()), PF_STRING_RESULT_SIZE - 1);
    EXPECT_EQ(huge.substr(0, 8), "'3399999");
}

TEST_F(Builtins, JoinedTextIsCutAt255Characters)
{
    const std::string part(200, 'x');
    S(0, part.c_str());
    S(1, part.c_str());
    S(2, "tail");
    // Set by hand because PF_JoinStrings takes the first parameter to join and returns the text,
    // so Call cannot run it. From 0 the parts come to 404 characters and are cut; from 2 just the
    // tail is left, with nothing kept from the call before.
    pr_argument_count = 3;
    EXPECT_EQ(std::string(PF_JoinStrings(0)), std::string(255, 'x'));
    EXPECT_EQ(std::string(PF_JoinStrings(2)), "tail");
}

// The five built-ins that may act on the local client, in every situation of the send rule.
TEST_F(Builtins, SendRuleMatrix)
{
    struct Situ {
        const char* what;
        ClientConnState state;
        int recording;
        float dm, co;
        bool sends;
    };
    // Messages are sent unless the game is connected, not recording and has both modes at 0. Any
    // one of recording, coop, deathmatch or a dedicated server is enough to send.
    const std::vector<Situ> situations = {
        {"single player", CONN_CONNECTED, 0, 0, 0, false},
        {"single player recording", CONN_CONNECTED, 1, 0, 0, true},
        {"coop", CONN_CONNECTED, 0, 0, 1, true},
        {"deathmatch", CONN_CONNECTED, 0, 1, 0, true},
        {"dedicated, both 0", CONN_DEDICATED, 0, 0, 0, true},
        {"dedicated, coop", CONN_DEDICATED, 0, 0, 1, true},
    };
    static const char* sounds[] = {"", "a.wav"};
    for (const Situ& s : situations) {
        SCOPED_TRACE(s.what);
        Situation(s.state, s.recording, s.dm, s.co);
        EXPECT_EQ(PF_SendsMessages(), s.sends ? 1 : 0);

        // 8: sound
        SetUp();
        // SetUp has just put the single player default back, so the situation is applied again.
        Situation(s.state, s.recording, s.dm, s.co);
        server_state.sound_precache[0] = sounds[0];
        server_state.sound_precache[1] = sounds[1];
        E(0, 5);
        F(1, 1);
        S(2, "a.wav");
        F(3, 1);
        F(4, 1);
        Call(PF_StartEntitySound, 5);
        if (s.sends) {
            ASSERT_GT(server_state.datagram.cursize, 0);
            EXPECT_EQ(server_state.datagram.data[0], svc_sound);
        } else {
            EXPECT_EQ(server_state.datagram.cursize, 0);
        }

        // 48: particles
        server_state.datagram.cursize = 0;
        V(0, {1, 2, 3});
        V(1, {0, 0, 1});
        F(2, 73);
        F(3, 20);
        Call(PF_SpawnParticles, 4);
        // Coordinates are little-endian shorts in eighths, so 1, 2, 3 become 8, 16, 24. The
        // direction is one byte per axis in sixteenths, so 1 becomes 16. The last two parameters
        // go out in reverse order, 20 before 73.
        const Bytes particle = {svc_particle, 8, 0, 16, 0, 24, 0, 0, 0, 16, 20, 73};
        EXPECT_EQ(Contents(server_state.datagram), s.sends ? particle : Bytes{});

        // 23: print to all (every active, spawned client), 24: print to one, 73: centre print
        const size_t log_before = Log().size();
        S(0, "all ");
        S(1, "hear\n");
        Call(PF_BroadcastPrint, 2);
        // Parameter 0 now names client 2 and stays set for the centre print below, which replaces
        // just the text.
        E(0, 2);
        S(1, "yo");
        Call(PF_ClientPrint, 2);
        S(1, "c");
        Call(PF_ClientCenterPrint, 2);
        const Bytes all = {svc_print, 'a', 'l', 'l', ' ', 'h', 'e', 'a', 'r', '\n', 0};
        if (s.sends) {
            EXPECT_EQ(Message(1), all);
            // Client 2 holds the broadcast followed by its own two prints, in call order; the
            // others hold the broadcast alone.
            EXPECT_EQ(Message(2), Cat(all, {svc_print, 'y', 'o', 0, svc_centerprint, 'c', 0}));
            EXPECT_EQ(Message(4), all);
        } else {
            for (int n = 1; n <= MAX_CLIENTS; ++n)
                EXPECT_EQ(Message(n), Bytes{}) << n;
            // Without messages the prints go to the local console, one straight after the other.
            EXPECT_NE(Log().substr(log_before).find("all hear\nyo"), std::string::npos);
        }
    }
}

TEST_F(Builtins, PrintsToANonClientOnlyComplain)
{
    // A sending situation, so the calls reach the check of the client number. Entity 6 lies beyond
    // the four clients, and the call returns normally instead of ending the game.
    Situation(CONN_DEDICATED, 0, 0, 0);
    for (BuiltinFunction fn : {PF_ClientPrint, PF_ClientCenterPrint}) {
        const size_t before = Log().size();
        E(0, 6);
        S(1, "x");
        Call(fn, 2);
        EXPECT_NE(Log().substr(before).find("tried to sprint to a non-client\n"), std::string::npos);
    }
    for (int n = 1; n <= MAX_CLIENTS; ++n)
        EXPECT_EQ(Message(n), Bytes{});
}

TEST_F(Builtins, SoundChannelAndVolumeWrapIntoRangeAndBadAttenuationEndsTheGame)
{
    Situation(CONN_DEDICATED, 0, 1, 0);
    static const char* sounds[] = {"", "a.wav"};
    server_state.sound_precache[0] = sounds[0];
    server_state.sound_precache[1] = sounds[1];
    E(0, 5);
    F(1, -1);     // channel 7
    S(2, "a.wav");
    // -0.5 * 255 is -127.5, truncated to -127, whose low byte is 129. In the same way the low
    // three bits of channel -1 are 7.
    F(3, -0.5f);  // -127 masks to 129
    F(4, 1);
    Call(PF_StartEntitySound, 5);
    ASSERT_GE(server_state.datagram.cursize, 5);
    // Attenuation 1 is the default and is left out of the field mask; the volume differs from its
    // default and is sent.
    EXPECT_EQ(server_state.datagram.data[1], SND_FIELD_VOLUME);
    EXPECT_EQ(server_state.datagram.data[2], 129);
    EXPECT_EQ(server_state.datagram.data[3] & 7, 7);

    // Channel and volume go back to ordinary values, so the attenuation alone can cause the errors
    // below. NaN is among them because it compares false with both ends of a range.
    F(1, 0);
    F(3, 1);
    for (float attenuation : {5.0f, -1.0f, std::nanf("")}) {
        F(4, attenuation);
        ExpectRunError([&] { Call(PF_StartEntitySound, 5); }, "SV_StartSound: attenuation = ");
    }
    // In single player the sound takes the local path, which has its own range check and names
    // itself differently in the error.
    Situation(CONN_CONNECTED, 0, 0, 0);
    F(4, 5);
    ExpectRunError([&] { Call(PF_StartEntitySound, 5); }, "S_StartSound: attenuation = 5.0");
}

TEST_F(Builtins, MessageWritersPutTheirBytesWhereWriteDestSays)
{
    pr_sysglobals->msg_entity = Entity(3);
    // The index is the destination number a program passes: 0 datagram, 1 the client named by
    // msg_entity, 2 reliable datagram, 3 signon.
    MessageBuffer* const destinations[] = {&server_state.datagram, &Slots()[2].message,
                                           &server_state.reliable_datagram, &server_state.signon};
    struct Case {
        BuiltinFunction fn;
        std::function<void()> value;
        Bytes bytes;
    };
    // Numbers are truncated and stored low byte first: 200.7 becomes 200 and 70000 is 0x00011170.
    // Coordinates are in eighths, so 1.5 gives 12, and angles in 256ths of a turn, so 90 gives 64.
    const std::vector<Case> cases = {
        {PF_MsgByte, [] { F(1, 200.7f); }, {200}},
        {PF_MsgChar, [] { F(1, -1); }, {0xFF}},
        {PF_MsgShort, [] { F(1, -2); }, {0xFE, 0xFF}},
        {PF_MsgLong, [] { F(1, 70000); }, {0x70, 0x11, 0x01, 0x00}},
        {PF_MsgCoord, [] { F(1, 1.5f); }, {0x0C, 0x00}},
        {PF_MsgAngle, [] { F(1, 90); }, {0x40}},
        {PF_MsgString, [] { S(1, "ab"); }, {'a', 'b', 0}},
        {PF_MsgEntity, [] { E(1, 3); }, {0x03, 0x00}},
    };
    for (int dest = 0; dest < 4; ++dest) {
        SCOPED_TRACE(dest);
        Bytes expected;
        for (const Case& c : cases) {
            F(0, float(dest));
            c.value();
            Call(c.fn, 2);
            expected = Cat(expected, c.bytes);
        }
        EXPECT_EQ(Contents(*destinations[dest]), expected);
        for (MessageBuffer* other : destinations)
            if (other != destinations[dest]) {
                EXPECT_EQ(other->cursize, 0);
            }
        // Emptied so that the next round can expect nothing in the buffers it does not write to.
        destinations[dest]->cursize = 0;
    }

    // 4 and -1 lie just outside the four destinations.
    F(0, 4);
    F(1, 1);
    ExpectRunError([] { Call(PF_MsgByte, 2); }, "WriteDest: bad destination");
    F(0, -1);
    ExpectRunError([] { Call(PF_MsgByte, 2); }, "WriteDest: bad destination");
    F(0, 1);
    pr_sysglobals->msg_entity = Entity(6);  // not a client
    ExpectRunError([] { Call(PF_MsgByte, 2); }, "WriteDest: not a client");
    pr_sysglobals->msg_entity = Entity(0);
    ExpectRunError([] { Call(PF_MsgByte, 2); }, "WriteDest: not a client");

    // A program that fills a buffer that may not overflow ends its game, not the process.
    server_state.datagram.cursize = server_state.datagram.maxsize - 1;
    // One byte is left in the datagram and a short needs two.
    F(0, 0);
    ExpectRunError([] { Call(PF_MsgShort, 2); }, "message buffer overflow");
}

TEST_F(Builtins, PrecacheRules)
{
    server_state.state = SERVER_STATE_ACTIVE;
    S(0, "a.wav");
    ExpectRunError([] { Call(PF_precache_sound, 1); },
                   "PF_Precache_*: Precache can only be done in spawn functions");
    ExpectRunError([] { Call(PF_precache_model, 1); },
                   "PF_Precache_*: Precache can only be done in spawn functions");

    server_state.state = SERVER_STATE_LOADING;
    // A name may not be empty or begin with a blank or control character. The byte 0x80 is
    // negative where char is signed and must be refused too.
    for (const char* bad : {"", " a.wav", "\ta", "\x80x"}) {
        S(0, bad);
        ExpectRunError([] { Call(PF_precache_sound, 1); }, "Bad string");
    }

    // Slot 0 holds the empty name, so the first real sound goes into slot 1.
    static const char* empty = "";
    server_state.sound_precache[0] = empty;
    S(0, "a.wav");
    const int32_t given = Parm(0).i;
    Call(PF_precache_sound, 1);
    EXPECT_EQ(pr_globals[PROGS_OFS_RETURN].i, given);  // the name given comes back
    Call(PF_precache_sound, 1);                        // a duplicate takes no slot
    EXPECT_STREQ(server_state.sound_precache[1], "a.wav");
    EXPECT_EQ(server_state.sound_precache[2], nullptr);

    std::vector<std::string> names;
    for (int i = 2; i < SV_MAX_SOUNDS; ++i)
        names.push_back(std::string("s").append(std::to_string(i)));
    for (const std::string& name : names) {
        S(0, name.c_str());
        Call(PF_precache_sound, 1);
    }
    EXPECT_STREQ(server_state.sound_precache[SV_MAX_SOUNDS - 1], "s255");
    // The search for an existing name comes before the overflow error, so a repeated name still
    // works with no slot free.
    S(0, "s100");
    Call(PF_precache_sound, 1);  // still found when the table is full
    S(0, "one.too.many");
    ExpectRunError([] { Call(PF_precache_sound, 1); }, "PF_precache_sound: overflow");

    // Every model slot taken: the 257th name overflows without loading anything.
    static std::vector<std::string> models;
    // Static because the precache table keeps pointers into these strings after the test has
    // ended. Clearing first allows the test to run again in one process.
    models.clear();
    for (int i = 0; i < SV_MAX_MODELS; ++i)
        models.push_back(std::string("m").append(std::to_string(i)));
    // The pointers are taken in a second pass: growing the vector can move its strings, and a
    // short string may hold its text inside the object that moves.
    for (int i = 0; i < SV_MAX_MODELS; ++i)
        server_state.model_precache[i] = models[size_t(i)].c_str();
    S(0, "m7");
    Call(PF_precache_model, 1);
    S(0, "progs/new.mdl");
    ExpectRunError([] { Call(PF_precache_model, 1); }, "PF_precache_model: overflow");
}

TEST_F(Builtins, AssignModelNeedsAPrecacheAndReplacesFlamesOnlyWhenFireIsPrecached)
{
    static const char* precache[] = {"", "progs/flame.mdl", "progs/fire.mdl"};
    // The renderer's cvar; registered once for the whole run (the cvar list keeps it).
    if (!Cvar_Lookup(gl_particle_fire.name))
        Cvar_RegisterVariable(&gl_particle_fire);
    Cvar_SetNumber("gl_particle_fire", 1);

    server_state.model_precache[0] = precache[0];
    server_state.model_precache[1] = precache[1];
    E(0, 5);
    S(1, "progs/flame.mdl");
    Call(PF_AssignModel, 2);
    EXPECT_FLOAT_EQ(ED_Fields(EDICT_NUM(5))->modelindex, 1);  // fire not precached: the flame stays

    // The entity and the flame name are still in the parameters, so the new precache entry alone
    // changes the outcome.
    server_state.model_precache[2] = precache[2];
    Call(PF_AssignModel, 2);
    EXPECT_FLOAT_EQ(ED_Fields(EDICT_NUM(5))->modelindex, 2);
    // The model name has to change together with the index, or the two would describe different
    // models.
    EXPECT_STREQ(PR_GetString(ED_Fields(EDICT_NUM(5))->model), "progs/fire.mdl");

    Cvar_SetNumber("gl_particle_fire", 0);
    Call(PF_AssignModel, 2);
    EXPECT_FLOAT_EQ(ED_Fields(EDICT_NUM(5))->modelindex, 1);

    S(1, "progs/none.mdl");
    ExpectRunError([] { Call(PF_AssignModel, 2); }, "no precache: progs/none.mdl");
}

TEST_F(Builtins, LightStylesReachEveryConnectedClientAndBadNumbersEndTheGame)
{
    // The situation is still single player, yet the clients below get a message: light styles do
    // not follow the send rule.
    F(0, 3);
    S(1, "abc");
    Call(PF_SetLightStyle, 2);
    EXPECT_STREQ(server_state.lightstyles[3], "abc");
    for (int n = 1; n <= MAX_CLIENTS; ++n)
        EXPECT_EQ(Message(n), (Bytes{svc_lightstyle, 3, 'a', 'b', 'c', 0})) << n;
    EXPECT_EQ(Message(5), Bytes{});  // a slot beyond max clients

    server_state.state = SERVER_STATE_LOADING;
    Slots()[0].message.cursize = 0;
    // 63 is the highest style number; 64 and -1 below are the first ones outside. 1e10 does not
    // fit an int and must be refused as well.
    F(0, 63);
    Call(PF_SetLightStyle, 2);
    EXPECT_STREQ(server_state.lightstyles[63], "abc");
    EXPECT_EQ(Message(1), Bytes{});  // while the level loads, clients get the styles at spawn

    for (float bad : {64.0f, -1.0f, 1e10f}) {
        F(0, bad);
        ExpectRunError([] { Call(PF_SetLightStyle, 2); }, "lightstyle");
    }
}

TEST_F(Builtins, LevelChangeIsQueuedOnceAndOnlyForASafeName)
{
    S(0, "e1m2");
    Call(PF_QueueLevelChange, 1);
    const int queued = Cbuf_PendingSize();
    EXPECT_EQ(queued, int(strlen("changelevel e1m2\n")));
    // The first call sets changelevel_issued, so a second one in the same level adds nothing to
    // the command buffer.
    Call(PF_QueueLevelChange, 1);
    EXPECT_EQ(Cbuf_PendingSize(), queued);

    // Cleared so that the name itself, not the earlier request, is what stops each command. A
    // refused name leaves the flag at 0, and a later good name can still go through.
    server_persistent.changelevel_issued = 0;
    for (const char* bad : {"x;quit", "a\nquit", "../cfg", "maps/x", "\"x\""}) {
        S(0, bad);
        Call(PF_QueueLevelChange, 1);
        EXPECT_EQ(Cbuf_PendingSize(), queued) << bad;
        EXPECT_EQ(server_persistent.changelevel_issued, 0);
    }
}

TEST_F(Builtins, StaticsAndStaticSoundsGoToTheSignonBuffer)
{
    static const char* sounds[] = {"", "amb.wav"};
    server_state.sound_precache[0] = sounds[0];
    server_state.sound_precache[1] = sounds[1];
    V(0, {8, 16, 24});
    S(1, "amb.wav");
    F(2, 0.5f);
    F(3, 2);
    Call(PF_StaticSound, 4);
    // The position is in eighths: 8, 16, 24 become 0x40, 0x80, 0xC0. Then come sound index 1,
    // volume 0.5 * 255 cut to 127, and attenuation 2 * 64 = 128.
    EXPECT_EQ(Contents(server_state.signon),
              (Bytes{svc_spawnstaticsound, 0x40, 0, 0x80, 0, 0xC0, 0, 1, 127, 128}));

    server_state.signon.cursize = 0;
    // An unknown sound is reported in the log and nothing is written; the game goes on, unlike
    // with an unknown model in PF_AssignModel.
    S(1, "missing.wav");
    Call(PF_StaticSound, 4);
    EXPECT_EQ(server_state.signon.cursize, 0);
    EXPECT_NE(Log().find("no precache: missing.wav\n"), std::string::npos);
}

TEST_F(Builtins, SpawnParametersAndClientCommandsNeedAClient)
{
    // Entity 2 is slot 1. Distinct values from 100 up show that each parameter reaches its own
    // global, the sixteenth being 115.
    for (int i = 0; i < SV_SPAWN_PARMS; ++i)
        Slots()[1].spawn_parms[i] = float(i + 100);
    E(0, 2);
    Call(PF_LoadSpawnParms, 1);
    EXPECT_FLOAT_EQ(pr_sysglobals->spawn_parms[0], 100);
    EXPECT_FLOAT_EQ(pr_sysglobals->spawn_parms[15], 115);

    E(0, 6);
    ExpectRunError([] { Call(PF_LoadSpawnParms, 1); }, "Entity is not a client");
    S(1, "echo hi\n");
    ExpectRunError([] { Call(PF_ClientCommand, 2); }, "Parm 0 not a client");
}

}  // namespace
