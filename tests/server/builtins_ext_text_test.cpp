// The extension built-ins that need no map: text and number helpers, vector readers, the
// extension list, zone strings, numbered globals, entity counts, menu items, client execution
// and the messages of HUD pictures, custom effects and temporary entities.
#include "tests/server/progs_fixture.h"

#include "client/client.h"
#include "common/protocol.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/msg.h"
#include "foundation/rng.h"
#include "net/net.h"
#include "server/progs/edict.h"
#include "server/progs/pr_builtins.h"
#include "server/progs/pr_ext.h"
#include "server/world.h"

#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;

// The .builtin numbers tie the names to table slots, so running test also checks where each
// function is installed. level07 and title12 are not used by the function; the numbered globals
// test looks them up by name.
const char* const PROGRAM = R"(
.file "ext.kasm"
.builtin strlen 81
.builtin strcat 82
.builtin substring 83
.builtin checkextension 99
.builtin wrapangle 102
.global float length
.global float listed
.global float angle
.global string joined
.global string part
.global float level07
.global string title12
.function test()
    CALL strlen("hello") -> length
    CALL strcat("ab", "cd", "ef") -> joined
    CALL substring("abc", 5, 2) -> part
    CALL checkextension("hux_zonefogs") -> listed
    CALL wrapangle(-10) -> angle
.end
)";

// Most tests bypass the interpreter: they fill parameters, call a PF_ function and then inspect
// the result globals, a message buffer or the log. SetUp puts the shared server state, the
// datagram and the client messages back to a known start, since all of them are globals that
// outlive a test.
class ExtBuiltins : public ProgsTest {
protected:
    // Two of the eight slots are live. Entity 3 thus has slot memory behind it but is no client,
    // which the refusal tests rely on.
    static constexpr int MAX_CLIENTS = 2;

    // One array serves the whole run, so the pointer left in server_persistent.slots stays valid
    // between tests.
    static ClientSlot* Slots()
    {
        static std::vector<ClientSlot>* slots = new std::vector<ClientSlot>(8);
        return slots->data();
    }
    static void Init(MessageBuffer& buf, uint8_t* data, int size, int allowoverflow = 0)
    {
        // Assigning a blank buffer resets the write position and the overflow flag left by an
        // earlier test; the old bytes stay in place but are no longer counted.
        buf = MessageBuffer{};
        buf.data = data;
        buf.maxsize = size;
        buf.allowoverflow = allowoverflow;
    }

    void SetUp() override
    {
        ProgsTest::SetUp();
        Load(PROGRAM, 8);
        PR_InstallClassicBuiltins();
        PR_InstallExtensionBuiltins();
        Init(server_state.datagram, server_state.datagram_data, SV_DATAGRAM_SIZE);
        server_state.state = SERVER_STATE_ACTIVE;
        server_persistent.max_clients = MAX_CLIENTS;
        server_persistent.slot_limit = 8;
        server_persistent.slots = Slots();
        for (int i = 0; i < 8; ++i) {
            ClientSlot& slot = Slots()[i];
            slot.active = slot.spawned = i < MAX_CLIENTS;
            Init(slot.message, slot.message_data, MAX_MSGLEN, 1);
        }
        client_conn.state = CONN_CONNECTED;
        deathmatch.value = coop.value = 0;
        // Entity 1 is the calling entity unless a test sets another, as the beam test does.
        pr_sysglobals->self = Entity(1);
    }

    static ProgsWord& Parm(int n, int word = 0) { return pr_globals[PROGS_OFS_PARM0 + 3 * n + word]; }
    static void V(int n, Vector3 v)
    {
        for (int axis = 0; axis < 3; ++axis)
            Parm(n, axis).f = v[axis];
    }
    static void S(int n, const std::string& text) { Parm(n).i = PR_EngineString(text.c_str()); }
    // The count is set before the call because a built-in with a variable number of parameters has
    // nothing else to tell it where they end.
    static void Call(BuiltinFunction fn, int argc)
    {
        pr_argument_count = argc;
        fn();
    }
    static float ResultFloat() { return pr_globals[PROGS_OFS_RETURN].f; }
    // Words 1 to 3 are the return slot, one word for each axis.
    static Vector3 ResultVector() { return {pr_globals[1].f, pr_globals[2].f, pr_globals[3].f}; }
    static std::string ResultString() { return PR_GetString(pr_globals[PROGS_OFS_RETURN].i); }
    // Only the bytes written so far are copied, so comparing with a byte list checks the length of
    // the message too.
    static Bytes Contents(const MessageBuffer& buf) { return {buf.data, buf.data + buf.cursize}; }

    void ExpectRunError(const std::function<void()>& call, const std::string& text)
    {
        const size_t before = Log().size();
        EXPECT_THROW(call(), HostAbort);
        EXPECT_NE(Log().substr(before).find(text), std::string::npos) << text << "\n" << Log();
    }
};

// A parameter list of texts and numbers, in order.
struct Arg {
    const char* text;  // null: the number
    float number;
};

// Parameters past the end of the list keep what an earlier call left in them, and only
// pr_argument_count marks them as unused. After joining "a", "b" and "c", a call with "only" must
// still give "only".
void SetArgs(const std::vector<Arg>& args)
{
    for (size_t n = 0; n < args.size(); ++n) {
        // An empty text is not null, so T("") is passed as a string and not as the number 0.
        if (args[n].text)
            pr_globals[PROGS_OFS_PARM0 + 3 * n].i = PR_EngineString(args[n].text);
        else
            pr_globals[PROGS_OFS_PARM0 + 3 * n].f = args[n].number;
    }
    pr_argument_count = int(args.size());
}

Arg T(const char* text)
{
    return {text, 0};
}
Arg N(float number)
{
    return {nullptr, number};
}

TEST_F(ExtBuiltins, TheProgramReachesTheExtensionSlots)
{
    // This is the one test that goes through the interpreter, from the CALL instructions to the
    // stored results.
    Run("test");
    EXPECT_FLOAT_EQ(Global("length")->f, 5);
    EXPECT_EQ(std::string(PR_GetString(Global("joined")->i)), "abcdef");
    EXPECT_EQ(std::string(PR_GetString(Global("part")->i)), "c");
    EXPECT_FLOAT_EQ(Global("listed")->f, 1);
    EXPECT_NEAR(Global("angle")->f, 350, 0.01);  // in steps of 360/65536
    // Slots without a function of their own still hold a callable entry, which ends the game with
    // a message instead of jumping through a null pointer.
    for (int slot : {98, 119})
        ExpectRunError([&] { Call(pr_builtintable[slot], 0); }, "unimplemented builtin");
}

TEST_F(ExtBuiltins, TextResults)
{
    // The variable is static because it stays registered after the test ends, and the look-up
    // keeps a repeated run from registering it twice.
    static ConsoleVar greeting{"ext_greeting", "hello there"};
    if (!Cvar_Lookup("ext_greeting"))
        Cvar_RegisterVariable(&greeting);
    const std::string long_text(200, 'x');
    struct Case {
        BuiltinFunction fn;
        std::vector<Arg> args;
        std::string out;
    };
    // For the substring, a negative start counts as 0, a negative length gives nothing and
    // fractions are dropped: 1.9 and 2.9 act as 1 and 2, so "abcdef" gives "bc". Long results are
    // cut to 127 characters.
    const std::vector<Case> cases = {
        {PF_StringPart, {T("abc"), N(5), N(2)}, "c"},  // a start past the end: the last character
        {PF_StringPart, {T("abc"), N(3), N(2)}, "c"},
        {PF_StringPart, {T("abcdef"), N(1), N(3)}, "bcd"},
        {PF_StringPart, {T("abcdef"), N(1.9f), N(2.9f)}, "bc"},
        {PF_StringPart, {T("abc"), N(-4), N(2)}, "ab"},
        {PF_StringPart, {T("abc"), N(1), N(-3)}, ""},
        {PF_StringPart, {T("abc"), N(1), N(500)}, "bc"},
        {PF_StringPart, {T(""), N(3), N(3)}, ""},
        {PF_StringPart, {T(long_text.c_str()), N(0), N(200)}, std::string(127, 'x')},
        {PF_VerticalString, {T("ab")}, "a\nb\n"},
        {PF_VerticalString, {T("")}, ""},
        {PF_VerticalString, {T(long_text.c_str())}, [] {
             // Each input letter yields two characters, the letter and a newline, and the input is
             // cut at PF_VERTICAL_MAX_INPUT letters, so the result never ends in half a pair.
             std::string s;
             for (int i = 0; i < PF_VERTICAL_MAX_INPUT; ++i)
                 s += "x\n";
             return s;
         }()},
        {PF_JoinStrings, {T("a"), T("b"), T("c")}, "abc"},
        {PF_JoinStrings, {T("only")}, "only"},
        {PF_JoinStrings, {T(long_text.c_str()), T("tail")}, std::string(127, 'x')},
        {PF_CvarText, {T("ext_greeting")}, "hello there"},
        {PF_CvarText, {T("ext_no_such_cvar")}, ""},
    };
    for (const Case& c : cases) {
        SetArgs(c.args);
        c.fn();
        EXPECT_EQ(ResultString(), c.out) << (c.args[0].text ? c.args[0].text : "");
    }
}

TEST_F(ExtBuiltins, NumberResults)
{
    struct Case {
        BuiltinFunction fn;
        std::vector<Arg> args;
        float out;
    };
    // The prefix test skips blanks and tabs at the front of the first text, then compares with
    // regard to case; an empty prefix matches anything. The extension look-up ignores case and
    // accepts the beginning of a listed name.
    const std::vector<Case> cases = {
        {PF_StringLength, {T("hello")}, 5},
        {PF_StringLength, {T("")}, 0},
        {PF_StringToFloat, {T("  3.5")}, 3.5f},
        {PF_StringToFloat, {T("-2")}, -2},
        {PF_StringToFloat, {T("abc")}, 0},
        {PF_StartsWith, {T(" \tabcdef"), T("abc")}, 1},
        {PF_StartsWith, {T("abc"), T("")}, 1},
        {PF_StartsWith, {T("ab"), T("abc")}, 0},
        {PF_StartsWith, {T("xabc"), T("abc")}, 0},
        {PF_StartsWith, {T("ABC"), T("abc")}, 0},
        {PF_HasExtension, {T("pk_rain")}, 1},          // case ignored
        {PF_HasExtension, {T("PK_R")}, 1},             // the beginning of a name
        {PF_HasExtension, {T("")}, 1},
        {PF_HasExtension, {T("PK_RAINS")}, 0},         // longer than the listed word
        {PF_HasExtension, {T("RAIN")}, 0},             // the middle of a word
        {PF_HasExtension, {T("PK_RAIN PK_SNOW")}, 0},  // two words are no name
        {PF_HasExtension, {T("hux_loadhudconsole")}, 1},
        {PF_WrapAngle, {N(-10)}, 350},
        {PF_WrapAngle, {N(370)}, 10},
    };
    for (const Case& c : cases) {
        SetArgs(c.args);
        c.fn();
        // The tolerance is for the angles, which are rounded to steps of about 0.0055 degrees; the
        // other results are exact.
        EXPECT_NEAR(ResultFloat(), c.out, 0.01) << (c.args[0].text ? c.args[0].text : "");
    }
}

TEST_F(ExtBuiltins, VectorReaders)
{
    struct Case {
        BuiltinFunction fn;
        std::vector<Arg> args;
        Vector3 out;
    };
    // Axes without a number stay 0, and quotes around a vector are accepted. In a scan, "%3d%d"
    // splits 12345 into 123 and 45, "%*d" reads a number without storing it, and "%i" takes 0x1f
    // as 31. Fractions are cut towards zero, so -3.9 gives -3.
    const std::vector<Case> cases = {
        {PF_StringToVector, {T("1 2")}, {1, 2, 0}},
        {PF_StringToVector, {T("'3 -4 5.5'")}, {3, -4, 5.5f}},
        {PF_StringToVector, {T("")}, {0, 0, 0}},
        {PF_ScanVector, {T("10,20,30"), T("%f,%f,%f")}, {10, 20, 30}},
        {PF_ScanVector, {T("7.9 -3.9 x"), T("%f %f %f")}, {7, -3, 0}},  // integer parts
        {PF_ScanVector, {T("7.9"), T("%d")}, {7, 0, 0}},
        {PF_ScanVector, {T("1 2 3 4"), T("%d %d %d %d")}, {1, 2, 3}},  // three numbers at most
        {PF_ScanVector, {T("5 6"), T("%*d %d")}, {6, 0, 0}},
        {PF_ScanVector, {T("x=12345"), T("x=%3d%d")}, {123, 45, 0}},
        {PF_ScanVector, {T("0x1f 1.5e1"), T("%i %g")}, {31, 15, 0}},
        {PF_ScanVector, {T("50%"), T("%d%%")}, {50, 0, 0}},
        // Conversions that are not numbers are not understood: the scan ends there.
        {PF_ScanVector, {T("abc 5"), T("%s %d")}, {0, 0, 0}},
        {PF_ScanVector, {T("5 abc"), T("%d %n %d")}, {5, 0, 0}},
        {PF_ScanVector, {T("5 6"), T("%d%c%d")}, {5, 0, 0}},
        {PF_ScanVector, {T("5 6"), T("%d %")}, {5, 0, 0}},
    };
    for (const Case& c : cases) {
        SetArgs(c.args);
        c.fn();
        const Vector3 v = ResultVector();
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_FLOAT_EQ(v[axis], c.out[axis]) << c.args[0].text << " axis " << axis;
    }

    // A fixed seed makes the 50 draws the same on every run, so a failure can be repeated.
    Rng_Seed(7);
    for (int i = 0; i < 50; ++i) {
        Call(PF_RandomVector, 0);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_GE(ResultVector()[axis], -1);
            EXPECT_LE(ResultVector()[axis], 1);
        }
    }
}

TEST_F(ExtBuiltins, TheExtensionListNamesItsFiftySevenExtensionsInOrder)
{
    const std::string list = pr_extensionlist;
    std::vector<std::string> words;
    size_t start = 0;
    // The comparison includes the end of the list so that a trailing blank would yield one last
    // empty word, which the checks below would catch.
    while (start <= list.size()) {
        const size_t blank = list.find(' ', start);
        words.push_back(list.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos)
            break;
        start = blank + 1;
    }
    ASSERT_EQ(words.size(), 57u);
    for (const std::string& w : words)
        EXPECT_FALSE(w.empty());  // single blanks only
    EXPECT_EQ(words.front(), "PK_DLIGHTS");
    // Two names from the middle are pinned as well, since swapped or moved entries would leave the
    // count and both ends unchanged.
    EXPECT_EQ(words[8], "DP_KELVO2_MODEL");
    EXPECT_EQ(words[28], "HUX_MODPREDATOR");
    EXPECT_EQ(words.back(), "HUX_LOADHUDCONSOLE");
}

TEST_F(ExtBuiltins, ZoneStringsAreFreedOnlyWhenSlot79MadeThem)
{
    S(0, "kept text");
    Call(PF_ZoneString, 1);
    const int32_t made = pr_globals[PROGS_OFS_RETURN].i;
    EXPECT_EQ(std::string(PR_GetString(made)), "kept text");
    // The two pointers are compared, not the texts, which are equal.
    EXPECT_NE(PR_GetString(made), PR_GetString(Parm(0).i));  // a copy

    Parm(0).i = made;
    Call(PF_FreeZoneString, 1);
    // Freeing also clears the parameter word, so the repeated call on the next line receives the
    // empty string and passes quietly. The saved reference in made still has its old value and is
    // refused further down.
    EXPECT_EQ(Parm(0).i, 0);
    Call(PF_FreeZoneString, 1);  // the empty string: nothing to free

    Parm(0).i = made;  // freed already
    ExpectRunError([] { Call(PF_FreeZoneString, 1); }, "not a string made by strzone");
    S(0, "an engine string");
    ExpectRunError([] { Call(PF_FreeZoneString, 1); }, "not a string made by strzone");

    // The table is bounded; a new program starts with it empty.
    S(0, "x");
    // The only string made so far has been freed, so exactly PF_MAX_ZONE_STRINGS calls succeed
    // before the next one ends the game.
    for (int i = 0; i < PF_MAX_ZONE_STRINGS; ++i)
        Call(PF_ZoneString, 1);
    ExpectRunError([] { Call(PF_ZoneString, 1); }, "zone strings in use");
    PR_InstallExtensionBuiltins();
    S(0, "x");
    Call(PF_ZoneString, 1);
    EXPECT_EQ(ResultString(), "x");

    // So are the bytes they take together.
    const std::string big(PF_ZONE_STRING_BUDGET / 2, 'b');
    S(0, big);
    Call(PF_ZoneString, 1);
    ExpectRunError([] { Call(PF_ZoneString, 1); }, "more than");
    PR_InstallExtensionBuiltins();
}

TEST_F(ExtBuiltins, NumberedGlobalsTakeTheLastTwoDigits)
{
    struct Case {
        const char* prefix;
        float number;
        const char* value;
        float result;
    };
    // The name is the prefix followed by two digits. 7 gives level07; 107.9 becomes 107, then 07,
    // and so reaches the same global and replaces 3.5 with 4. The value is stored as a number or a
    // string according to the type of the global, and the result is 0 when no global has the name.
    const std::vector<Case> cases = {
        {"level", 7, "3.5", 1},
        {"level", 107.9f, "4", 1},  // floor, then the last two digits
        {"title", 12, "the end", 1},
        {"level", 8, "1", 0},
        {"nothing", 7, "1", 0},
    };
    for (const Case& c : cases) {
        SetArgs({T(c.prefix), N(c.number), T(c.value)});
        PF_SetNumberedGlobal();
        EXPECT_FLOAT_EQ(ResultFloat(), c.result) << c.prefix << c.number;
    }
    EXPECT_FLOAT_EQ(Global("level07")->f, 4);
    EXPECT_EQ(std::string(PR_GetString(Global("title12")->i)), "the end");

    // A prefix longer than the name can hold is cut, never written past it.
    SetArgs({T(std::string(400, 'p').c_str()), N(1), T("1")});
    PF_SetNumberedGlobal();
    EXPECT_FLOAT_EQ(ResultFloat(), 0);
}

TEST_F(ExtBuiltins, EdictStatsCountWhatIsInUse)
{
    server_state.num_edicts = 6;
    // Fields left over from an earlier use would be counted, so each entity starts cleared.
    for (int n = 0; n < 6; ++n)
        ED_ClearFields(EDICT_NUM(n));
    ED_Fields(EDICT_NUM(1))->model = PR_EngineString("progs/player.mdl");
    ED_Fields(EDICT_NUM(2))->model = PR_EngineString("");
    ED_Fields(EDICT_NUM(1))->solid = SOLID_SLIDER;
    ED_Fields(EDICT_NUM(3))->solid = SOLID_BOX;
    ED_Fields(EDICT_NUM(3))->movetype = MOVETYPE_STEPPER;
    ED_Fields(EDICT_NUM(4))->movetype = MOVETYPE_STEPPER;
    EDICT_NUM(4)->free = 1;  // not counted
    // Kind 0 counts all six entities and kind 1 the five not free. Kind 2 counts models and finds
    // one, because the empty text on entity 2 is no model. Kind 3 finds the two with a solid type
    // set.
    const float expected[] = {6, 5, 1, 2, 1, 1};
    for (int kind = 0; kind < 6; ++kind) {
        SetArgs({N(float(kind))});
        PF_EdictStats();
        EXPECT_FLOAT_EQ(ResultFloat(), expected[kind]) << "kind " << kind;
    }
}

TEST_F(ExtBuiltins, MenuSlotsSetTheItemCvarsOrTheTitle)
{
    // Both arrays are static because a registered variable stays in the list after the test and
    // points at its name. Entries 0 to 9 hold menu_0 to menu_9, and 10 to 19 the matching xmenu_
    // variables.
    static ConsoleVar vars[20];
    static std::string names[20];
    if (!Cvar_Lookup("menu_0")) {
        for (int i = 0; i < 10; ++i) {
            names[i] = "menu_" + std::to_string(i);
            names[10 + i] = "xmenu_" + std::to_string(i);
            vars[i] = ConsoleVar{names[i].c_str(), ""};
            vars[10 + i] = ConsoleVar{names[10 + i].c_str(), ""};
            Cvar_RegisterVariable(&vars[i]);
            Cvar_RegisterVariable(&vars[10 + i]);
        }
    }
    SetArgs({T("Start"), T("map start"), N(3)});
    PF_SetMenuSlot();
    EXPECT_EQ(std::string(Cvar_GetString("menu_3")), "Start");
    EXPECT_EQ(std::string(Cvar_GetString("xmenu_3")), "map start");
    // Items 1 to 9 have variables of their own; numbers outside that range set the title in
    // menu_0.
    for (float item : {0.0f, 10.0f, -1.0f}) {
        SetArgs({T("Title"), T("echo title"), N(item)});
        PF_SetMenuSlot();
        EXPECT_EQ(std::string(Cvar_GetString("menu_0")), "Title");
    }
}

TEST_F(ExtBuiltins, ClientExecuteSendsTheTextToThatClientOnly)
{
    // Clients are the entities from 1 upwards, so entity 2 owns slot 1.
    Parm(0).i = Entity(2);
    S(1, "bf");
    Call(PF_ClientExecute, 2);
    EXPECT_EQ(Contents(Slots()[1].message), (Bytes{svc_rexec, 'b', 'f', 0}));
    EXPECT_TRUE(Contents(Slots()[0].message).empty());
    // Entity 0 is the world and entity 3 lies just past the last client. The 9 stands for a raw
    // reference, 12345, that is not made from an entity number at all.
    for (int number : {0, 3, 9}) {
        Parm(0).i = number == 9 ? 12345 : Entity(number);
        ExpectRunError([] { Call(PF_ClientExecute, 2); }, "Parm 0 not a client");
    }
}

TEST_F(ExtBuiltins, HudPicturesGoToEveryClientOrOneWithTheAnchorBias)
{
    // Anchor 4 biases both coordinates, anchor 5 only x.
    SetArgs({T("hp"), T("gfx/hp"), N(10), N(-20), N(4)});
    PF_ShowPic();
    // The anchor and both texts come before the coordinates, which are shorts with the low byte
    // first. The bias is 8000: 10 becomes 8010 or 0x1f4a, and -20 becomes 7980 or 0x1f2c, so a
    // negative offset is sent as a positive number.
    const Bytes show = {svc_showlmp2, 4, 'h', 'p', 0, 'g', 'f', 'x', '/', 'h', 'p', 0,
                        0x4a, 0x1f, 0x2c, 0x1f};  // 8010, 7980
    EXPECT_EQ(Contents(server_state.datagram), show);

    SZ_Reset(&server_state.datagram);
    SetArgs({T("hp"), N(1), N(2), N(5)});
    PF_MovePic();
    // Here the anchor follows the name. Only x is biased, 1 to 8001 or 0x1f41, while y goes out as
    // a plain 2.
    EXPECT_EQ(Contents(server_state.datagram), (Bytes{svc_movelmp, 'h', 'p', 0, 5, 0x41, 0x1f, 2, 0}));

    SZ_Reset(&server_state.datagram);
    SetArgs({T("hp"), T("p")});
    PF_UpdatePic();
    // The parameters of the update are still in place, and hiding reads only the name from them.
    PF_HidePic();
    EXPECT_EQ(Contents(server_state.datagram),
              (Bytes{svc_updatelmp, 'h', 'p', 0, 'p', 0, svc_hidelmp, 'h', 'p', 0}));

    // To one client: its reliable message, and only a client.
    SetArgs({T("hp"), T("gfx/hp"), N(10), N(-20), N(4)});
    // An entity reference is an integer word, which an Arg cannot carry, so it is stored after
    // SetArgs and the count is raised by hand.
    Parm(5).i = Entity(2);
    pr_argument_count = 6;
    PF_ShowPicClient();
    EXPECT_EQ(Contents(Slots()[1].message), show);
    EXPECT_TRUE(Contents(Slots()[0].message).empty());
    SetArgs({T("hp"), N(0)});
    // The 0 in the list above only makes the count two; its word is replaced by the client here.
    Parm(1).i = Entity(2);
    PF_HidePicClient();
    // The hide message adds 4 bytes behind the show message: the command, two letters and the
    // terminator.
    EXPECT_EQ(Slots()[1].message.cursize, int(show.size()) + 4);

    // The client is the last parameter of each of these functions, so its position depends on how
    // many others come before it.
    struct BadCall {
        BuiltinFunction fn;
        int client_parm;
    };
    for (const BadCall& bad : std::vector<BadCall>{{PF_ShowPicClient, 5}, {PF_HidePicClient, 1},
                                                   {PF_MovePicClient, 4}, {PF_UpdatePicClient, 2}}) {
        SetArgs({T("hp"), T("p"), N(0), N(0), N(0), N(0)});
        Parm(bad.client_parm).i = Entity(3);  // beyond max clients
        ExpectRunError([&] { bad.fn(); }, "WriteDest: not a client");
    }
}

TEST_F(ExtBuiltins, FullBuffersAndLongNamesSkipOrCutTheMessage)
{
    // A datagram above 7984 bytes takes nothing more.
    server_state.datagram.cursize = SV_DATAGRAM_ROOM + 1;
    SetArgs({T("hp"), T("p"), N(0), N(0), N(0)});
    PF_ShowPic();
    EXPECT_EQ(server_state.datagram.cursize, SV_DATAGRAM_ROOM + 1);
    SetArgs({N(99), N(0)});
    const size_t before = Log().size();
    PF_TempEntity();
    EXPECT_EQ(server_state.datagram.cursize, SV_DATAGRAM_ROOM + 1);
    // The fill is tested before the type, so even an unknown type passes without a report while
    // the datagram is full.
    EXPECT_EQ(Log().substr(before).find("Unimplemented"), std::string::npos);

    // A client message with fewer than 16 bytes free takes no picture, and is never overflowed.
    ClientSlot& client = Slots()[0];
    // This leaves 15 bytes, one short of the required 16.
    client.message.cursize = MAX_MSGLEN - 15;
    SetArgs({T("hp"), T("p"), N(0), N(0), N(0), N(0)});
    Parm(5).i = Entity(1);
    PF_ShowPicClient();
    EXPECT_EQ(client.message.cursize, MAX_MSGLEN - 15);
    // With 100 bytes free the 16-byte test passes, but the message with its long name still does
    // not fit. It must be left out whole, because a partial one would leave the reader with a
    // broken stream.
    client.message.cursize = MAX_MSGLEN - 100;
    const std::string long_name(1000, 'n');
    SetArgs({T(long_name.c_str()), T("p"), N(0), N(0), N(0), N(0)});
    Parm(5).i = Entity(1);
    PF_ShowPicClient();
    EXPECT_EQ(client.message.cursize, MAX_MSGLEN - 100);
    EXPECT_EQ(client.message.overflowed, 0);

    // Names are cut to what a reader keeps.
    SZ_Reset(&server_state.datagram);
    SetArgs({T(long_name.c_str())});
    PF_HidePic();
    // One command byte plus the name, whose terminator is counted in PROTO_NAME_SIZE.
    EXPECT_EQ(server_state.datagram.cursize, 1 + PROTO_NAME_SIZE);
}

TEST_F(ExtBuiltins, TempEntityPayloadsByType)
{
    // A coordinate is sent as a signed short in eighths of a unit, low byte first: 1 becomes 8, 10
    // becomes 80 or 0x50, and -1 becomes -8 or 0xfff8.
    const Bytes point = {8, 0, 16, 0, 24, 0};   // (1, 2, 3)
    const Bytes second = {0x50, 0, 0, 0, 0xf8, 0xff};  // (10, 0, -1)
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case {
        int type;
        Bytes payload;  // after the command, the type and the first point
    };
    // Each entry is one message layout: a point alone, a second point, two bytes, a vector with a
    // short, three points, or a beam with a byte and a model name. 300 is 0x012c, hence 0x2c
    // before 0x01.
    const std::vector<Case> cases = {
        {0, {}},
        {51, {}},
        {5, second},
        {12, {7, 200}},
        {14, cat({second, {0x2c, 0x01}})},  // short 300
        {17, cat({second, point})},
        {48, cat({second, {7}, {'m', '.', 'm', 'd', 'l', 0}})},
        {52, cat({second, point, {7, 200}})},
        {99, {}},
    };
    // Beams lead with their owner, the calling entity (number 3 here), as the readers take them.
    pr_sysglobals->self = Entity(3);
    const Bytes owner = {3, 0};
    for (const Case& c : cases) {
        SZ_Reset(&server_state.datagram);
        pr_globals[PROGS_OFS_PARM0].f = float(c.type);
        V(1, {1, 2, 3});
        // This type has its two bytes directly after the first point, in the parameters where the
        // other types here have a vector.
        if (c.type == 12) {
            Parm(2).f = 7;
            Parm(3).f = 200;
        } else {
            V(2, {10, 0, -1});
            if (c.type == 52) {
                V(3, {1, 2, 3});
                Parm(4).f = 7;
                Parm(5).f = 200;
            } else if (c.type == 48) {
                Parm(3).f = 7;
                S(4, "m.mdl");
            } else if (c.type == 17) {
                V(3, {1, 2, 3});
            } else {
                // Among the remaining types only 14 sends this number; for the others it checks
                // that an extra parameter stays out of the message.
                Parm(3).f = 300;
            }
        }
        pr_argument_count = 6;
        const size_t before = Log().size();
        PF_TempEntity();
        const bool beam = c.type == 5 || c.type == 48;
        // The owner sits between the type and the first point, and only for beams.
        EXPECT_EQ(Contents(server_state.datagram),
                  cat({{svc_temp_entity, uint8_t(c.type)}, beam ? owner : Bytes{}, point, c.payload}))
            << "type " << c.type;
        if (beam) {
            // The shared reader takes the message back whole: owner, both points, nothing left.
            static uint8_t incoming[MAX_MSGLEN];
            Init(net_inmessage, incoming, MAX_MSGLEN, 0);
            // The command byte is left out because the reader expects to start at the type.
            SZ_PutBytes(&net_inmessage, server_state.datagram.data + 1, server_state.datagram.cursize - 1);
            NetMsg_ReadStart();
            TempEntityMsg te = {};
            Proto_ReadTempEntity(&te);
            EXPECT_FALSE(netmsg_bad_read) << "type " << c.type;
            // A position short of the end would mean that the writer sent more than the reader
            // knows of, and the surplus would be taken for the next command.
            EXPECT_EQ(netmsg_read_pos, net_inmessage.cursize) << "type " << c.type;
            EXPECT_EQ(te.entity, 3);
            EXPECT_EQ(te.points[1][0], 10.0f);
            EXPECT_EQ(te.points[1][2], -1.0f);
        }
        // An unknown type is reported but still sent with its point, as the comparison above shows
        // for 99.
        EXPECT_EQ(Log().substr(before).find("Unimplemented Builtin handling\n") != std::string::npos,
                  c.type == 99);
    }

    SZ_Reset(&server_state.datagram);
    V(0, {1, 2, 3});
    V(1, {10, 0, -1});
    // The halves show that fractions are dropped when these parameters become bytes: 3.5 is sent
    // as 3 and 7.5 as 7.
    for (int n = 3; n <= 7; ++n)
        Parm(n).f = float(n) + 0.5f;
    Parm(2).f = 77;  // not read
    Call(PF_CustomEffect, 8);
    EXPECT_EQ(Contents(server_state.datagram), cat({{svc_temp_entity, 49, 1}, point, second, {3, 4, 5, 6, 7}}));
}

}  // namespace
