// What the status bar draws where: every 2-D call is recorded as a line of text ("pic sbar
// 160,456 a0" = picture "sbar" at screen (160, 456) with alpha 0) on a fixed client state,
// a 640 x 480 screen unless a case says otherwise.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "client/client.h"
#include "foundation/host.h"
#include "tests/client/client_fixture.h"
#include "client/sbar.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/cvar.h"
#include "render/draw.h"
#include "render/gl_rmisc.h"
#include "render/gl_screen.h"
#include "render/vid.h"
#include "tools/kit/wad.h"

namespace {

// Filled by the recorder's functions in the order the bar draws, so a test that compares the whole
// list also fails on an extra, missing or reordered call. It is shared by all tests of the
// process; SetUp empties it, and a test with several cases clears it before each one.
std::vector<std::string> calls;
// A std::map keeps its elements in place as it grows, so the pointers handed out by RecordPic stay
// valid however many names follow. It is not cleared between tests, because status bar code may
// still hold these pointers.
std::map<std::string, PicRecord> pic_by_name;
// The way back from a picture pointer to its name, which the draw functions need because they
// receive just the pointer. A pointer that did not come from RecordPic would print as an empty
// name.
std::map<const PicRecord*, std::string> name_of_pic;

// Stands in for loading a picture. Asking twice for one name gives the same record, so names and
// pointers stay one to one.
PicRecord* RecordPic(const char* name)
{
    PicRecord& pic = pic_by_name[name];
    // The width decides the centred positions expected below: on the 640 wide screen (640 - 200) /
    // 2 = 220 for the finale picture, and in the menu's 320 wide space (320 - 200) / 2 = 60 for
    // the ranking title.
    pic.width = 200;  // every file picture is 200 pixels wide
    pic.height = 24;
    name_of_pic[&pic] = name;
    return &pic;
}

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Builds one line of the record or one expected line. Text beyond 511 characters is cut off, as
// vsnprintf keeps the last byte of the buffer for the terminator.
std::string Format(const char* fmt, ...)
{
    char text[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// The functions are matched to the members of StatusBarDrawCalls by position, so their order must
// follow the order of declaration there. They capture nothing and reach the record through the
// globals above.
const StatusBarDrawCalls recorder = {
    [](const char* name) { return RecordPic(name); },
    [](const char* path) { return RecordPic(path); },
    [](int x, int y, PicRecord* pic) {
        calls.push_back(Format("opaque %s %d,%d", name_of_pic[pic].c_str(), x, y));
    },
    [](int x, int y, PicRecord* pic, float alpha) {
        // %g leaves out trailing zeros, so alpha 0 reads "a0" and one half reads "a0.5"; the
        // expected lines have to be written in that short form.
        calls.push_back(Format("pic %s %d,%d a%g", name_of_pic[pic].c_str(), x, y, alpha));
    },
    [](int x, int y, PicRecord* pic) {
        calls.push_back(Format("menu %s %d,%d", name_of_pic[pic].c_str(), x, y));
    },
    [](int x, int y, int c) { calls.push_back(Format("glyph %d %d,%d", c, x, y)); },
    [](int x, int y, const char* text, int max_chars) {
        calls.push_back(Format("text '%s' %d,%d m%d", text, x, y, max_chars));
    },
    [](int x, int y, int w, int h, int index) {
        calls.push_back(Format("fill %d,%d %dx%d c%d", x, y, w, h, index));
    },
};

// SetUp runs before each test while the cvars live as long as the process, so a variable is
// registered just the first time it is found missing.
void EnsureCvar(ConsoleVar* var)
{
    if (!Cvar_Lookup(var->name)) Cvar_RegisterVariable(var);
}

class StatusBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        client_test::StartClient();
        EnsureCvar(&mod_kiu);
        EnsureCvar(&mod_hdigits);
        EnsureCvar(&mod_prydon);
        EnsureCvar(&sbar_alpha);  // the renderer set-up's
        EnsureCvar(&sbar_weaponsalpha);
        // A cvar keeps its value from one test to the next, and some tests change these four, so
        // each test starts by putting them back. This has to come after the registration above.
        Cvar_Set("mod_kiu", "0");
        Cvar_Set("mod_hdigits", "3");
        Cvar_Set("mod_prydon", "0");
        Cvar_Set("teamplay", "0");
        // The recorder must be in place before StatusBar_Startup, because the start-up's picture
        // loads go through it; that is how pic_by_name gets its names.
        sbar_draw_calls = recorder;
        // Both expansion sets are loaded by the one start-up of the process.
        com_vexmoor_mode = 1;
        com_skarn_mode = 1;
        StatusBar_Startup();
        com_vexmoor_mode = 0;
        com_skarn_mode = 0;

        // These sizes give the coordinates seen throughout: the 320 wide bar is centred at x (640
        // - 320) / 2 = 160, and its 24 lines begin at y 480 - 24 = 456. With 48 lines the
        // inventory row comes on top, from y 432.
        vid_info.width = 640;
        vid_info.height = 480;
        scr_statusbar_lines = 24;
        scr_con_current = 0;
        sbar_showscores = 0;
        cl.maxclients = 1;
        // Pick-up and pain times in the tests are relative to this clock: a time of 99 is one
        // second ago, and 0 is long past.
        cl.time = 100;
        cl.stats[STAT_HEALTH] = 100;
        calls.clear();
    }
    // Puts the real draw calls back, so that code run after this test does not go on writing into
    // the record.
    void TearDown() override { sbar_draw_calls = sbar_default_draw_calls; }

    // Compares whole lines: position and alpha must match as well as the name.
    bool Drew(const std::string& call) const
    {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // End the prefix with a space to count one exact name or glyph: "glyph 16 " does not match
    // "glyph 160", while "text " takes every text call.
    int CountStarting(const std::string& prefix) const
    {
        return int(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
            return c.compare(0, prefix.size(), prefix) == 0;
        }));
    }
    std::string Dump() const
    {
        std::string all;
        for (const std::string& c : calls) all += c + "\n";
        return all;
    }
};

// Needs no drawing: SetUp has already run the start-up with both expansion modes on, so
// pic_by_name holds the base and expansion names. A name the start-up asks for but the kit does
// not provide is reported by name.
TEST_F(StatusBar, EveryPictureItLoadsIsInTheKitsGraphicsWad)
{
    std::vector<std::string> lumps;
    for (const KitWadLump& lump : Kit_StandardGfxLumps(true)) lumps.push_back(lump.name);
    for (const auto& [name, pic] : pic_by_name) {
        if (name.rfind("gfx/", 0) == 0) continue;  // files, not lumps
        EXPECT_NE(std::find(lumps.begin(), lumps.end(), name), lumps.end()) << name;
    }
}

// The return value is the number of characters written, without the terminator. INT_MIN is among
// the cases because its positive counterpart does not fit an int, so simply negating the value
// would overflow.
TEST_F(StatusBar, FormatIntGivesDecimalTextForEveryInt)
{
    struct Case { int value; const char* text; } cases[] = {
        {0, "0"}, {7, "7"}, {-5, "-5"}, {1234, "1234"},
        {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"},
    };
    for (const Case& c : cases) {
        char out[16];
        EXPECT_EQ(StatusBar_FormatInt(c.value, out, sizeof out), int(strlen(c.text)));
        EXPECT_STREQ(out, c.text);
    }
    // Four bytes hold three characters and the terminator, so "-12345" is cut to "-12" and the
    // result is 3, the length written and not the length needed.
    char small[4];
    EXPECT_EQ(StatusBar_FormatInt(-12345, small, sizeof small), 3);
    EXPECT_STREQ(small, "-12");
}

// Digits stand 24 pixels apart and the field begins at x 160, so a single 7 in three columns lands
// at 160 + 2 x 24 = 208. A number that is too long loses its front: 1234 shows 234, and INT_MIN in
// two columns shows 48 without its minus. Colour 1 selects the anum_ pictures, and a column count
// of zero or less draws nothing.
TEST_F(StatusBar, BigNumbersAreRightAlignedAndShowOnlyTheirLastDigits)
{
    struct Case { int value, digits, colour; std::vector<std::string> drawn; } cases[] = {
        {100, 3, 0, {"pic num_1 160,456 a0", "pic num_0 184,456 a0", "pic num_0 208,456 a0"}},
        {7, 3, 0, {"pic num_7 208,456 a0"}},
        {-5, 3, 1, {"pic anum_minus 184,456 a0", "pic anum_5 208,456 a0"}},
        {1234, 3, 0, {"pic num_2 160,456 a0", "pic num_3 184,456 a0", "pic num_4 208,456 a0"}},
        {INT_MIN, 2, 0, {"pic num_4 160,456 a0", "pic num_8 184,456 a0"}},
        {42, 0, 0, {}},
        {42, -3, 0, {}},
    };
    for (const Case& c : cases) {
        calls.clear();
        StatusBar_DrawNumber(0, 0, c.value, c.digits, c.colour);
        EXPECT_EQ(calls, c.drawn) << c.value << " in " << c.digits;
    }
}

// Each number has three columns, from x 184 for armour, 296 for health and 408 for ammunition. The
// two digits of 87 therefore start one column in, at 320, and those of 42 at 432.
TEST_F(StatusBar, MainBarOfASinglePlayerGame)
{
    cl.items = 0x1 | 0x4000 | 0x200;  // shotgun, armour 2, nails
    cl.stats[STAT_ARMOR] = 150;
    cl.stats[STAT_HEALTH] = 87;
    cl.stats[STAT_AMMO] = 42;
    cl.faceanimtime = 99;  // pain face over
    StatusBar_Draw();
    std::vector<std::string> expected = {
        "pic sbar 160,456 a0",
        "pic num_1 184,456 a0", "pic num_5 208,456 a0", "pic num_0 232,456 a0",
        "pic sb_armor2 160,456 a0",
        "pic face1 272,456 a0",  // 87 x 0.05 = 4.35: the healthiest step
        "pic num_8 320,456 a0", "pic num_7 344,456 a0",
        "pic sb_nails 384,456 a0",
        "pic num_4 432,456 a0", "pic num_2 456,456 a0",
    };
    EXPECT_EQ(calls, expected) << Dump();
}

// The two rows sit on either side of the limits: health and armour use the warning digits at 25
// and below, ammunition at 10 and below. The last digit is checked because it stays in the third
// column whatever the length: 184 + 48 = 232, 296 + 48 = 344 and 408 + 48 = 456.
TEST_F(StatusBar, WarningDigitsAtTheirThresholds)
{
    struct Case { int health, armor, ammo; const char* health_digit; const char* armor_digit;
                  const char* ammo_digit; } cases[] = {
        {25, 25, 10, "anum_5", "anum_5", "anum_0"},
        {26, 26, 11, "num_6", "num_6", "num_1"},
    };
    for (const Case& c : cases) {
        calls.clear();
        cl.stats[STAT_HEALTH] = c.health;
        cl.stats[STAT_ARMOR] = c.armor;
        cl.stats[STAT_AMMO] = c.ammo;
        StatusBar_Draw();
        EXPECT_TRUE(Drew(Format("pic %s 232,456 a0", c.armor_digit))) << Dump();
        EXPECT_TRUE(Drew(Format("pic %s 344,456 a0", c.health_digit))) << Dump();
        EXPECT_TRUE(Drew(Format("pic %s 456,456 a0", c.ammo_digit))) << Dump();
    }
}

TEST_F(StatusBar, InvulnerabilityShows666InWarningDigitsAndTheDisc)
{
    cl.items = 0x100000 | 0x8000;
    cl.stats[STAT_ARMOR] = 200;
    StatusBar_Draw();
    EXPECT_TRUE(Drew("pic anum_6 184,456 a0"));
    // Three sixes and no more: the armour value of 200 is not drawn, and the health of 100 adds no
    // warning digit.
    EXPECT_EQ(CountStarting("pic anum_6 "), 3);
    EXPECT_TRUE(Drew("pic disc 160,456 a0"));
    EXPECT_FALSE(Drew("pic sb_armor3 160,456 a0"));
    EXPECT_TRUE(Drew("pic face_invul2 272,456 a0"));
}

// The first rows fix the precedence: the two bits of face_inv2 together win over the quad bit,
// which in turn wins over 0x80000 alone. Without power-ups the face is health x 0.05 cut to a
// whole step, at most 4: 99 gives 4 and face1, 79 gives 3 and face2, 20 gives 1 and face4, 19
// gives 0 and face5. Health of 100 and more is held at step 4.
TEST_F(StatusBar, FaceFollowsPowerUpsHealthAndPain)
{
    struct Case { int items; int health; float faceanimtime; const char* face; } cases[] = {
        {0x80000 | 0x100000 | 0x400000, 50, 0, "face_inv2"},
        {0x400000 | 0x80000, 50, 0, "face_quad"},
        {0x80000, 50, 0, "face_invis"},
        {0x100000, 50, 0, "face_invul2"},
        {0, 250, 0, "face1"},
        {0, 100, 0, "face1"},
        {0, 99, 0, "face1"},
        {0, 79, 0, "face2"},
        {0, 20, 0, "face4"},
        {0, 19, 0, "face5"},
        {0, 1, 0, "face5"},
        {0, 50, 100, "face_p3"},  // the pain face lasts while its time is at or after now
        {0, 50, 99.9f, "face3"},
    };
    for (const Case& c : cases) {
        calls.clear();
        cl.items = c.items;
        cl.stats[STAT_HEALTH] = c.health;
        cl.faceanimtime = c.faceanimtime;
        StatusBar_DrawFace();
        EXPECT_EQ(calls, std::vector<std::string>{Format("pic %s 272,456 a0", c.face)})
            << c.items << " " << c.health;
    }
}

// The flash runs through five pictures at ten a second, twice over: 0.15 s is step 1 and inva2,
// 0.55 s is step 5, which wraps to inva1, and at 1.0 s the steady picture takes over. The times
// within the second lie mid-step where they can, because item_gettime is a float and rounding near
// 100 could tip a time on a boundary into the neighbouring step. Slot 2 is at x 160 + 2 x 24 =
// 208.
TEST_F(StatusBar, PickedUpWeaponFlashesForOneSecond)
{
    scr_statusbar_lines = 48;
    cl.items = 0x4;  // nailgun, third slot
    cl.stats[STAT_ACTIVEWEAPON] = 0x4;
    struct Case { double since; const char* picture; } cases[] = {
        {0.0, "inva1_nailgun"}, {0.15, "inva2_nailgun"}, {0.45, "inva5_nailgun"},
        {0.55, "inva1_nailgun"}, {0.95, "inva5_nailgun"}, {1.0, "inv2_nailgun"},
        {-3.0, "inva1_nailgun"},  // picked up "later" than now: still one of the seven frames
    };
    for (const Case& c : cases) {
        calls.clear();
        cl.item_gettime[2] = float(cl.time - c.since);
        StatusBar_DrawInventory();
        EXPECT_TRUE(Drew(Format("pic %s 208,440 a0.5", c.picture))) << c.since << "\n" << Dump();
    }
    // With the flash long over and another weapon active, the plain inv_ picture is drawn instead
    // of inv2_.
    calls.clear();
    cl.item_gettime[2] = 0;
    cl.stats[STAT_ACTIVEWEAPON] = 0x1;
    StatusBar_DrawInventory();
    EXPECT_TRUE(Drew("pic inv_nailgun 208,440 a0.5")) << Dump();
}

TEST_F(StatusBar, InventoryRowAmmunitionItemsAndSigils)
{
    scr_statusbar_lines = 48;
    cl.item_gettime[0] = -100;
    // The top bit is an unsigned literal, cast to int to suit cl.items; it selects sb_sigil4, so a
    // sign bit must still count as an item.
    cl.items = 0x1 | 0x20000 | 0x400000 | int(0x80000000u);
    cl.stats[STAT_ACTIVEWEAPON] = 0x1;
    cl.stats[STAT_AMMO1 + 0] = 25;
    cl.stats[STAT_AMMO1 + 3] = 100;
    StatusBar_DrawInventory();
    // The four ammunition counts are 48 pixels apart, each with three columns of 8 pixels, so the
    // last digits fall at 186, 234, 282 and 330. The character '2' is 50, and 50 - 30 gives glyph
    // 20. Item pictures are 16 apart from x 352: sb_quad is five places after sb_key1, at 352 + 80
    // = 432.
    std::vector<std::string> in_order = {
        "pic ibar 160,432 a0", "pic inv2_shotgun 160,440 a0.5",
        // "%3i" digits in the second digit set (character - 30), blanks skipped
        "glyph 20 178,432", "glyph 23 186,432",                      // 25
        "glyph 18 234,432",                                          // 0
        "glyph 18 282,432",                                          // 0
        "glyph 19 314,432", "glyph 18 322,432", "glyph 18 330,432",  // 100
        "pic sb_key1 352,440 a0", "pic sb_quad 432,440 a0", "pic sb_sigil4 472,440 a0",
    };
    EXPECT_EQ(calls, in_order) << Dump();
}

// The panel appears when health is zero or less or when the scores are asked for, and then nothing
// of the main bar is drawn. A time of 125.7 is cut to 125 seconds, shown as 2:05 with the tens
// digit kept. The level name is centred on x 392: twelve characters of 8 pixels are 96 wide, so it
// begins at 392 - 48 = 344.
TEST_F(StatusBar, ScorePanelReplacesTheMainBar)
{
    strcpy(cl.levelname, "the Slipgate");
    cl.stats[STAT_MONSTERS] = 3;
    cl.stats[STAT_TOTALMONSTERS] = 10;
    cl.stats[STAT_SECRETS] = 1;
    cl.stats[STAT_TOTALSECRETS] = 2;
    cl.time = 125.7;
    const std::vector<std::string> panel = {
        "pic scorebar 160,456 a0",
        "text 'Monsters:  3 / 10' 168,460 m0",
        "text 'Secrets :  1 /  2' 168,468 m0",
        "text 'Time :  2:05' 344,460 m0",
        "text 'the Slipgate' 344,468 m0",
    };
    struct Case { int health, showscores, lines; bool panel; } cases[] = {
        {0, 0, 24, true}, {-20, 0, 24, true}, {50, 1, 24, true},
        {50, 1, 0, true},    // show-scores still draws with the bar hidden
        {50, 0, 0, false},   // nothing at all without a bar
    };
    for (const Case& c : cases) {
        calls.clear();
        cl.stats[STAT_HEALTH] = c.health;
        sbar_showscores = c.showscores;
        scr_statusbar_lines = c.lines;
        StatusBar_Draw();
        EXPECT_EQ(calls, c.panel ? panel : std::vector<std::string>{}) << c.health << Dump();
    }
}

TEST_F(StatusBar, ShowScoresCommandsAndFullScreenConsole)
{
    Cmd_RunLine("+showscores", CMDORIGIN_LOCAL);
    EXPECT_EQ(sbar_showscores, 1);
    Cmd_RunLine("-showscores", CMDORIGIN_LOCAL);
    EXPECT_EQ(sbar_showscores, 0);
    // A console as tall as the 480 line screen covers everything, so the bar makes no call at all.
    scr_con_current = 480;
    StatusBar_Draw();
    EXPECT_TRUE(calls.empty()) << Dump();
}

// The items include a key, shells and another item bit so that their absence from the list means
// something: no ammunition counts, item pictures, armour number, face or ammunition icon. The
// shotgun shows as inv_ because it is owned but not the active weapon.
TEST_F(StatusBar, KiuModeHidesAllButTheWeaponRowAndBar)
{
    Cvar_Set("mod_kiu", "1");
    scr_statusbar_lines = 48;
    cl.items = 0x1 | 0x8000 | 0x100 | 0x20000 | 0x10000000;
    cl.item_gettime[0] = -100;
    cl.stats[STAT_HEALTH] = 50;
    StatusBar_Draw();
    std::vector<std::string> expected = {
        "pic ibar 160,432 a0", "pic inv_shotgun 160,440 a0.5",
        "pic sbar 160,456 a0", "pic sb_armor3 160,456 a0",
        "pic num_5 320,456 a0", "pic num_0 344,456 a0",
    };
    EXPECT_EQ(calls, expected) << Dump();
}

// The cvar sets how many columns the health gets from x 296. Four columns put the 8 of 87 in the
// third, at 296 + 48 = 344; one column keeps just the 7, at 296. Zero and negative values draw no
// health, and a value beyond the range of int must still draw both digits, wherever they land.
TEST_F(StatusBar, HealthDigitsFollowTheCvar)
{
    cl.stats[STAT_HEALTH] = 87;
    struct Case { const char* digits; int count; const char* first; } cases[] = {
        {"4", 2, "pic num_8 344,456 a0"}, {"1", 1, "pic num_7 296,456 a0"},
        {"0", 0, nullptr}, {"-2", 0, nullptr}, {"3000000000", 2, nullptr},
    };
    for (const Case& c : cases) {
        Cvar_Set("mod_hdigits", c.digits);
        calls.clear();
        StatusBar_Draw();
        int health_digits = 0;
        // Counting 7s and 8s in the normal digits is enough to single out the health, since armour
        // and ammunition are not set here and nothing else on the bar shows those digits.
        for (const std::string& call : calls)
            if (call.find(",456 a0") != std::string::npos && call.rfind("pic num_", 0) == 0 &&
                (call.find(" num_8 ") != std::string::npos || call.find(" num_7 ") != std::string::npos))
                health_digits++;
        EXPECT_EQ(health_digits, c.count) << c.digits << Dump();
        if (c.first) {
            EXPECT_TRUE(Drew(c.first)) << c.digits << Dump();
        }
    }
}

// Sorting is by frags, highest first, with ties left in slot order: bob (2) and dan (4) with 7,
// then ann (0) and cat (3) with 5. Slot 1 has the most frags but no name, so it must not appear.
TEST_F(StatusBar, EqualFragsKeepSlotOrderAndEmptySlotsAreLeftOut)
{
    client_test::SetPlayers(6);
    const char* names[6] = {"ann", "", "bob", "cat", "dan", ""};
    int frags[6] = {5, 99, 7, 5, 7, 1};
    for (int i = 0; i < 6; i++) {
        strcpy(cl.scores[i].name, names[i]);
        cl.scores[i].frags = frags[i];
    }
    StatusBar_SortFrags();
    ASSERT_EQ(sbar_sorted_count, 4);
    EXPECT_EQ(std::vector<int>(sbar_sorted_slots, sbar_sorted_slots + 4),
              (std::vector<int>{2, 4, 0, 3}));

    cl.scores = nullptr;  // no scores table yet: nobody to list
    StatusBar_SortFrags();
    EXPECT_EQ(sbar_sorted_count, 0);
    client_test::SetPlayers(200);  // more players than the rankings can hold
    // Every slot gets a name, since unnamed ones are skipped and the list would not reach its
    // limit. The count must stop at MAX_SCOREBOARD, or the sort would write past the sorted list.
    for (int i = 0; i < PLAYER_MAX_SLOTS; i++) strcpy(cl.scores[i].name, "x");
    StatusBar_SortFrags();
    EXPECT_EQ(sbar_sorted_count, MAX_SCOREBOARD);
}

// The boxes go by rank, so bob comes first, 32 pixels before ann. Each half of the colour byte
// becomes a palette index as half x 16 + 8: 0x4D gives 4 x 16 + 8 = 72 above and 13 x 16 + 8 = 216
// below. Glyphs 16 and 17 bracket the viewer's box; viewentity counts from 1, so 1 is slot 0.
TEST_F(StatusBar, FragBoxesInCooperativePlayMarkTheViewer)
{
    client_test::SetPlayers(4);
    scr_statusbar_lines = 48;
    strcpy(cl.scores[0].name, "ann");
    cl.scores[0].frags = 3;
    cl.scores[0].colors = 0x4D;
    strcpy(cl.scores[1].name, "bob");
    cl.scores[1].frags = 12;
    cl.scores[1].colors = 0x00;
    cl.viewentity = 1;  // slot 0
    StatusBar_DrawFrags();
    std::vector<std::string> expected = {
        "fill 354,433 28x4 c8", "fill 354,437 28x3 c8",
        "glyph 49 364,432", "glyph 50 372,432",
        "fill 386,433 28x4 c72", "fill 386,437 28x3 c216",
        "glyph 51 404,432",
        "glyph 16 382,432", "glyph 17 408,432",
    };
    EXPECT_EQ(calls, expected) << Dump();

    calls.clear();
    cl.viewentity = 99;  // names no slot: no marks, no out-of-range read
    StatusBar_DrawFrags();
    EXPECT_EQ(CountStarting("glyph 16 "), 0);
}

// A deathmatch moves the bar from x 160 to 0, which leaves room for the ranking on its right. The
// viewer is at index 4, so the window begins at index 4 - 3 = 1 with p1 at y 432, and the fifth
// line, p5, is at 432 + 4 x 8 = 464.
TEST_F(StatusBar, DeathmatchBarAtTheLeftEdgeWithMiniRanking)
{
    client_test::SetPlayers(8);
    cl.gametype = 1;
    scr_statusbar_lines = 48;
    for (int i = 0; i < 8; i++) {
        snprintf(cl.scores[i].name, PLAYER_NAME_SIZE, "p%d", i);
        cl.scores[i].frags = 10 - i;  // slot order is rank order
    }
    cl.viewentity = 5;  // slot 4, fifth place
    StatusBar_Draw();
    EXPECT_TRUE(Drew("pic sbar 0,456 a0")) << Dump();
    // 6 rows: the window starts 3 above the viewer; 5 lines fit above the last 8 pixels
    EXPECT_EQ(CountStarting("text "), 5) << Dump();
    EXPECT_TRUE(Drew("text 'p1' 372,432 m0")) << Dump();
    EXPECT_TRUE(Drew("text 'p5' 372,464 m0")) << Dump();
    EXPECT_TRUE(Drew("fill 324,457 40x3 c8")) << Dump();
    EXPECT_TRUE(Drew("glyph 16 324,456"));
    EXPECT_TRUE(Drew("glyph 17 356,456"));
    EXPECT_TRUE(Drew("glyph 54 348,456"));  // 6 frags

    // Slot 0 would begin at -3 and is held at 0. Slot 7 would begin at 4 and is held at 3, so that
    // the five lines p3 to p7 end with the last place.
    struct Window { int viewer_slot; const char* top; } windows[] = {
        // clamped at both ends, last place still on screen; an unlisted viewer: the top
        {0, "p0"}, {6, "p3"}, {7, "p3"}, {-1, "p0"},
    };
    for (const Window& w : windows) {
        calls.clear();
        cl.viewentity = w.viewer_slot + 1;
        StatusBar_DrawMiniRanking();
        EXPECT_TRUE(Drew(Format("text '%s' 372,432 m0", w.top))) << w.viewer_slot << Dump();
        if (w.viewer_slot >= 0) {
            EXPECT_EQ(CountStarting("glyph 16 "), 1) << w.viewer_slot;
        }
    }

    // The ranking needs a screen at least 512 wide, and 16 bar lines are too few for it. The
    // viewer is still the unlisted one of the last window, so the five lines here do not depend on
    // a listed viewer.
    struct Case { int width, lines, texts; } cases[] = {
        {511, 48, 0}, {512, 48, 5}, {640, 16, 0}, {640, 0, 0},
    };
    for (const Case& c : cases) {
        calls.clear();
        vid_info.width = c.width;
        scr_statusbar_lines = c.lines;
        StatusBar_DrawMiniRanking();
        EXPECT_EQ(CountStarting("text "), c.texts) << c.width << " " << c.lines;
    }
}

// Rows are 10 pixels apart in order of frags, and slot 1, which is given no name here, takes no
// row. The colours 0x12 give 1 x 16 + 8 = 24 and 2 x 16 + 8 = 40. The frags are right-aligned
// characters, so -2 is '-' (45) at 256 and '2' (50) at 264; glyph 12 marks the viewer's row.
TEST_F(StatusBar, RankingOverlayListsEveryPlayer)
{
    client_test::SetPlayers(3);
    cl.gametype = 1;
    strcpy(cl.scores[0].name, "ann");
    cl.scores[0].frags = -2;
    strcpy(cl.scores[2].name, "cat");
    cl.scores[2].frags = 4;
    cl.scores[2].colors = 0x12;
    cl.viewentity = 1;
    StatusBar_DrawRanking();
    std::vector<std::string> expected = {
        "menu gfx/ranking.lmp 60,8",
        "fill 240,40 40x4 c24", "fill 240,44 40x4 c40", "glyph 52 264,40", "text 'cat' 304,40 m0",
        "fill 240,50 40x4 c8", "fill 240,54 40x4 c8", "glyph 45 256,50", "glyph 50 264,50",
        "glyph 12 232,50", "text 'ann' 304,50 m0",
    };
    EXPECT_EQ(calls, expected) << Dump();
}

// The time splits into 754 / 60 = 12 minutes and 754 - 720 = 34 seconds. Numbers left of the slash
// have three columns from x 320 and those right of it three from 400, so the single 5 lands at
// 448.
TEST_F(StatusBar, IntermissionAndFinaleScreens)
{
    cl.completed_time = 754;  // 12:34
    cl.stats[STAT_SECRETS] = 2;
    cl.stats[STAT_TOTALSECRETS] = 5;
    cl.stats[STAT_MONSTERS] = 40;
    cl.stats[STAT_TOTALMONSTERS] = 41;
    StatusBar_DrawIntermission();
    std::vector<std::string> expected = {
        "opaque gfx/complete.lmp 226,144", "opaque gfx/inter.lmp 160,176",
        "opaque num_1 344,184", "opaque num_2 368,184", "opaque num_colon 394,184",
        "opaque num_3 406,184", "opaque num_4 426,184",
        "opaque num_2 368,224", "opaque num_slash 392,224", "opaque num_5 448,224",
        "opaque num_4 344,264", "opaque num_0 368,264", "opaque num_slash 392,264",
        "opaque num_4 424,264", "opaque num_1 448,264",
    };
    EXPECT_EQ(calls, expected) << Dump();

    calls.clear();
    cl.completed_time = -75;  // a hostile time: minutes drawn, no seconds digits beyond the set
    StatusBar_DrawIntermission();
    EXPECT_TRUE(Drew("opaque num_minus 344,184")) << Dump();
    // -75 gives -1 minute and -15 seconds, whose digits -1 and -5 have no picture. What remains
    // without colon and slashes is two pictures for the minutes, one each for the secrets 2 and 5,
    // and two each for the monsters 40 and 41; a seconds digit would raise the count.
    EXPECT_EQ(CountStarting("opaque num_") - CountStarting("opaque num_colon") -
                  CountStarting("opaque num_slash"), 2 + 1 + 1 + 2 + 2) << Dump();

    calls.clear();
    StatusBar_DrawFinale();
    EXPECT_EQ(calls, std::vector<std::string>{"opaque gfx/finale.lmp 220,16"});
}

// Both launchers use slot 4, at x 160 + 4 x 24 = 256. With both owned, the launcher is drawn first
// and the combined picture over it, so the order of calls matters. Only the grenade launcher's
// pick-up time varies, and the combined picture flashes along with it.
TEST_F(StatusBar, VexmoorProximityAndGrenadeLaunchersShareASlot)
{
    com_vexmoor_mode = 1;
    scr_statusbar_lines = 48;
    cl.stats[STAT_ACTIVEWEAPON] = 0;
    for (float& t : cl.item_gettime) t = -100;  // every flash over: frame 0 owned
    struct Case { int items; double grenade_since; std::vector<std::string> at96; } cases[] = {
        {0x10000, 5, {"pic inv_prox 256,440 a0"}},
        {0x10 | 0x10000, 5, {"pic inv_rlaunch 256,440 a0.5", "pic inv_prox_gren 256,440 a0"}},
        {0x10 | 0x10000, 0, {"pic inva1_rlaunch 256,440 a0.5", "pic inva1_gren_prox 256,440 a0"}},
        {0x10, 0, {"pic inva1_rlaunch 256,440 a0.5"}},
    };
    for (const Case& c : cases) {
        calls.clear();
        cl.items = c.items;
        cl.item_gettime[4] = float(cl.time - c.grenade_since);
        StatusBar_DrawInventory();
        std::vector<std::string> at96;
        for (const std::string& call : calls)
            if (call.find(" 256,440 ") != std::string::npos) at96.push_back(call);
        EXPECT_EQ(at96, c.at96) << c.items << "\n" << Dump();
    }
    com_vexmoor_mode = 0;
}

TEST_F(StatusBar, SkarnAmmunitionWeaponsAndTeamFace)
{
    com_skarn_mode = 1;
    scr_statusbar_lines = 48;
    cl.items = 0x4000000 | 0x1000000 | 0x40000000;
    // This is 0x4000, the bit that means armour 2 in the base game's cl.items. Here it is the
    // active weapon and draws r_gren, while the armour picture must come from the expansion's own
    // bits in cl.items.
    cl.stats[STAT_ACTIVEWEAPON] = 4096 << 2;
    cl.stats[STAT_ARMOR] = 20;
    StatusBar_Draw();
    EXPECT_TRUE(Drew("pic r_invbar1 160,432 a0")) << Dump();
    EXPECT_TRUE(Drew("pic r_gren 256,440 a0")) << Dump();
    EXPECT_TRUE(Drew("pic r_agrav1 464,440 a0")) << Dump();
    EXPECT_TRUE(Drew("pic r_ammolava 384,456 a0")) << Dump();
    EXPECT_TRUE(Drew("pic sb_armor2 160,456 a0")) << Dump();
    EXPECT_TRUE(Drew("pic anum_2 208,456 a0")) << Dump();

    client_test::SetPlayers(4);
    // With teamplay at 5 the face gives way to a team box showing the viewer's frags over his
    // colours: 0x03 fills 8 above and 3 x 16 + 8 = 56 below. The character '7' is 55, and 55 - 30
    // gives glyph 25.
    Cvar_Set("teamplay", "5");
    cl.viewentity = 2;
    cl.scores[1].colors = 0x03;
    cl.scores[1].frags = 7;
    calls.clear();
    StatusBar_DrawFace();
    std::vector<std::string> expected = {
        "pic r_teambord 272,456 a0", "fill 273,459 22x9 c8", "fill 273,468 22x9 c56",
        "glyph 25 287,459",  // plain shirt: the second digit set, blanks skipped
    };
    EXPECT_EQ(calls, expected) << Dump();
    com_skarn_mode = 0;
}

}  // namespace

namespace {

// Each case also names what must be absent where a picture could turn up in two places: sb_key1
// belongs on the main bar in one mode and in the item row in the other, never in both.
TEST_F(StatusBar, ExpansionItemsKeysAndLabels)
{
    scr_statusbar_lines = 48;
    struct Case { int vexmoor; int prydon; int items; std::vector<std::string> present, absent; } cases[] = {
        // vexmoor keys sit on the main bar, not in the item row; the suit and shield follow
        {1, 0, 0x20000 | 0x40000 | (1 << 24) | (1 << 25),
         {"pic sb_key1 369,459 a0", "pic sb_key2 369,468 a0", "pic sb_wsuit 448,440 a0",
          "pic sb_eshld 464,440 a0"},
         {"pic sb_key1 352,440 a0"}},
        {0, 0, 0x20000, {"pic sb_key1 352,440 a0"}, {"pic sb_key1 369,459 a0"}},
        {0, 1, 0,
         {"text '{ Mana }' 424,448 m0", "text '{ Life }' 280,448 m0", "text '{ Ammo }' 168,448 m0"},
         {}},
    };
    for (const Case& c : cases) {
        calls.clear();
        // The mode is set for every case, so the second one is back in the base game; the pictures
        // of both were loaded in SetUp.
        com_vexmoor_mode = c.vexmoor;
        Cvar_SetNumber("mod_prydon", float(c.prydon));
        cl.items = c.items;
        StatusBar_Draw();
        for (const std::string& call : c.present) EXPECT_TRUE(Drew(call)) << call << "\n" << Dump();
        for (const std::string& call : c.absent) EXPECT_FALSE(Drew(call)) << call;
    }
    com_vexmoor_mode = 0;
}

}  // namespace
