// HUD pictures as a player sees them: where an anchored position lands on a 640 x 480 screen,
// which slot a server's show, hide, move and change messages reach, what each drawing mode
// puts on the screen (through a recording drawer), one-frame entries gone after one drawing,
// and the "loadhud"/"unloadhud" console commands. No OpenGL context is needed.
#include "client/hudpic.h"
#include "tests/core_fixture.h"

#include "client/client.h"
#include "common/protocol.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/wad.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "render/draw.h"
#include "render/gl_model.h"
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

// One recorded drawer call, with the kind kept so that a test can tell an opaque picture from a
// translucent one of full alpha. Text has no picture, so its width is 0.
struct Drawn {
    char kind;  // 'p' picture, 't' translucent, 's' text
    int x, y;
    int width;
    float alpha;
    std::string text;
};
std::vector<Drawn> drawn;

void RecordPicture(int x, int y, PicRecord* pic) { drawn.push_back({'p', x, y, pic->width, 1, ""}); }
void RecordTranslucent(int x, int y, PicRecord* pic, float alpha)
{
    drawn.push_back({'t', x, y, pic->width, alpha, ""});
}
// The last argument is not recorded. The text is copied into a string, so it stays valid after the
// drawer returns.
void RecordText(int x, int y, const char* text, int) { drawn.push_back({'s', x, y, 0, 1, text}); }

// Builds a server message. The fields not set here, such as mode, count and the steps, are zero
// from the initialiser, and a test that needs them fills them in afterwards. snprintf cuts text
// that doesn't fit the field and still terminates it.
HudPicMsg Msg(const char* tag, const char* picture, int x, int y, int anchor = 0)
{
    HudPicMsg msg{};
    snprintf(msg.slot, sizeof msg.slot, "%s", tag);
    snprintf(msg.picture, sizeof msg.picture, "%s", picture);
    msg.x = x;
    msg.y = y;
    msg.anchor = anchor;
    return msg;
}

class HudPic : public testing::Test {
protected:
    static TempDir* base;

    void SetUp() override
    {
        // The null pointer doubles as the "not started yet" mark: the engine start and the files
        // are done by the first test only, while the resets below run before each one.
        if (!base) {
            base = new TempDir;
            CoreSetup setup;
            setup.memory = 32 << 20;
            Core_Start(setup);
            client_conn.state = CONN_DISCONNECTED;
            ASSERT_TRUE(Kit_WriteFile(base->file("yv1/gfx.wad"), Kit_MakeWad(Kit_StandardGfxLumps())));
            ASSERT_TRUE(Kit_WriteFile(base->file("yv1/gfx/box.lmp"), Kit_MakeLmp(Kit_SolidPicture(64, 32, 4))));
            // One-frame text takes its size from this picture, so its 16 x 8 shows up in the
            // expected text position later on.
            ASSERT_TRUE(Kit_WriteFile(base->file("yv1/gfx/menudot1.lmp"), Kit_MakeLmp(Kit_SolidPicture(16, 8, 4))));
            ASSERT_TRUE(Kit_WriteFile(base->file("yv1/pics/badge.lmp"), Kit_MakeLmp(Kit_SolidPicture(64, 32, 5))));
            // Present on disk but too short for a picture, for the "Pic not load" message. A name
            // with no file gives "Pic not found" instead.
            ASSERT_TRUE(Kit_WriteFile(base->file("yv1/pics/broken.lmp"), {1, 2, 3}));
            host_startup.basedir = base->path().c_str();
            host_startup.cachedir = nullptr;
            com_searchpaths = nullptr;
            COM_SetupSearchPath();
            W_LoadWadFile("gfx.wad");
            Draw_LoadCharset();
            HudPic_RegisterCommands();
        }
        vid_info.width = 640;
        vid_info.height = 480;
        HudPic_ClearAll();
        // Swaps in the recorders, so drawing ends up in the list instead of needing an OpenGL
        // context.
        hudpic_drawer = {RecordPicture, RecordTranslucent, RecordText};
        drawn.clear();
        Console_Wipe_f();
    }
};
TempDir* HudPic::base = nullptr;

struct AnchorCase {
    int anchor;
    float x, y;
    float want_x, want_y;
};

TEST_F(HudPic, NetworkAnchorsMeasureFromTheirEdgeOrCentre)
{
    // Anchors 1 to 3 and the edge sides of 5 to 8 subtract from the right or bottom edge: 640 - 10
    // = 630, 480 - 20 = 460. Centred sides treat 8000 as the middle, so 8010 gives 320 + 10 = 330
    // and 7990 gives 310. Numbers outside the table, 9 and 255, leave the position alone.
    const AnchorCase cases[] = {
        {0, 10, 20, 10, 20},       {1, 10, 20, 630, 20},       {2, 10, 20, 10, 460},
        {3, 10, 20, 630, 460},     {4, 8000, 8000, 320, 240},  {5, 8010, 20, 330, 20},
        {6, 7990, 20, 310, 460},   {7, 10, 8005, 10, 245},     {8, 10, 8000, 630, 240},
        {9, 10, 20, 10, 20},       {255, 8000, 8000, 8000, 8000},
    };
    for (const AnchorCase& c : cases) {
        SCOPED_TRACE(c.anchor);
        // HudPic_AnchorPosition changes the position in place, so it works on copies of the
        // table's values.
        float x = c.x, y = c.y;
        HudPic_AnchorPosition(&x, &y, c.anchor);
        EXPECT_EQ(x, c.want_x);
        EXPECT_EQ(y, c.want_y);
    }
}

// Local positions differ from network ones in two ways: the middle is 2000 instead of 8000, and
// the picture's own size is taken off. The result is left in hudpic_local_x and hudpic_local_y
// rather than returned.
TEST_F(HudPic, LocalAnchorsAreCorrectedByThePictureSize)
{
    PicRecord* box = Draw_CachePicChecked("gfx/box.lmp");  // 64 x 32
    ASSERT_NE(box, nullptr);
    struct LocalCase {
        float anchor, x, y;
        const PicRecord* pic;
        int want_x, want_y;
    };
    // For the 64 x 32 box, anchor 4 gives 320 - 32 = 288 and 240 - 16 = 224; anchor 3 gives 640 -
    // 64 = 576 and 480 - 32 = 448. A null picture means no size correction, so the plain centre
    // comes out. A fractional anchor of 4.5 counts as 4, unknown anchors change nothing, and huge
    // values are held at one million either way, so they fit an int.
    const LocalCase cases[] = {
        {4, 2000, 2000, box, 288, 224}, {1, 0, 5, box, 576, 5},     {3, 0, 0, box, 576, 448},
        {6, 2000, 0, box, 288, 448},    {8, 0, 2000, box, 576, 224}, {4, 2000, 2000, nullptr, 320, 240},
        {9, 7, 8, box, 7, 8},           {-1, 7, 8, box, 7, 8},      {4.5f, 2000, 2000, box, 288, 224},
        {0, 1e30f, -1e30f, box, 1000000, -1000000},
    };
    for (const LocalCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchor << " " << c.x);
        HudPic_LocalPosition(c.x, c.y, c.anchor, c.pic);
        EXPECT_EQ(hudpic_local_x, c.want_x);
        EXPECT_EQ(hudpic_local_y, c.want_y);
    }
}

TEST_F(HudPic, ShowReusesTheTaggedSlotAndHideMoveChangeReachTheFirst)
{
    HudPic_Show(Msg("a", "gfx/box.lmp", 1, 1));
    HudPic_Show(Msg("b", "gfx/box.lmp", 2, 2));
    HudPic_Hide(Msg("a", "", 0, 0));
    // The search for the tag has to come before the search for a free slot. Otherwise slot 0 would
    // be taken and "b" would exist twice. No file exists under this name: showing a picture stores
    // the name without needing to load it.
    HudPic_Show(Msg("b", "gfx/other.lmp", 3, 4, 3));  // slot 0 is free, but "b" holds slot 1
    EXPECT_FALSE(hud_pic_slots[0].active);
    EXPECT_TRUE(hud_pic_slots[1].active);
    EXPECT_STREQ(hud_pic_slots[1].picture, "gfx/other.lmp");
    // 640 - 3 = 637 and 480 - 4 = 476. The picture's size plays no part in a server's anchored
    // position.
    EXPECT_EQ(hud_pic_slots[1].x, 637);
    EXPECT_EQ(hud_pic_slots[1].y, 476);

    // A move must leave the picture name alone and a picture change must leave the position alone.
    // The empty name and the zero position in these two messages would show up in the slot if
    // either were copied too.
    HudPic_Move(Msg("b", "", 8000, 8000, 4));
    HudPic_ChangePicture(Msg("b", "gfx/box.lmp", 0, 0));
    EXPECT_EQ(hud_pic_slots[1].x, 320);
    EXPECT_EQ(hud_pic_slots[1].y, 240);
    EXPECT_STREQ(hud_pic_slots[1].picture, "gfx/box.lmp");

    // Requests for a tag nobody has change nothing.
    HudPic_Move(Msg("zz", "", 1, 1));
    HudPic_Hide(Msg("zz", "", 0, 0));
    HudPic_ChangePicture(Msg("zz", "gfx/x.lmp", 0, 0));
    EXPECT_TRUE(hud_pic_slots[1].active);
    EXPECT_EQ(hud_pic_slots[1].x, 320);
}

TEST_F(HudPic, FullTableAndOverlongNamesAreDropped)
{
    // Distinct tags force a new slot each time, so slot i ends up with x equal to i.
    for (int i = 0; i < MAX_HUD_PIC_SLOTS; i++)
        HudPic_Show(Msg(std::to_string(i).c_str(), "gfx/box.lmp", i, 0));
    HudPic_Show(Msg("extra", "gfx/box.lmp", 0, 0));
    // A one-frame picture needs a free slot as well, so it is refused just like the server's
    // "extra".
    HudPic_AddPicture(0, 0, 0, 1, "gfx/box.lmp");
    for (const HudPicSlot& slot : hud_pic_slots)
        EXPECT_STRNE(slot.tag, "extra");
    // The last picture still has its own x and is still a lasting entry, so neither of the two
    // late requests overwrote it.
    EXPECT_EQ(hud_pic_slots[255].x, 255);
    EXPECT_EQ(hud_pic_slots[255].one_shot, 0);

    HudPic_ClearAll();
    // A name whose length equals the size constant is already too long. It is dropped whole rather
    // than cut, since a shortened tag or path could match something else.
    const std::string long_tag(HUD_TAG_SIZE, 't');
    const std::string long_picture(HUD_PICTURE_SIZE, 'p');
    HudPic_Show(Msg(long_tag.c_str(), "gfx/box.lmp", 0, 0));
    HudPic_Show(Msg("ok", long_picture.c_str(), 0, 0));
    for (const HudPicSlot& slot : hud_pic_slots)
        EXPECT_FALSE(slot.active);
}

TEST_F(HudPic, EachModeDrawsAsItsTableSays)
{
    struct ModeCase {
        int mode, count;
        std::vector<Drawn> want;
    };
    // The count means different things by mode. In mode 1 it is the number of copies, each shifted
    // by the step: 10, 20 then 15, 22 then 20, 24, and none for zero or less. In mode 3 it is a
    // percentage, so 50 becomes alpha 0.5. Mode 2 draws the picture's name as text, and an unknown
    // mode such as 7 draws the plain picture.
    const ModeCase cases[] = {
        {0, 0, {{'p', 10, 20, 64, 1, ""}}},
        {1, 3, {{'p', 10, 20, 64, 1, ""}, {'p', 15, 22, 64, 1, ""}, {'p', 20, 24, 64, 1, ""}}},
        {1, 0, {}},
        {1, -4, {}},
        {2, 0, {{'s', 10, 20, 0, 1, "gfx/box.lmp"}}},
        {3, 50, {{'t', 10, 20, 64, 0.5f, ""}}},
        {7, 9, {{'p', 10, 20, 64, 1, ""}}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        HudPicMsg msg = Msg("m", "gfx/box.lmp", 10, 20);
        msg.mode = c.mode;
        msg.count = c.count;
        msg.step_x = 5;
        msg.step_y = 2;
        // The tag is the same in each round, so slot 0 is reused and the table needs no clearing
        // between cases.
        HudPic_ShowExtended(msg);
        drawn.clear();
        HudPic_DrawAll();
        // A wrong count ends the test, because the loop below indexes both lists together.
        ASSERT_EQ(drawn.size(), c.want.size());
        for (size_t k = 0; k < drawn.size(); k++) {
            EXPECT_EQ(drawn[k].kind, c.want[k].kind);
            EXPECT_EQ(drawn[k].x, c.want[k].x);
            EXPECT_EQ(drawn[k].y, c.want[k].y);
            EXPECT_FLOAT_EQ(drawn[k].alpha, c.want[k].alpha);
            EXPECT_EQ(drawn[k].text, c.want[k].text);
        }
        EXPECT_TRUE(hud_pic_slots[0].active);  // server slots stay
    }
    // Checked once after all the modes: at least one of them has to print the position to the
    // console.
    EXPECT_NE(Core_ConsoleText("|").find(" x: 10, y: 20"), std::string::npos);
}

TEST_F(HudPic, MissingServerPictureIsSkippedWithoutEndingTheProgram)
{
    // The missing picture sits in the slot before the good one, so the drawing loop has to carry
    // on past it to reach the second.
    HudPic_Show(Msg("gone", "gfx/nothere.lmp", 0, 0));
    HudPic_Show(Msg("here", "gfx/box.lmp", 0, 0));
    EXPECT_NO_THROW(HudPic_DrawAll());
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].width, 64);
}

TEST_F(HudPic, OneFrameEntriesAreDrawnOnceThenFreed)
{
    // These entries use the local rules: 2000 is the middle and the size is taken off, giving 320
    // - 32 = 288 and 240 - 16 = 224. An alpha below 1 selects the translucent drawer.
    HudPic_AddPicture(2000, 2000, 4, 0.25f, "gfx/box.lmp");
    HudPic_AddText(0, 0, 3, 1, "speed 320");  // sized as gfx/menudot1.lmp, 16 x 8
    HudPic_DrawAll();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].kind, 't');
    EXPECT_EQ(drawn[0].x, 288);
    EXPECT_EQ(drawn[0].y, 224);
    EXPECT_FLOAT_EQ(drawn[0].alpha, 0.25f);
    EXPECT_EQ(drawn[1].kind, 's');
    // 640 - 16 = 624 and 480 - 8 = 472, so the text is placed by the dot picture's size and not by
    // its own length.
    EXPECT_EQ(drawn[1].x, 624);
    EXPECT_EQ(drawn[1].y, 472);
    EXPECT_EQ(drawn[1].text, "speed 320");
    drawn.clear();
    // The second drawing proves that the first one freed both slots.
    HudPic_DrawAll();
    EXPECT_TRUE(drawn.empty());
}

// An entity can stand for a HUD picture: the model's name is the picture's path, the origin's x
// and y are the position and its z is the anchor.
TEST_F(HudPic, EntityPicturesSkipEffectCarriers)
{
    ModelRecord model{};
    snprintf(model.name, sizeof model.name, "gfx/box.lmp");
    RenderEntity entity{};
    entity.model = &model;
    entity.origin = {0, 0, 1};  // anchor 1: from the right edge
    entity.alpha = 0.5f;
    // Models with one of these three effect kinds are passed over. If one were added, the single
    // expected picture below would become two or more.
    for (int kind : {30, 31, 32})
    {
        model.effect_kind = kind;
        HudPic_AddEntityPicture(&entity);
    }
    model.effect_kind = 0;
    HudPic_AddEntityPicture(&entity);
    HudPic_DrawAll();
    ASSERT_EQ(drawn.size(), 1u);
    // 640 - 0 - 64 = 576: the entity's position follows the local rules, with the picture's width
    // taken off.
    EXPECT_EQ(drawn[0].x, 576);
    EXPECT_FLOAT_EQ(drawn[0].alpha, 0.5f);
}

TEST_F(HudPic, LoadHudAndUnloadHudFromTheConsole)
{
    // One argument short: the vertical position is missing, so the command prints its usage and
    // takes no slot.
    Cmd_RunLine("loadhud badge.lmp 1 0", CMDORIGIN_LOCAL);
    EXPECT_NE(Core_ConsoleText("|").find("usage: loadhud <hudfile> <org> <px> <py> <tag>|       loadhud "
                                 "<hudfile> <org> <px> <py>| Default tag is 'hud'|"),
              std::string::npos)
        << Core_ConsoleText("|");

    Cmd_RunLine("loadhud badge.lmp 1 0 5", CMDORIGIN_LOCAL);
    // The first command gave no tag and got "hud" by default; this one names the same tag. Unlike
    // a server's show, "loadhud" takes a new slot each time, so two slots now share the tag.
    Cmd_RunLine("loadhud badge.lmp 4 2000 2000 hud", CMDORIGIN_LOCAL);
    ASSERT_TRUE(hud_pic_slots[0].active && hud_pic_slots[1].active);
    EXPECT_STREQ(hud_pic_slots[0].tag, "hud");
    // The command puts "pics/" in front of the file name it was given.
    EXPECT_STREQ(hud_pic_slots[0].picture, "pics/badge.lmp");
    EXPECT_EQ(hud_pic_slots[0].x, 576);
    EXPECT_EQ(hud_pic_slots[1].x, 288);
    EXPECT_EQ(hud_pic_slots[1].y, 224);
    EXPECT_NE(Core_ConsoleText("|").find("pic pics/badge.lmp, hudx 576, hudy 5|"), std::string::npos);

    Cmd_RunLine("listhud", CMDORIGIN_LOCAL);
    EXPECT_NE(Core_ConsoleText("|").find("hudfile:'hud', x:'288' y:'224'|"), std::string::npos);

    Cmd_RunLine("loadhud nothere.lmp 0 0 0", CMDORIGIN_LOCAL);
    Cmd_RunLine("loadhud broken.lmp 0 0 0", CMDORIGIN_LOCAL);
    EXPECT_NE(Core_ConsoleText("|").find("Pic not found|"), std::string::npos);
    EXPECT_NE(Core_ConsoleText("|").find("Pic not load|"), std::string::npos);
    // Both failed loads must leave the next free slot untouched.
    EXPECT_FALSE(hud_pic_slots[2].active);

    HudPic_Hide(Msg("hud", "", 0, 0));  // a server's hide frees only the first
    EXPECT_FALSE(hud_pic_slots[0].active);
    EXPECT_TRUE(hud_pic_slots[1].active);
    // Fills slot 0 again under the default tag, so that two slots carry "hud" and the check below
    // shows "unloadhud" frees all of them, not just the first.
    Cmd_RunLine("loadhud badge.lmp 0 0 0", CMDORIGIN_LOCAL);
    Cmd_RunLine("unloadhud hud", CMDORIGIN_LOCAL);
    for (const HudPicSlot& slot : hud_pic_slots)
        EXPECT_FALSE(slot.active);
    Cmd_RunLine("unloadhud", CMDORIGIN_LOCAL);
    EXPECT_NE(Core_ConsoleText("|").find("usage: unloadhud <tag>|"), std::string::npos);
}

}  // namespace
