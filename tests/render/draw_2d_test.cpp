// The 2-D layer as a player sees it: which glyphs colour text and centre messages put where,
// in which colour and fade; pictures cached once and refused when broken; the player preview
// sampled and translated; the modal question's answer. No OpenGL context is needed: the text
// walks are followed glyph by glyph.
#include "render/draw.h"
#include "tests/core_fixture.h"

#include "client/client.h"
#include "client/keys.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/wad.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "render/gl_rmisc.h"
#include "render/vid.h"
#include "tests/support.h"
#include "tools/kit/bytes.h"
#include "tools/kit/image.h"
#include "tools/kit/wad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Shared result of the text walks. Collect is handed to the layout functions as their glyph
// callback and appends here in drawing order, so a test can check each glyph's character,
// position, colour and alpha. It has to be emptied before a new walk, or the glyphs of the
// previous one would still stand in front.
std::vector<DrawGlyphPlacement> collected;
void Collect(void*, const DrawGlyphPlacement& glyph) { collected.push_back(glyph); }

// Joins the collected glyphs for comparison. Spaces and markup leave no glyph, so "a b" comes back
// as "ab"; a glyph with the 0x80 bit set does not compare equal to its plain letter.
std::string Characters()
{
    std::string out;
    for (const DrawGlyphPlacement& g : collected)
        out += char(g.character);
    return out;
}

std::vector<uint8_t> Lmp(int width, int height, uint8_t index)
{
    return Kit_MakeLmp(Kit_SolidPicture(width, height, index));
}

class Draw2D : public testing::Test {
protected:
    // Non-null once the first SetUp has begun. The core, the WAD and the registered variables are
    // shared by every test in the process, so they are built once and kept.
    static TempDir* base;

    void SetUp() override
    {
        if (!base) {
            base = new TempDir;
            CoreSetup setup;
            setup.memory = 32 << 20;
            Core_Start(setup);
            client_conn.state = CONN_DISCONNECTED;
            std::vector<KitWadLump> lumps = Kit_StandardGfxLumps();
            lumps.push_back(Kit_WadPicture("tiny", Kit_SolidPicture(1, 1, 9)));
            ASSERT_TRUE(Kit_WriteFile(base->file("yv1/gfx.wad"), Kit_MakeWad(lumps)));
            host_startup.basedir = base->path().c_str();
            host_startup.cachedir = nullptr;
            com_searchpaths = nullptr;
            COM_SetupSearchPath();
            W_LoadWadFile("gfx.wad");
            Draw_LoadCharset();
            // Registered by the renderer set-up in the program.
            for (ConsoleVar* var : {&centerfade, &centeryoffset, &print_center_to_console})
                if (!Cvar_Lookup(var->name))
                    Cvar_RegisterVariable(var);
        }
        // From here on the state is reset for each test, because tests change the screen size, the
        // clock, the intermission flag and the variables without putting them back.
        vid_info.width = 320;
        vid_info.height = 200;
        cl.time = 0;
        cl.intermission = 0;
        key_dest = KEYDEST_GAME;
        // With the count at zero a path is loaded again from the test's own file instead of
        // returning a record left by an earlier test.
        menu_numcachepics = 0;
        Cvar_Set("centerfade", "0");
        Cvar_Set("centeryoffset", "0");
        Cvar_Set("scr_printspeed", "8");
        collected.clear();
    }

    void WriteGameFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(Kit_WriteFile(base->file("yv1/" + name), bytes));
    }

    // Lays out a message as it stands elapsed seconds after it was shown: the text is set while
    // the clock reads 0, then the clock is moved. Typing and fading both depend on this age, so
    // the order of the clock changes matters.
    static void Center(const char* text, double elapsed)
    {
        cl.time = 0;
        SCR_ShowCenterText(text);
        cl.time = elapsed;
        collected.clear();
        SCR_LayoutCenterText(Collect, nullptr);
    }
};
TempDir* Draw2D::base = nullptr;

struct MarkupCase {
    const char* text;
    // Zero means no limit. Markup characters count against the limit although they draw nothing.
    int max_chars;
    const char* drawn;
    float red, green, blue;  // colour of the last glyph drawn
};

TEST_F(Draw2D, ColourMarkupDrawsTheRightGlyphsInTheRightColour)
{
    // The digits after "&f" give red, green and blue in that order, 9 being full strength. With a
    // limit of 9, "&f9000 " uses 7 and leaves room for "ab"; with a limit of 3 the count drops to
    // -4, never meets zero again, and the whole text is drawn.
    const MarkupCase cases[] = {
        {"&f9000 *Failed", 0, "*Failed", 1, 0, 0},
        {"ok&fABC", 0, "ok", 1, 1, 1},  // ends inside the markup
        {"&f0900 a&rbc", 0, "abc", 1, 1, 1},
        {"a&rb", 0, "a", 1, 1, 1},  // fewer than two characters after the 'r'
        {"&x", 0, "&x", 1, 1, 1},
        {"&f9000 abc", 9, "ab", 1, 0, 0},  // the markup uses seven of the nine
        {"&f0090 abc", 3, "abc", 0, 0, 1},  // the markup took the count below zero
        {"a b", 0, "ab", 1, 1, 1},           // a space only advances
        {"x&", 0, "x", 1, 1, 1},
    };
    for (const MarkupCase& c : cases) {
        SCOPED_TRACE(c.text);
        collected.clear();
        Draw_LayoutColorString(0, 0, c.text, c.max_chars, 8, 0, Collect, nullptr);
        EXPECT_EQ(Characters(), c.drawn);
        // Stops here on an empty result, because back() on an empty vector is undefined.
        ASSERT_FALSE(collected.empty());
        EXPECT_NEAR(collected.back().red, c.red, 1e-5);
        EXPECT_NEAR(collected.back().green, c.green, 1e-5);
        EXPECT_NEAR(collected.back().blue, c.blue, 1e-5);
    }
    // In "&f0900 a&rbc" the 'a' is green before the colour returns to white.
    collected.clear();
    Draw_LayoutColorString(0, 0, "&f0900 a&rbc", 0, 8, 0, Collect, nullptr);
    EXPECT_NEAR(collected[0].green, 1, 1e-5);
    EXPECT_NEAR(collected[0].red, 0, 1e-5);
}

TEST_F(Draw2D, TextAdvancesByItsGlyphSizeAndStepsDownPastTheRightEdge)
{
    vid_info.width = 64;  // x passes 48 after the seventh glyph
    // Glyphs are 8 apart, so index i stands at x = 8 * i: index 5 at 40, index 7 at 56. Only the
    // eighth glyph comes after the edge was passed, and its row moves from 10 to 18.
    Draw_LayoutColorString(0, 10, "abcdefgh", 0, 8, 0, Collect, nullptr);
    ASSERT_EQ(collected.size(), 8u);
    EXPECT_EQ(collected[5].x, 40);
    EXPECT_EQ(collected[5].y, 10);
    EXPECT_EQ(collected[6].x, 48);
    EXPECT_EQ(collected[6].y, 10);
    EXPECT_EQ(collected[7].x, 56);  // x is never reset, only y moves on
    EXPECT_EQ(collected[7].y, 18);

    collected.clear();
    // A row starting at -8 with glyphs 8 high ends just above the screen, so no glyph is handed
    // over at all.
    Draw_LayoutColorString(0, -8, "hidden", 0, 8, 0, Collect, nullptr);
    EXPECT_TRUE(collected.empty());

    collected.clear();
    // The argument before the callback selects the alternate glyphs by setting the high bit: 'A'
    // is 65 and becomes 193.
    Draw_LayoutColorString(0, 0, "A", 0, 8, 1, Collect, nullptr);
    EXPECT_EQ(collected[0].character, 'A' | 0x80);
}

TEST_F(Draw2D, CentreTextStartsHigherForLongTexts)
{
    // Three glyphs of 8 make a row 24 wide, centred at x = 148. Two lines start at row 70, and
    // index 3 is the 't' that opens the second line, 8 lower.
    Center("one\ntwo", 0.5);
    ASSERT_EQ(Characters(), "onetwo");
    EXPECT_EQ(collected[0].x, (320 - 24) / 2);
    EXPECT_EQ(collected[0].y, 70);
    EXPECT_EQ(collected[3].y, 78);

    Cvar_Set("centeryoffset", "10");
    // Five lines start at 48 instead of 70; the offset of 10 makes that 58. The fifth line is four
    // steps of 8 further down, at 90.
    Center("a\nb\nc\nd\ne", 0.5);
    ASSERT_EQ(Characters(), "abcde");
    EXPECT_EQ(collected[0].y, 58);
    EXPECT_EQ(collected[4].y, 90);
    EXPECT_EQ(draw_center_lines, 5);
}

TEST_F(Draw2D, CentreTextLayoutCodesPlaceEveryGlyph)
{
    // The code is consumed and never drawn. The expected places are written as sums to show their
    // parts: '/D' starts at (52, 150), '/A' at (36, 150), '/N55' at (192, 100), '/Y' at (70, 160)
    // and '/O' at (20, 80).
    struct Case {
        const char* text;
        const char* drawn;
        int x, y;  // the first glyph
    } cases[] = {
        {"/Dab", "ab", 20 + 16 * 2, 70 + 80},
        {"/Aab", "ab", 20 + 8 * 2, 70 + 80},
        {"/N55hi\n/N55yo", "hiyo", 8 * 4 + 160, 100},
        {"/Yab", "ab", 70, (320 - 32) / 2 + 16},
        {"/Oab", "ab", 8 * 2 + 4, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Center(c.text, 0.5);
        EXPECT_EQ(Characters(), c.drawn);
        ASSERT_FALSE(collected.empty());
        EXPECT_EQ(collected[0].x, c.x);
        EXPECT_EQ(collected[0].y, c.y);
    }
    // Every line of '/N' lands on the same row.
    Center("/N55hi\n/N55yo", 0.5);
    // Index 2 is the 'y' of the second line; a normal line break would have put it 8 lower.
    EXPECT_EQ(collected[2].y, collected[0].y);
    // A screen too narrow for a row of '/O' text still lays it out, one glyph per row.
    vid_info.width = 100;
    Center("/Oabc", 0.5);
    ASSERT_EQ(Characters(), "abc");
    EXPECT_EQ(collected[0].x, 4);
    EXPECT_EQ(collected[1].y, collected[0].y + 12);
}

TEST_F(Draw2D, TypedCentreTextRevealsAtThePrintSpeed)
{
    // The number of glyphs is the print speed times the age, plus one. At speed 8 that is 9 after
    // one second, 1 at once, and 5 after half a second.
    Center("/THelloWorld!", 1.0);
    EXPECT_EQ(Characters(), "HelloWorl");
    Center("/THelloWorld!", 0);
    EXPECT_EQ(Characters(), "H");
    // In intermission every text is typed out.
    cl.intermission = 1;
    Center("abcdef", 0.5);
    EXPECT_EQ(Characters(), "abcde");
}

TEST_F(Draw2D, FadingCentreTextRisesThenFallsAway)
{
    Cvar_Set("centerfade", "1");
    // The alpha equals the age at 0.25, is back down to half at 1.5 and is zero at 2.5. Even then
    // the glyphs are still handed over, so a faded message shows up as alpha 0 and not as an empty
    // list.
    const double times[] = {0.25, 1.5, 2.5};
    const float alphas[] = {0.25f, 0.5f, 0};
    for (int i = 0; i < 3; i++) {
        Center("fade", times[i]);
        ASSERT_FALSE(collected.empty());
        EXPECT_NEAR(collected[0].alpha, alphas[i], 1e-5) << times[i];
    }
    Cvar_Set("centerfade", "0");
    // With fading off, the same age of 2.5 gives full alpha.
    Center("fade", 2.5);
    EXPECT_EQ(collected[0].alpha, 1);
}

TEST_F(Draw2D, CentreTextIsCutToItsBuffer)
{
    // Longer than the buffer, so one byte must remain for the terminator. Without a line break the
    // cut text still counts as one line.
    const std::string text(2000, 'x');
    SCR_ShowCenterText(text.c_str());
    EXPECT_EQ(strlen(draw_center_text), size_t(CENTER_TEXT_SIZE - 1));
    EXPECT_EQ(draw_center_lines, 1);
}

std::vector<int> pump_keys;
int pump_calls;
// Stands in for the message pump and delivers one key per call, in list order. A list must end
// with an answering key, since each further call takes the next entry.
void QueuedKeys()
{
    EXPECT_EQ(key_event_gate, -1);  // the answering key is swallowed
    key_last_pressed = pump_keys[size_t(pump_calls++)];
}

TEST_F(Draw2D, ModalQuestionWaitsForYesNoOrEscape)
{
    draw_modal_pump = QueuedKeys;
    const struct {
        std::vector<int> keys;
        int answer;
    } cases[] = {{{'a', 'y'}, 1}, {{'n'}, 0}, {{'q', 'q', 27}, 0}};
    for (const auto& c : cases) {
        pump_keys = c.keys;
        pump_calls = 0;
        EXPECT_EQ(SCR_AskYesNo("Really?"), c.answer);
        // Equal counts show that other keys keep the question open and that the pump is not called
        // again after the answer: 'a' is passed over and 'y' ends it after two calls.
        EXPECT_EQ(pump_calls, int(c.keys.size()));
        EXPECT_EQ(draw_modal_active, 0);
    }
    client_conn.state = CONN_DEDICATED;
    pump_calls = 0;
    // A dedicated server has nobody to ask, so the answer is yes without a single pump call.
    EXPECT_EQ(SCR_AskYesNo("Really?"), 1);
    EXPECT_EQ(pump_calls, 0);
    // SetUp resets neither the connection state nor the pump after the first test, so both must be
    // put back here.
    client_conn.state = CONN_DISCONNECTED;
    draw_modal_pump = VID_PumpMessages;
}

TEST_F(Draw2D, CachedPictureIsLoadedOnceAndKeepsItsLumpSize)
{
    WriteGameFile("gfx/once.lmp", Lmp(12, 5, 3));
    PicRecord* pic = Draw_CachePic("gfx/once.lmp");
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->width, 12);
    EXPECT_EQ(pic->height, 5);
    EXPECT_EQ(pic->s1, 1);
    WriteGameFile("gfx/once.lmp", Lmp(2, 2, 3));  // never read again
    // The same pointer shows that the path was found in the cache; a reload would have made the
    // width 2.
    EXPECT_EQ(Draw_CachePic("gfx/once.lmp"), pic);
    EXPECT_EQ(pic->width, 12);
}

TEST_F(Draw2D, BrokenPicturesAreRefusedWithoutReadingPastThem)
{
    std::vector<uint8_t> short_pixels = Lmp(10, 10, 1);
    // The header still promises 100 pixels, but only 20 follow its 8 bytes. The stub below is
    // shorter than the header itself.
    short_pixels.resize(8 + 20);
    WriteGameFile("gfx/short.lmp", short_pixels);
    WriteGameFile("gfx/stub.lmp", {1, 2, 3});
    const std::string long_path = "gfx/" + std::string(300, 'a') + ".lmp";
    for (const std::string& path : {std::string("gfx/nothere.lmp"), std::string("gfx/short.lmp"),
                                    std::string("gfx/stub.lmp"), long_path}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Draw_CachePicChecked(path.c_str()), nullptr);
    }
    // A refused picture must not use up a cache slot.
    EXPECT_EQ(menu_numcachepics, 0);
    // The unchecked call ends the program where the checked one returns null. The death test runs
    // in a child process, so this one carries on.
    EXPECT_DEATH(Draw_CachePic("gfx/nothere.lmp"), "Draw_CachePic: failed to load 'gfx/nothere.lmp'");
}

TEST_F(Draw2D, The129thDistinctPictureStopsTheProgram)
{
    // The extra picture is a valid file, so when it is refused below, the full cache is the only
    // reason.
    WriteGameFile("gfx/p.lmp", Lmp(2, 2, 1));
    for (int i = 0; i < MAX_CACHED_PICS; i++)
        WriteGameFile("gfx/p" + std::to_string(i) + ".lmp", Lmp(2, 2, 1));
    for (int i = 0; i < MAX_CACHED_PICS; i++)
        ASSERT_NE(Draw_CachePic(("gfx/p" + std::to_string(i) + ".lmp").c_str()), nullptr);
    EXPECT_NE(Draw_CachePic("gfx/p0.lmp"), nullptr);  // known paths are still found
    EXPECT_EQ(Draw_CachePicChecked("gfx/p.lmp"), nullptr);
    EXPECT_DEATH(Draw_CachePic("gfx/p.lmp"), "menu_numcachepics == MAX_CACHED_PICS");
}

TEST_F(Draw2D, PlayerPreviewIsSampledAndTranslated)
{
    // Each palette entry carries its own index in the low byte, so an output pixel tells which
    // index was looked up.
    for (int i = 0; i < 256; i++)
        palette_rgba[i] = 0xff000000u | uint32_t(i);
    uint8_t translation[256];
    for (int i = 0; i < 256; i++)
        translation[i] = uint8_t(i + 10);
    // The 2x2 picture is stretched over 64x64, so each corner shows one source pixel: 1, 255, 3
    // and 4. Index 255 must be tested before translation; translated first it would wrap to 9 and
    // come out as a visible colour.
    KitPicture small{2, 2, {1, 255, 3, 4}};
    WriteGameFile("gfx/menuplyr.lmp", Kit_MakeLmp(small));
    PicRecord* pic = Draw_CachePic("gfx/menuplyr.lmp");
    ASSERT_NE(pic, nullptr);
    std::vector<uint32_t> image(64 * 64);
    Draw_BuildTranslatedImage(pic, translation, image.data());
    EXPECT_EQ(image[0], palette_rgba[11]);
    EXPECT_EQ(image[63], 0u);  // index 255 stays clear
    EXPECT_EQ(image[63 * 64], palette_rgba[13]);
    EXPECT_EQ(image[64 * 64 - 1], palette_rgba[14]);

    // A preview larger than the kept pixels leaves the rest clear instead of reading past them.
    menu_numcachepics = 0;
    WriteGameFile("gfx/menuplyr.lmp", Lmp(100, 100, 7));
    pic = Draw_CachePic("gfx/menuplyr.lmp");
    Draw_BuildTranslatedImage(pic, translation, image.data());
    EXPECT_EQ(image[0], palette_rgba[17]);
    // The last row samples about row 98 of 100, beyond the kept pixels. This entry held
    // palette_rgba[13] after the first call, so zero shows it was cleared and not just skipped.
    EXPECT_EQ(image[63 * 64], 0u);
}

TEST_F(Draw2D, WadPictureKeepsOneRecordAndLeavesItsLumpAlone)
{
    const uint8_t* lump = W_LumpData("tiny");
    // A copy of the lump's bytes from before the load, compared afterwards to show that making the
    // record writes nothing into the WAD data.
    const std::vector<uint8_t> before(lump, lump + W_GetLumpinfo("tiny")->size);
    PicRecord* pic = Draw_LoadWadPic("tiny");
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->width, 1);
    EXPECT_EQ(pic->height, 1);
    // Names are matched without regard to case, so both spellings share one record.
    EXPECT_EQ(Draw_LoadWadPic("TINY"), pic);
    EXPECT_EQ(std::vector<uint8_t>(lump, lump + before.size()), before);
    EXPECT_EQ(Draw_LoadWadPic("disc")->width, 24);
}

}  // namespace
