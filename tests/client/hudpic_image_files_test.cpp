// HUD pictures stored as image files: "loadhud" and the mouse HUD's cursor take TGA, PCX,
// PNG and JPEG files as pictures of the image's own size, beside the raw picture lumps. No
// OpenGL context is needed (the texture manager registers without uploading).
#include "client/hudpic.h"
#include "tests/core_fixture.h"

#include "client/client.h"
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
#include "render/vid.h"
#include "tests/support.h"
#include "tools/kit/bytes.h"
#include "tools/kit/image.h"
#include "tools/kit/wad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One recorded drawer call. The size is copied out of the PicRecord at the time of the call, so
// the checks don't depend on the picture still being there afterwards.
struct Drawn {
    int x, y, width, height;
    float alpha;
};
std::vector<Drawn> drawn;

// An opaque picture is recorded with alpha 1. In this record it looks the same as a translucent
// call with alpha 1, so the tests here check place and size, not which of the two callbacks ran.
void RecordPicture(int x, int y, PicRecord* pic) { drawn.push_back({x, y, pic->width, pic->height, 1}); }
void RecordTranslucent(int x, int y, PicRecord* pic, float alpha)
{
    drawn.push_back({x, y, pic->width, pic->height, alpha});
}
// Text calls leave no entry, so the size of the drawn list counts pictures alone.
void RecordText(int, int, const char*, int) {}

class HudPicImageFiles : public testing::Test {
protected:
    static inline TempDir* base = nullptr;

    // Runs once for the whole suite. The files are written before the search path is built and
    // before the wad is loaded from it, since W_LoadWadFile needs gfx.wad on disk by then.
    static void SetUpTestSuite()
    {
        base = new TempDir;
        CoreSetup setup;
        setup.memory = 32 << 20;
        Core_Start(setup);
        client_conn.state = CONN_DISCONNECTED;
        Kit_WriteFile(base->file("yv1/gfx.wad"), Kit_MakeWad(Kit_StandardGfxLumps()));
        const KitImage image = Kit_GradientImage(24, 12);
        const KitPicture picture = Kit_CheckerPicture(40, 20, 4, 9, 4);
        Kit_WriteFile(base->file("yv1/pics/cursor.tga"), Kit_MakeTga(Kit_SolidImage(16, 8, 255, 255, 255)));
        Kit_WriteFile(base->file("yv1/pics/badge.tga"), Kit_MakeTga(image));
        Kit_WriteFile(base->file("yv1/pics/flag.pcx"), Kit_MakePcx(picture));
        Kit_WriteFile(base->file("yv1/pics/ribbon.png"), Kit_MakePng(Kit_GradientImage(30, 10)));
        Kit_WriteFile(base->file("yv1/pics/shield.jpg"), Kit_MakeJpeg(Kit_GradientImage(8, 48)));
        // Three bytes are too short for a PCX header, so this file is found by name but can't be
        // decoded.
        Kit_WriteFile(base->file("yv1/pics/broken.pcx"), {1, 2, 3});
        KitTgaOptions colour_mapped;
        // Same pixels as badge.tga, but the header declares a colour map. The loader is expected
        // to refuse this kind, which separates "unsupported" from "damaged".
        colour_mapped.colormap_type = 1;
        Kit_WriteFile(base->file("yv1/pics/mapped.tga"), Kit_MakeTga(image, colour_mapped));
        // The twins share a base name but differ in size, 4 x 4 and 6 x 2, so the size of the
        // result tells which of the two files was loaded.
        Kit_WriteFile(base->file("yv1/pics/twin.tga"), Kit_MakeTga(Kit_SolidImage(4, 4, 1, 2, 3)));
        Kit_WriteFile(base->file("yv1/pics/twin.pcx"), Kit_MakePcx(Kit_SolidPicture(6, 2, 7)));
        host_startup.basedir = base->path().c_str();
        host_startup.cachedir = nullptr;
        // The list of search paths is emptied first, so that the lookup is built from the
        // temporary directory set just above.
        com_searchpaths = nullptr;
        COM_SetupSearchPath();
        W_LoadWadFile("gfx.wad");
        HudPic_RegisterCommands();
    }

    void SetUp() override
    {
        // The screen size is fixed for each test because positions anchored to the right or bottom
        // edge are computed from it.
        vid_info.width = 640;
        vid_info.height = 480;
        // The slots outlive a single test. Without this reset, the checks on slots 0 and 1 would
        // depend on which tests ran before.
        HudPic_ClearAll();
        hudpic_drawer = {RecordPicture, RecordTranslucent, RecordText};
        drawn.clear();
        Console_Wipe_f();
    }
};

TEST_F(HudPicImageFiles, EachImageFormatIsAPictureOfTheImagesSize)
{
    const struct {
        const char* path;
        int width, height;
    } cases[] = {
        {"pics/badge.tga", 24, 12},
        {"pics/flag.pcx", 40, 20},
        {"pics/ribbon.png", 30, 10},
        {"pics/shield.jpg", 8, 48},
        // Each names its own file, also beside another of the same name.
        {"pics/twin.tga", 4, 4},
        {"pics/twin.pcx", 6, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        PicRecord* pic = Draw_CachePicChecked(c.path);
        // A null result ends the test here, as the lines below read through the pointer. The
        // console text is added because a refused picture is reported there.
        ASSERT_NE(pic, nullptr) << Core_ConsoleText("|");
        EXPECT_EQ(pic->width, c.width);
        EXPECT_EQ(pic->height, c.height);
        // The texture manager hands out a number even though nothing is uploaded.
        EXPECT_NE(pic->texnum, 0);
        EXPECT_EQ(Draw_CachePicChecked(c.path), pic) << "looked up once";
    }
}

TEST_F(HudPicImageFiles, LoadHudTakesAnImageFileAndPlacesItByItsSize)
{
    // Anchor 3 (bottom right) moves the picture in by its own size.
    Cmd_RunLine("loadhud badge.tga 3 0 0 badge", CMDORIGIN_LOCAL);
    EXPECT_EQ(Core_ConsoleText("|").find("Pic not"), std::string::npos) << Core_ConsoleText("|");
    // All slots are free after SetUp, so the first picture goes to slot 0.
    ASSERT_TRUE(hud_pic_slots[0].active);
    EXPECT_STREQ(hud_pic_slots[0].picture, "pics/badge.tga");
    // With offset 0 from the bottom right, the picture's corner is at 640 - 24 = 616 and 480 - 12
    // = 468, which keeps the whole picture on the screen.
    EXPECT_EQ(hud_pic_slots[0].x, 640 - 24);
    EXPECT_EQ(hud_pic_slots[0].y, 480 - 12);
    HudPic_DrawAll();
    // The count is asserted, not just expected, because the next line indexes the list.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].width, 24);

    // A file that is no image, or an image of a kind the loaders refuse, is a message: the
    // game goes on.
    for (const char* line : {"loadhud broken.pcx 0 0 0", "loadhud mapped.tga 0 0 0"}) {
        SCOPED_TRACE(line);
        // Wiped for each command, so the message from the first bad file can't satisfy the check
        // for the second.
        Console_Wipe_f();
        EXPECT_NO_THROW(Cmd_RunLine(line, CMDORIGIN_LOCAL));
        EXPECT_NE(Core_ConsoleText("|").find("Pic not load|"), std::string::npos) << Core_ConsoleText("|");
        // The badge still holds slot 0, so slot 1 is where a wrongly accepted picture would show
        // up.
        EXPECT_FALSE(hud_pic_slots[1].active);
    }
}

TEST_F(HudPicImageFiles, TheMouseHudCursorPictureIsDrawnWhereThePointerIs)
{
    // Anchor 0 takes the position as it stands, with no correction by the 16 x 8 size: the
    // picture's top left corner lands on 100, 50.
    HudPic_AddPicture(100, 50, 0, 1.0f, "pics/cursor.tga");
    HudPic_DrawAll();
    ASSERT_EQ(drawn.size(), 1u) << Core_ConsoleText("|");
    EXPECT_EQ(drawn[0].x, 100);
    EXPECT_EQ(drawn[0].y, 50);
    EXPECT_EQ(drawn[0].width, 16);
    EXPECT_EQ(drawn[0].height, 8);
    EXPECT_FLOAT_EQ(drawn[0].alpha, 1.0f);
}

}  // namespace
