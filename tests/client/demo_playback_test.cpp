// Demos: what a recording over a connection writes, byte for byte, and what playing it back
// hands the parser; the pacing of a playback and of a time demo with its result line; damaged
// files that end the playback cleanly; demo names that would leave the game directory.
#include "tests/client/client_fixture.h"

#include <cmath>
#include <deque>
#include <filesystem>
#include <limits>

#include "client/cl_demo.h"
#include "foundation/cvarscript.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "tests/support.h"
#include "tools/kit/pak.h"

using namespace client_test;

namespace {

// A connection whose messages the test queues; everything else about it stays unused.
struct QueuedMessage {
    std::vector<uint8_t> bytes;
    int kind;  // 1 reliable, 2 unreliable
};
// First in, first out: a test pushes messages at the back and each read takes one from the front,
// so the order of the pushes is the order the client sees.
std::deque<QueuedMessage> fake_queue;
ksocket fake_socket;

// Stands in for the loopback driver's get_message. The message itself goes into net_inmessage
// through Deliver, and only its kind is returned; 0 means that nothing is waiting.
int FakeGetMessage(ksocket*)
{
    if (fake_queue.empty())
        return 0;
    // A copy, not a reference: pop_front destroys the front element, and its bytes and kind are
    // still needed after that.
    const QueuedMessage message = fake_queue.front();
    fake_queue.pop_front();
    Deliver(message.bytes);
    return message.kind;
}

// A client with its demo cvars and commands, a game directory of its own, and the fake
// connection in place of the loopback driver's reader.
class Demo : public ::testing::Test {
protected:
    TempDir dir;
    // The driver table is shared by the whole process, so TearDown must put this pointer back or
    // later tests in the same process would go on reading from fake_queue.
    int (*saved_get_message)(ksocket*) = nullptr;

    void SetUp() override
    {
        StartClient();
        // The command and cvar tables outlive a fixture object, while SetUp runs for every test;
        // the flag keeps the registration to once per process.
        static bool registered = false;
        if (!registered) {
            registered = true;
            Cvar_RegisterVariable(&gamedir);
            Cvar_RegisterVariable(&timedemo_profile);
            Cvar_RegisterVariable(&demopause);
            // The names the client's start-up registers.
            Cmd_AddCommand("record", CL_Record_f);
            Cmd_AddCommand("stop", CL_Stop_f);
            Cmd_AddCommand("playdemo", CL_PlayDemo_f);
            Cmd_AddCommand("timedemo", CL_TimeDemo_f);
            Cvar_RegisterScriptCommands();
        }
        Cvar_Set("demopause", "0");
        // Aliases also survive from test to test: the time demo test defines OnTimedemoEnd, which
        // must not run in another one. The loop below then runs off commands an earlier test left
        // pending, before the client state is set.
        Cmd_RunLine("unaliasall", CMDORIGIN_LOCAL);
        while (Cbuf_PendingSize())
            Cbuf_ExecutePending();
        cmd_origin = CMDORIGIN_LOCAL;
        // StartClient leaves the client connected, and a connected client is refused "record" with
        // only a name, so the tests start out disconnected.
        client_conn.state = CONN_DISCONNECTED;
        client_conn.recording = 0;
        client_conn.timedemo = 0;
        client_conn.demofile = nullptr;
        // -1 turns the demo loop off, so that a playback that ends does not start another demo
        // unless the test sets an index itself.
        client_conn.demo_loop_index = -1;
        client_conn.forcetrack = -1;
        fake_queue.clear();
        fake_socket = {};
        // The driver number selects the entry of net_connection_drivers whose reader is replaced
        // just below; that is how a read on this socket reaches FakeGetMessage.
        fake_socket.driver = NET_DRIVER_LOOPBACK;
        saved_get_message = net_connection_drivers[NET_DRIVER_LOOPBACK].get_message;
        net_connection_drivers[NET_DRIVER_LOOPBACK].get_message = FakeGetMessage;
        COM_AddSearchDir(dir.path().c_str());
        // Cleared last, so that ConsoleHas does not find text printed by the set-up or by the test
        // before.
        Core_ClearConsole();
    }

    void TearDown() override
    {
        // Playback is ended first, as it shares demofile with recording. A handle that is still
        // open afterwards belongs to a recording the test did not stop, and is closed here
        // directly, without a closing record.
        CL_EndDemoPlayback();
        if (client_conn.demofile)
            fclose(client_conn.demofile);
        client_conn.demofile = nullptr;
        client_conn.recording = 0;
        net_connection_drivers[NET_DRIVER_LOOPBACK].get_message = saved_get_message;
    }

    static void Run(const char* line) { Cmd_RunLine(line, CMDORIGIN_LOCAL); }

    // CL_GetMessage with a recoverable error turned into its text.
    static int GetMessage(std::string* error = nullptr)
    {
        try {
            return CL_GetMessage();
        } catch (const HostAbort&) {
            // The text is read back from the console, so it is empty when the abort printed no
            // "Host_Error: " row. The result -2 keeps an aborted read apart from the 0, 1 and 2
            // the tests expect of an ordinary one.
            if (error)
                *error = LastHostError();
            return -2;
        }
    }
};

bool ConsoleHas(const std::string& text)
{
    // The rows are joined with no separator, and each keeps its full width with trailing blanks. A
    // match tells only that the text was printed since the console was last cleared, not when or
    // in which order.
    std::string all(console_text, size_t(console_lines) * size_t(console_linewidth));
    return all.find(text) != std::string::npos;
}

// Lowest byte first, whatever the machine's own byte order: 4 becomes 04 00 00 00.
void PutLong(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out.push_back(char(value >> (8 * i)));
}

void PutFloat(std::string& out, float value)
{
    // The float's bit pattern is copied, not its value converted, so the bytes compare exactly and
    // a NaN or an infinity can be written too.
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    PutLong(out, bits);
}

// Builds one demo record: the message length, three angles, then the message. The header takes 4 +
// 3 * 4 = 16 bytes, so a one-byte message gives a record of 17.
std::string Record(const std::string& message, float pitch = 0, float yaw = 0, float roll = 0)
{
    std::string out;
    PutLong(out, uint32_t(message.size()));
    PutFloat(out, pitch);
    PutFloat(out, yaw);
    PutFloat(out, roll);
    return out + message;
}

// Takes ints so that svc_ constants, characters and zeros can be mixed in one list; each is cut to
// one byte. Inside this namespace the name hides the Message struct of the client fixture.
std::string Message(std::initializer_list<int> bytes)
{
    std::string out;
    for (int b : bytes)
        out.push_back(char(b));
    return out;
}

TEST_F(Demo, RecordingThenPlayingGivesBackEveryMessageWithItsAngles)
{
    Run("record first");
    ASSERT_EQ(client_conn.recording, 1);
    EXPECT_TRUE(ConsoleHas("recording to " + dir.path() + "/first.dem."));

    client_conn.state = CONN_CONNECTED;
    client_conn.connection = &fake_socket;
    fake_queue.push_back({{svc_nop}, 1});                     // a keep-alive: neither parsed nor kept
    fake_queue.push_back({{svc_print, 'h', 'i', 0}, 1});
    fake_queue.push_back({{svc_setpause, 1, svc_nop}, 2});
    // Each record stores the view angles the client has when the message is read, so they are set
    // before the read and changed before the next one.
    cl.viewangles = {10, 20, 30};
    // One call uses up two queued messages: the lone svc_nop is reported and passed over, and the
    // print behind it is returned. The size 4 below is svc_print, 'h', 'i' and the final 0.
    EXPECT_EQ(GetMessage(), 1);
    EXPECT_EQ(net_inmessage.cursize, 4);
    EXPECT_TRUE(ConsoleHas("<-- server to client keepalive"));
    cl.viewangles = {-5.5f, 359, 0};
    EXPECT_EQ(GetMessage(), 2);
    EXPECT_EQ(GetMessage(), 0);
    // The client is taken off the fake connection by hand, so that "stop" finds it disconnected;
    // the closing record it writes still carries the last angles, -5.5, 359, 0.
    client_conn.connection = nullptr;
    client_conn.state = CONN_DISCONNECTED;

    Run("stop");
    EXPECT_EQ(client_conn.recording, 0);
    EXPECT_TRUE(ConsoleHas("Completed demo"));
    // The keep-alive is absent and "stop" has added a disconnect record. In bytes: 3 for the track
    // line, then 16 + 4, 16 + 3 and 16 + 1, which makes 59.
    const std::string expected = "-1\n" + Record(Message({svc_print, 'h', 'i', 0}), 10, 20, 30) +
                                 Record(Message({svc_setpause, 1, svc_nop}), -5.5f, 359, 0) +
                                 Record(Message({svc_disconnect}), -5.5f, 359, 0);
    EXPECT_EQ(Test_ReadFile(dir.file("first.dem")), expected);

    Run("playdemo first");
    ASSERT_EQ(client_conn.playback, 1);
    EXPECT_EQ(client_conn.state, CONN_CONNECTED);
    EXPECT_EQ(client_conn.forcetrack, -1);
    const std::vector<std::vector<uint8_t>> back = {
        {svc_print, 'h', 'i', 0}, {svc_setpause, 1, svc_nop}, {svc_disconnect}};
    const Vector3 angles[] = {{10, 20, 30}, {-5.5f, 359, 0}, {-5.5f, 359, 0}};
    for (size_t i = 0; i < back.size(); i++) {
        SCOPED_TRACE(i);
        // The second message was recorded as unreliable (2) but comes back as 1: a record has no
        // field for the kind.
        ASSERT_EQ(GetMessage(), 1);  // before the sign-on ends every record comes at once
        EXPECT_EQ(std::vector<uint8_t>(net_inmessage.data, net_inmessage.data + net_inmessage.cursize), back[i]);
        EXPECT_EQ(cl.mviewangles[0].x, angles[i].x);
        EXPECT_EQ(cl.mviewangles[0].y, angles[i].y);
        EXPECT_EQ(cl.mviewangles[0].z, angles[i].z);
    }
    EXPECT_EQ(cl.mviewangles[1].x, -5.5f);  // the older angles follow one record behind
    // The end of the file is noticed by the read after the last record; that read returns 0,
    // closes the file and disconnects the client.
    EXPECT_EQ(GetMessage(), 0);
    EXPECT_EQ(client_conn.playback, 0);
    EXPECT_EQ(client_conn.demofile, nullptr);
    EXPECT_EQ(client_conn.state, CONN_DISCONNECTED);
}

// The first line of a demo file, line end included, and the forcetrack value that playing it must
// give.
struct TrackLine {
    const char* line;
    int track;
};

TEST_F(Demo, TheFirstLineForcesTheCdTrack)
{
    // An empty line counts as track 0, and a number too large for an int stops at 2147483647
    // instead of wrapping round.
    const TrackLine cases[] = {
        {"2\n", 2}, {"-1\n", -1}, {"-12\n", -12}, {"0\n", 0}, {"\n", 0}, {"99999999999999\n", 2147483647},
    };
    for (const TrackLine& c : cases) {
        SCOPED_TRACE(c.line);
        Test_WriteFile(dir.file("track.dem"), std::string(c.line) + Record(Message({svc_nop})));
        Run("playdemo track.dem");
        EXPECT_EQ(client_conn.playback, 1);
        EXPECT_EQ(client_conn.forcetrack, c.track);
        // Getting the record shows that exactly the first line was consumed; one byte more or less
        // would shift the record's length field.
        EXPECT_EQ(GetMessage(), 1);
        CL_EndDemoPlayback();
    }
}

TEST_F(Demo, RecordingOnlyANameWhileConnectedIsRefused)
{
    // The sign-on would be missing from the file.
    client_conn.state = CONN_CONNECTED;
    Run("record late");
    EXPECT_EQ(client_conn.recording, 0);
    EXPECT_TRUE(ConsoleHas("Can not record - already connected to server"));
    EXPECT_EQ(Test_ReadFile(dir.file("late.dem")), "");
    client_conn.state = CONN_DISCONNECTED;
}

TEST_F(Demo, PlaybackWaitsForTheClientTimeAndForDemoPause)
{
    Test_WriteFile(dir.file("paced.dem"), "-1\n" + Record(Message({svc_nop})) + Record(Message({svc_nop})));
    Run("playdemo paced");
    // Pacing starts only with the completed sign-on; until then records are handed out without
    // regard to the time.
    client_conn.signon = SIGNON_COMPLETE;
    cl.time = 1.0;
    cl.mtime[0] = 1.0;  // the previous record's server time is not yet behind the client
    EXPECT_EQ(GetMessage(), 0);
    // 1.01 is past the record time of 1.0, so demopause alone holds the next read back, and
    // clearing it lets the record through.
    cl.time = 1.01;
    Cvar_Set("demopause", "1");
    EXPECT_EQ(GetMessage(), 0);
    Cvar_Set("demopause", "0");
    EXPECT_EQ(GetMessage(), 1);
    EXPECT_EQ(client_conn.playback, 1);
}

TEST_F(Demo, TheDemoLoopGoesOnAtEachDisconnectAndStopsAtAMissingDemo)
{
    Test_WriteFile(dir.file("one.dem"), "-1\n" + Record(Message({svc_disconnect})));
    Test_WriteFile(dir.file("two.dem"), "3\n" + Record(Message({svc_disconnect})));
    // The names after "two" must be empty, since that is where the loop turns back to the first
    // one.
    memset(client_conn.demos, 0, sizeof client_conn.demos);
    strcpy(client_conn.demos[0], "one");
    strcpy(client_conn.demos[1], "two");
    client_conn.demo_loop_index = 0;
    // Only queues the command that plays the demo; the playback starts when the loop below runs
    // the command buffer.
    CL_PlayNextDemo();

    // The tracks tell which demo is playing: "one" has -1 and "two" has 3, so the third value
    // shows that the loop went round to the start.
    const int tracks[] = {-1, 3, -1};
    for (int track : tracks) {
        SCOPED_TRACE(track);
        Cbuf_ExecutePending();
        ASSERT_EQ(client_conn.playback, 1);
        EXPECT_EQ(client_conn.forcetrack, track);
        ASSERT_EQ(GetMessage(), 1);
        // A server's disconnect leaves the parser through HostAbort but prints no "Host_Error: "
        // row, hence "(no text)" and not "".
        EXPECT_EQ(ParseAndCatch(), "(no text)");  // the server's disconnect plays the next demo
    }
    // The third disconnect has already queued "two", but the command has not run yet, so removing
    // the file now makes that very start fail.
    remove(dir.file("two.dem").c_str());
    Cbuf_ExecutePending();
    EXPECT_EQ(client_conn.playback, 0);
    EXPECT_TRUE(ConsoleHas("ERROR: couldn't open."));
    EXPECT_EQ(client_conn.demo_loop_index, -1);
}

TEST_F(Demo, ARunningRecordingIsFinishedBeforeAnotherFileTakesItsPlace)
{
    // A recording that received no message: the track line and the closing disconnect, with zero
    // angles because StartClient cleared cl.
    const std::string closed = "-1\n" + Record(Message({svc_disconnect}));
    Run("record a");
    Cvar_Set("demopause", "1");  // pauses the messages, not the closing record
    Run("record b");
    EXPECT_EQ(Test_ReadFile(dir.file("a.dem")), closed);
    Cvar_Set("demopause", "0");
    ASSERT_EQ(client_conn.recording, 1);

    // Recording while disconnected, then playing a demo: the file handle is not shared.
    Test_WriteFile(dir.file("c.dem"), "-1\n" + Record(Message({svc_nop})));
    Run("playdemo c");
    EXPECT_EQ(client_conn.recording, 0);
    EXPECT_EQ(Test_ReadFile(dir.file("b.dem")), closed);
    // Record, then end of file: closing recording b did not disturb the handle that c is read
    // through.
    EXPECT_EQ(GetMessage(), 1);
    EXPECT_EQ(GetMessage(), 0);
    EXPECT_EQ(client_conn.playback, 0);
}

TEST_F(Demo, AFileThatRefusesWritesStopsTheRecordingWithAMessage)
{
    std::error_code error;
    // /dev/full can be opened for writing, but writes to it fail as on a full disk. The error_code
    // form reports a link that can't be made instead of throwing, so the test can be skipped.
    std::filesystem::create_symlink("/dev/full", dir.file("full.dem"), error);
    if (error)
        GTEST_SKIP() << "no /dev/full here";
    Run("record full");
    // Recording is already off when the command returns, so the failure must show with the track
    // line and not wait for a first message.
    EXPECT_EQ(client_conn.recording, 0);
    EXPECT_EQ(client_conn.demofile, nullptr);
    EXPECT_TRUE(ConsoleHas("ERROR: couldn't write the demo file; recording stopped."));
}

TEST_F(Demo, TimedemoReportsFramesTimeAndRateAndSetsTheProfileCvar)
{
    // Five records: the frame that reads the first record after the start is not counted.
    std::string file = "-1\n";
    for (int i = 0; i < 5; i++)
        file += Record(Message({svc_nop}));
    Test_WriteFile(dir.file("bench.dem"), file);
    // The hook sets a cvar, which lets the test see that the end of the time demo ran it.
    Run("alias OnTimedemoEnd \"set td_done yes\"");

    // Frame count and clock are set before the command because the run is measured from their
    // values at the start.
    host_frames = 100;
    host_clock = 50.0;
    Run("timedemo bench \"fast;x\"");  // only name characters of the profile reach the command line
    ASSERT_EQ(client_conn.timedemo, 1);
    // With the sign-on complete a time demo gives one record per host frame, which the frame count
    // expected below relies on.
    client_conn.signon = SIGNON_COMPLETE;
    int records = 0;
    // Each pass is one host frame of 0.25 s. Of the five record frames the first is not counted,
    // which leaves 4 frames * 0.25 s = 1 second, or 4 fps. The limit of 20 ends the loop if the
    // playback does not.
    for (int frame = 0; client_conn.playback && frame < 20; frame++) {
        host_frames = 100 + frame;
        host_clock = 50.0 + 0.25 * frame;
        while (GetMessage() == 1)
            records++;
    }
    EXPECT_EQ(records, 5);
    EXPECT_EQ(client_conn.timedemo, 0);
    EXPECT_TRUE(ConsoleHas("4 frames 1.0000000 seconds 4.0000000 fps"));
    // The profile cvar and the hook are set by way of the command buffer, and an alias can queue
    // more commands as it runs, so it is emptied completely before the checks.
    while (Cbuf_PendingSize())
        Cbuf_ExecutePending();
    // The quotes kept "fast;x" together as one argument; dropping the semicolon makes it "fastx",
    // so it could not split the queued command in two.
    EXPECT_STREQ(Cvar_GetString("fps_fastx"), "4.0000000");
    EXPECT_STREQ(Cvar_GetString("td_done"), "yes");
}

TEST_F(Demo, TimedemoOfAMissingFileLeavesNoTimingBehind)
{
    Run("timedemo nosuchdemo");
    EXPECT_TRUE(ConsoleHas("ERROR: couldn't open."));
    // A flag left set here would make the next ordinary playback run as a time demo.
    EXPECT_EQ(client_conn.timedemo, 0);
    EXPECT_EQ(client_conn.playback, 0);
}

struct DamagedDemo {
    const char* name;
    std::string bytes;
    int good_records;      // records delivered before the damage
    const char* message;   // console text or recoverable error
};

TEST_F(Demo, DamagedFilesEndThePlaybackCleanly)
{
    const std::string good = Record(Message({svc_nop}));
    // The length says 100 bytes, but the resize leaves only 10 of them behind the header.
    std::string past_end = Record(std::string(100, char(svc_nop)));
    past_end.resize(DEMO_RECORD_HEADER + 10);
    std::string oversized, too_big_for_buffer, negative, nan_angle, infinite_angle;
    // Each limit is exceeded by just one byte, to test the exact boundary.
    PutLong(oversized, MAX_MSGLEN + 1);
    PutLong(too_big_for_buffer, NET_MAXMESSAGE + 1);
    PutLong(negative, uint32_t(-4));
    // Completes the records with three zero angles and 64 message bytes, so the header is whole
    // and the length is what gets refused. For the two large lengths the file is also too short;
    // the expected texts show that the limits are checked before the missing bytes.
    for (std::string* s : {&oversized, &too_big_for_buffer, &negative})
        *s += std::string(12, '\0') + std::string(64, char(svc_nop));
    nan_angle = Record(Message({svc_nop}), 0, std::numeric_limits<float>::quiet_NaN());
    infinite_angle = Record(Message({svc_nop}), std::numeric_limits<float>::infinity());

    const DamagedDemo cases[] = {
        {"empty file", "", 0, "no track line at its start"},
        {"header without its line end", "12", 0, "no track line at its start"},
        {"header line too long", std::string(40, '7') + "\n" + good, 0, "no track line at its start"},
        {"record header cut short", "-1\n" + good + good.substr(0, 9), 1, "the last record is cut short"},
        {"length past the end", "-1\n" + good + past_end, 1, "the last record is cut short"},
        {"length above the largest message", "-1\n" + good + oversized, 1, "Demo message > MAX_MSGLEN"},
        {"length above the message buffer", "-1\n" + good + too_big_for_buffer, 1, "does not fit"},
        {"negative length", "-1\n" + good + negative, 1, "negative length"},
        {"angle not a number", "-1\n" + good + nan_angle, 1, "not a number"},
        {"infinite angle", "-1\n" + good + infinite_angle, 1, "not a number"},
    };
    for (const DamagedDemo& c : cases) {
        SCOPED_TRACE(c.name);
        Test_WriteFile(dir.file("damaged.dem"), c.bytes);
        // All cases use the same file name and console, so without this a message from the case
        // before could satisfy the check.
        Core_ClearConsole();
        Run("playdemo damaged");
        int delivered = 0;
        std::string error;
        // A file refused by "playdemo" itself does not enter the loop. Otherwise each pass reads
        // once, and the limit of 10 keeps a playback that fails to end from hanging the test.
        for (int i = 0; i < 10 && client_conn.playback; i++)
            if (GetMessage(&error) == 1)
                delivered++;
        EXPECT_EQ(delivered, c.good_records);
        EXPECT_EQ(client_conn.playback, 0);
        EXPECT_EQ(client_conn.demofile, nullptr);
        EXPECT_NE(client_conn.state, CONN_CONNECTED);
        // Some kinds of damage are printed to the console and others raised as a recoverable
        // error; either way of reporting is accepted.
        EXPECT_TRUE(ConsoleHas(c.message) || error.find(c.message) != std::string::npos) << error;
        // A refused length must not stay behind as the size of the incoming message, where a
        // parser would read past the buffer.
        EXPECT_LE(net_inmessage.cursize, net_inmessage.maxsize);
    }
}

TEST_F(Demo, ADemoInsideAPakEndsWithItsMember)
{
    // The archive's stream goes on into the next member: its bytes must not be played.
    std::string demo = "-1\n" + Record(Message({svc_nop}));
    // Well-formed records on purpose: a reader that ran on past its member would deliver a
    // disconnect and return 1, where the test expects 0.
    const std::string next = Record(Message({svc_disconnect})) + Record(Message({svc_disconnect}));
    TempDir pakdir;
    ASSERT_TRUE(Kit_WritePak(pakdir.file("pak0.pak"), {{"demo1.dem", {demo.begin(), demo.end()}},
                                                        {"zzz.bin", {next.begin(), next.end()}}}));
    COM_AddSearchDir(pakdir.path().c_str());
    Run("playdemo demo1");
    ASSERT_EQ(client_conn.playback, 1);
    EXPECT_EQ(GetMessage(), 1);
    EXPECT_EQ(GetMessage(), 0);
    EXPECT_EQ(client_conn.playback, 0);
}

TEST_F(Demo, HostileDemoNamesAreRefused)
{
    // A playable demo and room for a recording just outside the game directory.
    TempDir outside;
    Test_WriteFile(outside.file("x.dem"), "-1\n" + Record(Message({svc_nop})));
    // Reaches the outside directory by way of the common parent: for a path ending in "/abc" this
    // gives "../abc", and "../abc/x" names the demo written above.
    const std::string sibling = "../" + outside.path().substr(outside.path().rfind('/') + 1);
    // The five forms are a leading "..", a ".." behind a harmless first part, an absolute path, a
    // drive letter and a backslash.
    const std::string names[] = {sibling + "/x", "sub/../" + sibling + "/x", outside.file("x"), "c:x", "\\x"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Core_ClearConsole();
        Run(("record \"" + name + "\"").c_str());
        EXPECT_EQ(client_conn.recording, 0);
        EXPECT_EQ(client_conn.demofile, nullptr);
        EXPECT_TRUE(ConsoleHas("Relative pathnames are not allowed.") || ConsoleHas("Refused demo name"));
        Run(("playdemo \"" + name + "\"").c_str());
        EXPECT_EQ(client_conn.playback, 0);
        // Playback reports a refused name like a missing file, although x.dem exists and is
        // playable.
        EXPECT_TRUE(ConsoleHas("ERROR: couldn't open."));
    }
    EXPECT_EQ(Test_ReadFile(outside.file("x.dem")), "-1\n" + Record(Message({svc_nop})));  // not overwritten

    // From a connected client none of the commands act.
    cmd_origin = CMDORIGIN_CLIENT;
    Cmd_Tokenize("record fromclient");
    // Called directly, because Run would execute the line with local origin; Cmd_Tokenize supplies
    // the arguments the handler reads.
    CL_RecordDemo_f();
    Cmd_Tokenize("playdemo x");
    CL_PlayDemoFile_f();
    EXPECT_EQ(client_conn.recording, 0);
    EXPECT_EQ(client_conn.playback, 0);
    EXPECT_EQ(Test_ReadFile(dir.file("fromclient.dem")), "");
    cmd_origin = CMDORIGIN_LOCAL;
}

}  // namespace
