// CD audio: without a device (this platform) start-up says so and "cd" answers "No CD in
// player."; with a stand-in drive of five tracks (track 4 data), start-up failures, track
// numbers and the remap table, the `bgmvolume` toggle and "cd info".
#include "sound/cdaudio.h"
#include "sound_fixture.h"

using namespace sound_test;

namespace {

// Drives the CD audio code through console commands and its frame call, with a fake drive behind
// it, and compares the calls that reach the drive and the console text. The device table's lambdas
// read the one global `drive`, so a test alters a field and the next call sees it; play, pause,
// stop and door calls are logged as text in order. The fixture resets `drive`, `cd_state` and the
// console before each test. Tests of a running player use StartWithDisc, since until a frame has
// run the volume is 0 and a track starts paused.
struct FakeDrive {
    int open_error = 0;
    int time_format_error = 0;
    int media_error = 0;
    int present = 1;
    int tracks = 5;
    int data_track = 4;
    int closed = 0;
    std::vector<std::string> calls{};  // "play from to", "pause", "stop", "door 1"
};
FakeDrive drive;

// Zero-padded to eight digits, so logged and expected positions compare as plain text; the buffer
// has room for the digits and the terminator.
std::string Hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "%08x", value);
    return text;
}

const CDAudioDevice fake_device = {
    [] { return drive.open_error; },
    [] { return drive.time_format_error; },
    [] {
        drive.closed++;
        return 0;
    },
    [](int* present) {
        *present = drive.present;
        return drive.media_error;
    },
    [](int* count) {
        *count = drive.tracks;
        return 0;
    },
    [](int track, int* type) {
        *type = track == drive.data_track ? 0x441 : CD_TRACK_TYPE_AUDIO;
        return 0;
    },
    [](int track, uint32_t* length) {
        *length = CD_MakeMsf(3, track, 10);
        return 0;
    },
    [](uint32_t from, uint32_t to) {
        drive.calls.push_back("play " + Hex(from) + " " + Hex(to));
        return 0;
    },
    [] {
        drive.calls.push_back("pause");
        return 0;
    },
    [] {
        drive.calls.push_back("stop");
        return 0;
    },
    [](int open) {
        drive.calls.push_back("door " + std::to_string(open));
        return 0;
    },
};

// The log entry expected when a whole track is played: from its own start to its own length.
// Looping shows no difference here, as the drive gets the same single call for "play" and "loop".
std::string PlayCall(int track, int minutes, int seconds, int frames)
{
    return "play " + Hex(CD_MakeTmsf(track, 0, 0, 0)) + " " + Hex(CD_MakeTmsf(track, minutes, seconds, frames));
}

void RunLine(const std::string& line)
{
    Cmd_RunLine(line.c_str(), CMDORIGIN_LOCAL);
}

// Searches everything printed since the last Core_ClearConsole, so clear first or an older message
// may satisfy the check.
bool Printed(const std::string& text)
{
    return Core_ConsoleText().find(text) != std::string::npos;
}

class CDAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartSound({"-simsound"});
        Cvar_Set("developer", "1");
        Cvar_Set("bgmvolume", "1");
        // Shutdown runs while `cd_state` still describes the old session; the state and the drive
        // are reset only afterwards, so a close made here is not counted in the new test's
        // `closed`.
        CDAudio_Shutdown();
        cd_state = CDAudioState{};
        drive = FakeDrive{};
        Core_ClearConsole();
    }
    void TearDown() override
    {
        // Shut down before the device is taken away, so that a drive still open is closed through
        // the table that opened it.
        CDAudio_Shutdown();
        CDAudio_SetDevice(nullptr);
    }
    // A drive opened with its disc, and the CD volume switched on by the first frame.
    void StartWithDisc()
    {
        CDAudio_SetDevice(&fake_device);
        // A failed ASSERT leaves only this helper, not the calling test, which then runs on with a
        // player that is not ready.
        ASSERT_EQ(CDAudio_Init(), 0);
        // This frame sees `bgmvolume` 1 against a remembered volume of 0 and switches the music
        // on. Without it each play would be followed by a pause.
        CDAudio_Frame();
        ASSERT_EQ(cd_state.volume, 1.0f);
        drive.calls.clear();
        Core_ClearConsole();
    }
};

TEST_F(CDAudioTest, NoDeviceOnThisPlatformLeavesTheCommandAnsweringNoCd)
{
    CDAudio_SetDevice(nullptr);
    // Start-up fails with -1, yet the "cd" command must be defined, so that typing it gets an
    // answer.
    EXPECT_EQ(CDAudio_Init(), -1);
    EXPECT_TRUE(Printed("CDAudio_Init: MCI_OPEN failed (263)\n")) << Core_ConsoleText();
    EXPECT_FALSE(Printed("CD Audio Initialized"));
    ASSERT_TRUE(Cmd_IsDefined("cd"));

    for (const char* line : {"cd play 2", "cd loop 3", "cd info", "cd pause", "cd resume", "cd eject", "cd stop"}) {
        SCOPED_TRACE(line);
        Core_ClearConsole();
        RunLine(line);
        // Compared whole, not searched: the one line must be all the command prints.
        EXPECT_EQ(Core_ConsoleText(), "No CD in player.\n");
    }
    // What needs no disc still runs and reaches no device.
    for (const char* line : {"cd on", "cd remap 3 2", "cd close", "cd reset", "cd off", "cd"})
        RunLine(line);
    CDAudio_PlayTrack(2, 1);
    CDAudio_Frame();
    EXPECT_EQ(cd_state.playing, 0);
    EXPECT_EQ(cd_state.initialized, 0);
}

TEST_F(CDAudioTest, StartUpReportsDriveAndDiscFailures)
{
    struct Case {
        const char* what;
        FakeDrive setup;
        int result;
        const char* message;
        int disc_valid;
    };
    // A drive that cannot be opened or set up gives -1. A drive that works but has no usable disc
    // still gives 0, with `disc_valid` left at 0. Fields not named in a setup keep the working
    // defaults.
    const Case cases[] = {
        {"disc in", FakeDrive{}, 0, "CD Audio Initialized\n", 1},
        {"open fails", FakeDrive{.open_error = 5}, -1, "CDAudio_Init: MCI_OPEN failed (5)\n", 0},
        {"time format fails", FakeDrive{.time_format_error = 7}, -1, "MCI_SET_TIME_FORMAT failed (7)\n", 0},
        {"status fails", FakeDrive{.media_error = 9}, 0,
         "CDAudio: drive ready test - get status failed\nCDAudio_Init: No CD in player.\nCD Audio Initialized\n", 0},
        {"no disc", FakeDrive{.present = 0}, 0, "CDAudio: drive not ready\nCDAudio_Init: No CD in player.\n", 0},
        {"no tracks", FakeDrive{.tracks = 0}, 0, "CDAudio: no music tracks\nCDAudio_Init: No CD in player.\n", 0},
    };
    CDAudio_SetDevice(&fake_device);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case is shut down against its own drive before `drive` is replaced, which
        // keeps the close count below exact.
        CDAudio_Shutdown();
        cd_state = CDAudioState{};
        drive = c.setup;
        Core_ClearConsole();
        EXPECT_EQ(CDAudio_Init(), c.result);
        EXPECT_TRUE(Printed(c.message)) << Core_ConsoleText();
        EXPECT_EQ(cd_state.disc_valid, c.disc_valid);
        if (c.setup.time_format_error) {
            EXPECT_EQ(drive.closed, 1);  // the device opened is closed again
        }
    }
}

TEST_F(CDAudioTest, TrackNumbersAreCheckedBeforeAnythingPlays)
{
    StartWithDisc();
    struct Case {
        const char* line;
        std::string call;  // empty: nothing reaches the drive
        const char* message;
    };
    const Case cases[] = {
        {"cd play 2", PlayCall(2, 3, 2, 10), nullptr},
        {"cd loop 5", PlayCall(5, 3, 5, 10), nullptr},
        {"cd play 0", "", "CDAudio: Bad track number 0.\n"},
        {"cd play 6", "", "CDAudio: Bad track number 6.\n"},
        {"cd play 4", "", "CDAudio: track 4 is not audio\n"},
        {"cd play 150", "", "CDAudio: Bad track number 150.\n"},
        {"cd play -1", "", "CDAudio: Bad track number 4294967295.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case starts from a stopped player, because a track already playing is left alone
        // when asked for again. The log is cleared next to drop this "stop".
        RunLine("cd stop");
        drive.calls.clear();
        Core_ClearConsole();
        RunLine(c.line);
        if (c.call.empty()) {
            EXPECT_TRUE(drive.calls.empty());
        } else {
            // Exactly one call: with the volume on, no pause follows the play.
            ASSERT_EQ(drive.calls.size(), 1u);
            EXPECT_EQ(drive.calls[0], c.call);
        }
        if (c.message) {
            EXPECT_TRUE(Printed(c.message)) << Core_ConsoleText();
        }
    }
    // A track number from a server message is a byte: beyond the table it is refused too.
    Core_ClearConsole();
    CDAudio_PlayTrack(255, 1);
    EXPECT_TRUE(Printed("CDAudio: Bad track number 255.\n")) << Core_ConsoleText();
}

TEST_F(CDAudioTest, RemapRedirectsTracksAndListsChangedEntries)
{
    // Track 4 is a remap target below, so the default data track would have it refused. Set after
    // SetUp, which resets the drive, and before the disc is read.
    drive.data_track = 0;
    StartWithDisc();
    // Arguments fill the table from track 1: 1 becomes 5, 2 becomes 4 and 3 stays 3, which is why
    // the listing below omits track 3.
    RunLine("cd remap 5 4 3");
    const std::pair<const char*, std::string> plays[] = {
        {"cd play 1", PlayCall(5, 3, 5, 10)}, {"cd play 2", PlayCall(4, 3, 4, 10)}, {"cd play 3", PlayCall(3, 3, 3, 10)}};
    for (const auto& [line, call] : plays) {
        SCOPED_TRACE(line);
        drive.calls.clear();
        RunLine(line);
        ASSERT_FALSE(drive.calls.empty());
        // Only the last call is compared, as another track may still be playing when the line
        // runs.
        EXPECT_EQ(drive.calls.back(), call);
    }
    Core_ClearConsole();
    RunLine("cd remap");
    EXPECT_EQ(Core_ConsoleText(), "  1 -> 5\n  2 -> 4\n");

    RunLine("cd reset");
    Core_ClearConsole();
    RunLine("cd remap");
    EXPECT_EQ(Core_ConsoleText(), "");
}

TEST_F(CDAudioTest, BgmVolumeFlipsTheMusicOffAndOn)
{
    CDAudio_SetDevice(&fake_device);
    ASSERT_EQ(CDAudio_Init(), 0);
    // Before the first frame the remembered volume is 0: a track starts paused.
    RunLine("cd play 2");
    // The play call goes out first and the pause follows it, so the track is loaded and can be
    // resumed later.
    ASSERT_EQ(drive.calls.size(), 2u);
    EXPECT_EQ(drive.calls[1], "pause");
    CDAudio_Frame();  // `bgmvolume` 1 differs from 0: on, resumed to the next track's start
    EXPECT_EQ(drive.calls.back(), "play " + Hex(CD_FROM_CURRENT) + " " + Hex(CD_MakeTmsf(3, 0, 0, 0)));
    EXPECT_EQ(cd_state.playing, 1);

    // The same track asked again is left playing.
    drive.calls.clear();
    RunLine("cd loop 2");
    EXPECT_TRUE(drive.calls.empty());

    // The value works as a switch, not a level: 0.5 differs from the remembered 1, so the music
    // goes off and the cvar is written back as 0.
    Cvar_Set("bgmvolume", "0.5");
    CDAudio_Frame();
    EXPECT_EQ(drive.calls.back(), "pause");
    EXPECT_FLOAT_EQ(bgmvolume.value, 0.0f);
    Core_ClearConsole();
    RunLine("cd info");
    EXPECT_EQ(Core_ConsoleText(), "5 tracks\nPaused playing track 2\nVolume is 0.000000\n");

    // The same 0.5 now differs from a remembered 0, so it turns the music on and the cvar becomes
    // 1. The resume ends at the start of track 3, one past the playing track.
    Cvar_Set("bgmvolume", "0.5");
    CDAudio_Frame();
    EXPECT_EQ(drive.calls.back(), "play " + Hex(CD_FROM_CURRENT) + " " + Hex(CD_MakeTmsf(3, 0, 0, 0)));
    EXPECT_FLOAT_EQ(bgmvolume.value, 1.0f);
    Core_ClearConsole();
    RunLine("cd info");
    EXPECT_EQ(Core_ConsoleText(), "5 tracks\nCurrently playing track 2\nVolume is 1.000000\n");

    // Eject stops, opens the door and forgets the disc; shutdown closes the drive.
    RunLine("cd eject");
    // Counted from the end because the pause and resume from above are still in the log.
    EXPECT_EQ(drive.calls[drive.calls.size() - 2], "stop");
    EXPECT_EQ(drive.calls.back(), "door 1");
    EXPECT_EQ(cd_state.disc_valid, 0);
    CDAudio_Shutdown();
    EXPECT_EQ(drive.closed, 1);
}

}  // namespace
