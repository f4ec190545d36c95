// External images are found along the search path in the theme folder, under the name
// prefixes and extensions in their order; each file is a solid colour of its own, so the
// colour that comes back names the file that was chosen.
#include "render/gl_texman.h"
#include "tests/core_fixture.h"

#include "client/client.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/mss.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "render/gl_rmisc.h"
#include "tests/support.h"
#include "tools/kit/bytes.h"
#include "tools/kit/image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

ConsoleVar& test_themefolder = gl_themefolder;  // the renderer set-up registers it

// A file is painted with red = 8 x its mark (its place in the list of files written), wide
// enough apart that a JPEG's rounding still names it.
constexpr int MARK_STEP = 8;
KitImage Marked(int mark) { return Kit_SolidImage(2, 2, uint8_t(mark * MARK_STEP), 100, 50); }

std::vector<uint8_t> ImageFile(const std::string& path, int mark)
{
    KitImage image = Marked(mark);
    std::string ext = path.substr(path.rfind('.') + 1);
    if (ext == "tga")
        return Kit_MakeTga(image);
    if (ext == "png")
        return Kit_MakePng(image);
    if (ext == "jpg")
        return Kit_MakeJpeg(image, {.quality = 100});
    // PCX: the palette entry of the picture's one index is the colour.
    KitPalette palette = Kit_DefaultPalette();
    palette.rgb[0] = uint8_t(mark * MARK_STEP);
    palette.rgb[1] = 100;
    palette.rgb[2] = 50;
    return Kit_MakePcx(Kit_SolidPicture(2, 2, 0), palette);
}

class ImageSearch : public testing::Test {
protected:
    TempDir base;
    int next_mark = 1;

    void SetUp() override
    {
        static bool started = false;
        if (!started) {
            started = true;
            CoreSetup setup;
            setup.memory = 16 << 20;
            Core_Start(setup);
            Cvar_RegisterVariable(&test_themefolder);
            client_conn.state = CONN_DISCONNECTED;
        }
        Cvar_Set("gl_themefolder", "textures");
        host_startup.basedir = base.path().c_str();
        host_startup.cachedir = nullptr;
        com_searchpaths = nullptr;
        COM_SetupSearchPath();
    }

    // Writes the file below the game directory; returns its mark.
    int Put(const std::string& path)
    {
        int mark = next_mark++;
        EXPECT_TRUE(Kit_WriteFile(base.file("yv1/" + path), ImageFile(path, mark)));
        return mark;
    }

    // The mark of the file loadimage chose, 0 for none.
    static int Found(const char* name, int complain = 0)
    {
        uint8_t* pixels = loadimage(name, complain);
        if (!pixels)
            return 0;
        int mark = (pixels[0] + MARK_STEP / 2) / MARK_STEP;
        EXPECT_EQ(img_width, 2);
        EXPECT_EQ(img_height, 2);
        MSS_FREE(pixels, "test");
        return mark;
    }
};

TEST_F(ImageSearch, PrefixesFoldersAndExtensionsAreTriedInOrder)
{
    struct Case {
        const char* name;                    // asked for
        std::vector<const char*> files;      // written, the first one expected to win
    };
    const Case cases[] = {
        {"plain", {"textures/plain.tga"}},
        {"brick", {"textures/brasmund_brick.tga", "textures/brick.tga"}},
        {"stone", {"textures/classic_stone.pcx", "textures/brasmund_stone.tga", "textures/stone.tga"}},
        {"metal", {"textures/progs/metal.png", "textures/metal.tga", "metal.tga"}},
        {"floor", {"textures/floor.tga", "textures/floor.jpg", "textures/floor.pcx", "textures/floor.png"}},
        {"sand", {"textures/sand.jpg", "textures/sand.pcx", "textures/sand.png"}},
        {"mud", {"textures/mud.pcx", "textures/mud.png"}},
        {"alone", {"alone.png"}},
        {"*water1", {"textures/#water1.tga", "textures/*water1.tga"}},
        {"progs/ogre.mdl_0", {"textures/progs/ogre.tga", "textures/ogre.tga"}},
        {"gfx/conback", {"textures/conback.png", "textures/gfx/conback.tga"}},
        {"gfx/backtile", {"textures/gfx/backtile.tga", "gfx/backtile.tga"}},
        {"gfx\\disc", {"textures/disc.tga"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int winner = 0;
        for (const char* file : c.files) {
            int mark = Put(file);
            if (!winner)
                winner = mark;
        }
        EXPECT_EQ(Found(c.name), winner);
    }
}

TEST_F(ImageSearch, TheThemeFolderCvarNamesTheFolder)
{
    const int in_textures = Put("textures/slime.tga");
    const int in_theme = Put("winter/slime.tga");
    EXPECT_EQ(Found("slime"), in_textures);
    Cvar_Set("gl_themefolder", "winter");
    EXPECT_EQ(Found("slime"), in_theme);
}

TEST_F(ImageSearch, TheFirstFileThatExistsIsTheAnswerEvenWhenItDoesNotDecode)
{
    Put("textures/lava.png");
    std::vector<uint8_t> broken = ImageFile("x.tga", 9);
    broken.resize(broken.size() - 3);
    ASSERT_TRUE(Kit_WriteFile(base.file("yv1/textures/lava.tga"), broken));
    EXPECT_EQ(Found("lava"), 0);

    // A colour-mapped TGA aborts the load, although a PNG of the name exists.
    Put("textures/tele.png");
    ASSERT_TRUE(Kit_WriteFile(base.file("yv1/textures/tele.tga"),
                              Kit_MakeTga(Marked(3), {.colormap_type = 1})));
    EXPECT_THROW(loadimage("tele", 0), HostAbort);
    EXPECT_NE(Core_ConsoleText().find("Only 32 or 24 bit images supported"), std::string::npos);
}

TEST_F(ImageSearch, ANameNotFoundIsReportedWhenAskedTo)
{
    memset(console_text, ' ', CONSOLE_TEXT_SIZE);
    EXPECT_EQ(Found("nowhere.bsp"), 0);
    EXPECT_EQ(Core_ConsoleText().find("external texture not found"), std::string::npos);
    EXPECT_EQ(Found("nowhere.bsp", 1), 0);
    EXPECT_NE(Core_ConsoleText().find("'nowhere' external texture not found"), std::string::npos);
}

TEST_F(ImageSearch, ExternalTexturesAreUploadedOnceWithAlphaWhenTheyHaveIt)
{
    ASSERT_TRUE(Kit_WriteFile(base.file("yv1/textures/glass.tga"),
                              Kit_MakeTga(Kit_SolidImage(4, 4, 10, 20, 30, 128))));
    Put("textures/rock.tga");
    const int glass = GL_LoadExternalTexture("glass", 0, 1);
    ASSERT_GT(glass, 0);
    const TextureRecord& record = gl_texture_table[gl_texture_count - 1];
    EXPECT_STREQ(record.identifier, "glass");
    EXPECT_EQ(record.bytesperpixel, 4);
    EXPECT_EQ(record.width, 4);
    EXPECT_EQ(record.mipmap, 1);
    const int count = gl_texture_count;
    EXPECT_EQ(GL_LoadExternalTexture("glass", 0, 1), glass);
    EXPECT_EQ(gl_texture_count, count);
    EXPECT_NE(GL_LoadExternalTexture("rock", 0, 0), glass);
    EXPECT_EQ(GL_LoadExternalTexture("missing", 0, 0), 0);
}

}  // namespace
