// Tracker music through the library's no-sound driver (-simsound): a tiny four-channel module
// written here field by field is loaded from the soundtrack folder or a pak, plays, ends and is
// replaced by the default one; refused names, broken files, the volume reaching the player,
// "stopmod" and shutdown.
#include "sound/music.h"
#include "sound_fixture.h"
#include "tools/kit/pak.h"

#include <mikmod.h>

using namespace sound_test;

namespace {

// Rows of a pattern; the module's one pattern ends the song after its last row.
constexpr int PATTERN_ROWS = 64;
constexpr int CHANNELS = 4;
constexpr int SAMPLE_RECORDS = 31;
// Updates of the no-sound driver are far more than enough for a song of a few seconds.
constexpr int MAX_UPDATES = 500;

// A four-channel module: a 20-byte title, 31 sample records (22-byte name, length in words,
// finetune, volume, repeat start and length in words), the song length, the restart byte, a
// 128-entry order table, the "M.K." tag, one pattern of 64 rows x 4 cells, then the samples.
// Numbers are big-endian. Row 0 starts sample 1 and sets one tick per row; a pattern break
// after `rows` rows ends the song (at 125 beats a minute a row then lasts 20 ms).
std::vector<uint8_t> TinyModule(const std::string& title, int rows = PATTERN_ROWS)
{
    std::vector<uint8_t> out;
    auto put = [&](int value) { out.push_back(static_cast<uint8_t>(value)); };
    auto put_be16 = [&](int value) {
        put(value >> 8);
        put(value & 0xff);
    };
    auto put_text = [&](const std::string& text, size_t length) {
        for (size_t i = 0; i < length; i++)
            put(i < text.size() ? text[i] : 0);
    };
    constexpr int sample_words = 16;
    constexpr int period = 428;

    put_text(title, 20);
    for (int i = 0; i < SAMPLE_RECORDS; i++) {
        const bool used = i == 0;
        put_text(used ? "square" : "", 22);
        put_be16(used ? sample_words : 0);
        put(0);              // finetune
        put(used ? 64 : 0);  // volume
        put_be16(0);         // repeat start
        put_be16(1);         // repeat length of one word: not looped
    }
    put(1);    // song length: one position
    put(127);  // restart byte
    for (int i = 0; i < 128; i++)
        put(0);
    put_text("M.K.", 4);
    for (int row = 0; row < PATTERN_ROWS; row++) {
        for (int channel = 0; channel < CHANNELS; channel++) {
            int cell[4] = {0, 0, 0, 0};
            if (row == 0 && channel == 0) {
                // Sample 1 (high nibble 0), its period, effect F (speed) 1.
                cell[0] = period >> 8;
                cell[1] = period & 0xff;
                cell[2] = 0x10 | 0xF;
                cell[3] = 1;
            }
            if (row == rows - 1 && channel == 1)
                cell[2] = 0xD;  // pattern break: past the last position the song is over
            for (int byte : cell)
                put(byte);
        }
    }
    for (int i = 0; i < sample_words * 2; i++)
        put((i / 8) % 2 ? 0xC0 : 0x40);
    return out;
}

void WriteModule(const std::string& name, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(Kit_WriteFile(game_base->file("yv1/soundtrack/" + name), bytes));
}

void RunLine(const std::string& line)
{
    Cmd_RunLine(line.c_str(), CMDORIGIN_LOCAL);
}

// Frames of the sound update until the player is idle; the number of updates it played.
int UpdateUntilEnded()
{
    int updates = 0;
    while (music_module && Player_Active() && updates < MAX_UPDATES) {
        Music_Update();
        updates++;
    }
    return updates;
}

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartSound({"-simsound"});
        ASSERT_TRUE(sound_started);
        if (!music_initialized)
            Music_Init();
        ASSERT_EQ(music_initialized, 1);
        Cvar_Set("smodname", "");
        Cvar_Set("smodvolume", "1");
        WriteModule("tiny.mod", TinyModule("tiny tune"));
        Core_ClearConsole();
    }
    void TearDown() override
    {
        Cvar_Set("smodname", "");
        Music_Stop();
        Music_Update();  // the restart finds no module and forgets the old one
    }
};

TEST_F(MusicTest, NamedModulePlaysOnceThenGivesWayToNothing)
{
    RunLine("playmod tiny.mod");
    ASSERT_NE(music_module, nullptr);
    EXPECT_TRUE(Player_Active());
    EXPECT_NE(Core_ConsoleText().find("name is soundtrack/tiny.mod\ntiny tune\n"), std::string::npos) << Core_ConsoleText();

    // A song of 64 rows at 20 ms lasts about 1.3 s: several updates of the driver.
    const int updates = UpdateUntilEnded();
    EXPECT_GT(updates, 2);
    EXPECT_LT(updates, MAX_UPDATES);
    EXPECT_FALSE(Player_Active());

    // With `smodname` empty, the restart loads nothing and the music stays off.
    Music_Update();
    EXPECT_EQ(music_module, nullptr);
    Music_Update();
    EXPECT_EQ(music_module, nullptr);
}

TEST_F(MusicTest, MissingModuleFallsBackToTheDefaultWhichLoops)
{
    WriteModule("default.mod", TinyModule("default tune"));
    Cvar_Set("smodname", "default.mod");
    RunLine("playmod missing.mod");
    ASSERT_NE(music_module, nullptr);
    EXPECT_NE(Core_ConsoleText().find("name is soundtrack/missing.mod\ndefault tune\n"), std::string::npos)
        << Core_ConsoleText();

    // Each time the default module ends, the next update starts it again from its beginning.
    for (int round = 0; round < 3; round++) {
        Core_ClearConsole();
        UpdateUntilEnded();
        ASSERT_FALSE(Player_Active());
        Music_Update();
        ASSERT_NE(music_module, nullptr);
        EXPECT_TRUE(Player_Active());
        EXPECT_NE(Core_ConsoleText().find("name is soundtrack/\ndefault tune\n"), std::string::npos) << Core_ConsoleText();
    }
}

TEST_F(MusicTest, ModuleInsidePakPlays)
{
    TempDir extra;
    ASSERT_TRUE(Kit_WritePak(extra.file("pak0.pak"), {{"soundtrack/packed.mod", TinyModule("packed tune")}}));
    COM_AddSearchDir(extra.path().c_str());
    RunLine("playmod packed.mod");
    ASSERT_NE(music_module, nullptr);
    EXPECT_TRUE(Player_Active());
    EXPECT_NE(Core_ConsoleText().find("packed tune\n"), std::string::npos) << Core_ConsoleText();
}

// Names that would leave the game directories, and files that are not modules: nothing plays
// (the default name is empty) and the console says why. Names and library texts are printed
// as text, never as formats.
TEST_F(MusicTest, RefusedNamesAndBrokenFilesPlayNothing)
{
    // A real module just outside the game directory: a name reaching it must be refused.
    ASSERT_TRUE(Kit_WriteFile(game_base->file("escape.mod"), TinyModule("escaped")));
    WriteModule("junk%s%n.mod", std::vector<uint8_t>(300, 0x55));
    WriteModule("empty.mod", {});
    WriteModule("cut.mod", Kit_Truncated(TinyModule("cut"), 1100));

    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"../../escape.mod", "Refused file name soundtrack/../../escape.mod: it leaves the game directories\n"},
        {"..\\..\\escape.mod", "Refused file name soundtrack/..\\..\\escape.mod: it leaves the game directories\n"},
        {"x/../../../escape.mod", "Refused file name soundtrack/x/../../../escape.mod: it leaves the game"},
        {"junk%s%n.mod", "Could not load soundtrack/junk%s%n.mod, reason: Module format not recognized\n"},
        {"empty.mod", "soundtrack/empty.mod is empty\n"},
        {"cut.mod", "Could not load soundtrack/cut.mod, reason: "},
        {"absent.mod", "name is soundtrack/absent.mod\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Core_ClearConsole();
        RunLine(std::string("playmod \"") + c.name + "\"");
        EXPECT_EQ(music_module, nullptr);
        EXPECT_NE(Core_ConsoleText().find(c.message), std::string::npos) << Core_ConsoleText();
        EXPECT_EQ(Core_ConsoleText().find("escaped"), std::string::npos);
    }
}

TEST_F(MusicTest, VolumeReachesThePlayer)
{
    // `smodvolume` as the module starts; values outside 0..1 are clamped, not wrapped.
    const std::pair<const char*, int> start_cases[] = {{"1", 128}, {"0.5", 64}, {"0", 0}, {"2", 128}, {"-1", 0}};
    for (const auto& [value, expected] : start_cases) {
        SCOPED_TRACE(value);
        Cvar_Set("smodvolume", value);
        RunLine("playmod tiny.mod");
        ASSERT_NE(music_module, nullptr);
        EXPECT_EQ(int(md_musicvolume), expected);
    }

    // "setmodvolume" clamps, stores the number and changes the playing module at once.
    struct Case {
        const char* argument;
        float stored;
        int library;
    };
    const Case set_cases[] = {{"2", 1.0f, 128}, {"0.25", 0.25f, 32}, {"-3", 0.0f, 0}, {"0.75", 0.75f, 96}};
    for (const Case& c : set_cases) {
        SCOPED_TRACE(c.argument);
        RunLine(std::string("setmodvolume ") + c.argument);
        EXPECT_FLOAT_EQ(smodvolume.value, c.stored);
        EXPECT_EQ(int(md_musicvolume), c.library);
    }
}

TEST_F(MusicTest, StopModKeepsMusicOffUntilANamedPlaymod)
{
    Cvar_Set("smodname", "tiny.mod");
    RunLine("playmod");
    ASSERT_NE(music_module, nullptr);

    RunLine("stopmod");
    EXPECT_STREQ(smodname.text, "");
    EXPECT_FALSE(Player_Active());
    for (int frame = 0; frame < 3; frame++) {
        Music_Update();
        S_StopAllChannels(1);  // a level change
        EXPECT_EQ(music_module, nullptr);
    }

    RunLine("playmod tiny.mod");
    ASSERT_NE(music_module, nullptr);
    EXPECT_TRUE(Player_Active());
}

TEST_F(MusicTest, ResetModRestartsTheDefaultModule)
{
    Cvar_Set("smodname", "tiny.mod");
    RunLine("playmod tiny.mod");
    ASSERT_NE(music_module, nullptr);
    Music_Update();
    RunLine("resetmod");
    EXPECT_FALSE(Player_Active());
    Core_ClearConsole();
    Music_Update();
    ASSERT_NE(music_module, nullptr);
    EXPECT_TRUE(Player_Active());
    EXPECT_NE(Core_ConsoleText().find("name is soundtrack/\ntiny tune\n"), std::string::npos) << Core_ConsoleText();
}

TEST_F(MusicTest, ShutdownFreesTheModuleAndTheLibraryStartsAgain)
{
    RunLine("playmod tiny.mod");
    ASSERT_NE(music_module, nullptr);
    Music_Shutdown();
    EXPECT_EQ(music_module, nullptr);
    EXPECT_EQ(music_initialized, 0);
    // Without the library nothing loads and the update has nothing to drive.
    RunLine("playmod tiny.mod");
    EXPECT_EQ(music_module, nullptr);
    Music_Update();

    Music_Init();
    ASSERT_EQ(music_initialized, 1);
    RunLine("playmod tiny.mod");
    ASSERT_NE(music_module, nullptr);
    EXPECT_TRUE(Player_Active());
}

}  // namespace
