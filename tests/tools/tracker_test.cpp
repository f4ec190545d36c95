// The kit's tracker modules as the music library reads them: the written song loads with its
// title, channels, positions, patterns and samples; a position jump at the end of its last
// pattern makes it loop, while the same song without the jump plays once and ends; notes map
// to the format's periods; songs the format cannot hold are refused with a reason.
#include "tools/kit/tracker.h"

#include <gtest/gtest.h>
#include <mikmod.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int MAX_UPDATES = 2000;

// Two patterns of a few rows at the fastest pace (one tick a row, 255 beats a minute), one
// square-wave instrument; with `loop`, the last row of the second pattern jumps back to the
// first position.
KitTrackerModule ShortSong(bool loop)
{
    KitTrackerModule m;
    m.title = "short song";
    m.samples.push_back(KitTrackerSample{"square", Kit_TrackerWave(KIT_WAVE_SQUARE, 16, 256, 90), 48, 0, 0, 256});
    m.patterns.resize(2);
    for (int p = 0; p < 2; ++p) {
        m.patterns[size_t(p)].cells[0][0] = KitTrackerCell{1, Kit_TrackerNote("C", 2 + p), KIT_FX_SPEED, 1};
        m.patterns[size_t(p)].cells[0][1] = KitTrackerCell{0, -1, KIT_FX_SPEED, 255};
        m.patterns[size_t(p)].cells[3][2].effect = KIT_FX_PATTERN_BREAK;
    }
    if (loop) {
        m.patterns[1].cells[3][2].effect = KIT_FX_POSITION_JUMP;
        m.patterns[1].cells[3][2].param = 0;
    }
    m.order = {0, 1};
    return m;
}

class Tracker : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        MikMod_RegisterDriver(&drv_nos);
        MikMod_RegisterAllLoaders();
        md_mode = DMODE_SOFT_MUSIC | DMODE_16BITS;
        ASSERT_EQ(MikMod_Init(""), 0) << MikMod_strerror(MikMod_errno);
    }
    static void TearDownTestSuite() { MikMod_Exit(); }

    static MODULE* Load(const std::vector<uint8_t>& bytes)
    {
        return Player_LoadMem(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 4, 0);
    }
};

TEST_F(Tracker, TheWrittenSongLoadsWithItsParts)
{
    const std::vector<uint8_t> bytes = Kit_MakeTrackerModule(ShortSong(true));
    ASSERT_FALSE(bytes.empty());
    MODULE* song = Load(bytes);
    ASSERT_NE(song, nullptr) << MikMod_strerror(MikMod_errno);
    EXPECT_STREQ(song->songname, "short song");
    EXPECT_EQ(song->numchn, KIT_TRACKER_CHANNELS);
    EXPECT_EQ(song->numpos, 2);
    EXPECT_EQ(song->numpat, 2);
    EXPECT_EQ(song->numsmp, KIT_TRACKER_MAX_SAMPLES);  // the format always has 31 records
    EXPECT_EQ(song->samples[0].length, 256u);
    EXPECT_EQ(song->samples[0].loopend, 256u);
    Player_Free(song);
}

// Plays the song until it ends or the updates run out; the highest position reached and
// whether it came back to the first one after it.
struct Played {
    bool ended = false;
    int highest = 0;
    bool came_back = false;
};

Played Play(MODULE* song)
{
    Played played;
    Player_Start(song);
    for (int i = 0; i < MAX_UPDATES; ++i) {
        MikMod_Update();
        if (!Player_Active()) {
            played.ended = true;
            break;
        }
        played.highest = std::max(played.highest, int(song->sngpos));
        if (played.highest > 0 && song->sngpos == 0)
            played.came_back = true;
    }
    Player_Stop();
    return played;
}

TEST_F(Tracker, AJumpAtTheEndLoopsTheSongWhichOtherwiseEnds)
{
    MODULE* looping = Load(Kit_MakeTrackerModule(ShortSong(true)));
    ASSERT_NE(looping, nullptr);
    const Played loop = Play(looping);
    EXPECT_FALSE(loop.ended);
    EXPECT_EQ(loop.highest, 1);
    EXPECT_TRUE(loop.came_back);
    Player_Free(looping);

    MODULE* once = Load(Kit_MakeTrackerModule(ShortSong(false)));
    ASSERT_NE(once, nullptr);
    const Played single = Play(once);
    EXPECT_TRUE(single.ended);
    EXPECT_FALSE(single.came_back);
    Player_Free(once);
}

TEST(TrackerNotes, NamesAndOctavesGiveTheFormatsPeriods)
{
    const struct {
        const char* name;
        int octave;
        int note;
        int period;
    } cases[] = {{"C", 1, 0, 856}, {"A", 1, 9, 508}, {"C", 2, 12, 428}, {"C#", 2, 13, 404}, {"B", 3, 35, 113},
                 {"H", 2, -1, 0}, {"C", 4, -1, 0}, {"C", 0, -1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Kit_TrackerNote(c.name, c.octave), c.note) << c.name << c.octave;
        EXPECT_EQ(Kit_TrackerPeriod(c.note), c.period) << c.name << c.octave;
    }
}

TEST(TrackerRefusals, SongsTheFormatCannotHoldAreRefusedWithAReason)
{
    struct Case {
        const char* what;
        void (*spoil)(KitTrackerModule&);
    } cases[] = {
        {"no order", [](KitTrackerModule& m) { m.order.clear(); }},
        {"an order naming a missing pattern", [](KitTrackerModule& m) { m.order.push_back(5); }},
        {"a cell naming a missing sample", [](KitTrackerModule& m) { m.patterns[0].cells[1][0].sample = 2; }},
        {"a note above the three octaves", [](KitTrackerModule& m) { m.patterns[0].cells[1][0].note = 36; }},
        {"a sample too long", [](KitTrackerModule& m) { m.samples[0].data.resize(KIT_TRACKER_MAX_SAMPLE_BYTES + 2); }},
        {"a loop past the sample's end", [](KitTrackerModule& m) { m.samples[0].loop_length = 300; }},
        {"32 samples", [](KitTrackerModule& m) { m.samples.resize(32, m.samples[0]); }},
    };
    for (const Case& c : cases) {
        KitTrackerModule m = ShortSong(true);
        c.spoil(m);
        std::string error;
        EXPECT_TRUE(Kit_MakeTrackerModule(m, &error).empty()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

}  // namespace
