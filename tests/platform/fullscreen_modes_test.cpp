// Full-screen modes on a display that offers only its own mode (SDL's offscreen driver has
// one, 1024x768): the mode list still carries the standard sizes, any of them can be set,
// the engine's default start finds its 640-wide mode, and a picture of another shape is
// letterboxed into the desktop.
#include "platform/window.h"

#include "foundation/common.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/zone.h"
#include "render/vid.h"
#include "tests/core_fixture.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

namespace {

class FullscreenModes : public CoreTest {
protected:
    TempDir base;

    // The memory block and an empty game below base: the mode choice reads the saved config.
    CoreSetup CoreOptions() override
    {
        CoreSetup setup;
        setup.memory = 8 << 20;
        setup.base_dir = base.path();
        setup.host_vars = false;
        setup.console = false;
        return setup;
    }
    void SetUp() override
    {
        CoreTest::SetUp();
        if (!Plat_WindowInit())
            GTEST_SKIP() << "no video here";
    }
    void TearDown() override
    {
        Plat_WindowShutdown();
        CoreTest::TearDown();
    }
};

std::set<std::pair<int, int>> ListedSizes()
{
    std::set<std::pair<int, int>> sizes;
    int width, height, bpp;
    for (int i = 0; Plat_DisplayModeAt(i, &width, &height, &bpp); i++) {
        EXPECT_GE(bpp, 15);
        sizes.insert({width, height});
    }
    return sizes;
}

TEST_F(FullscreenModes, TheStandardSizesAreListedAndCanBeSet)
{
    const std::set<std::pair<int, int>> sizes = ListedSizes();
    for (const auto& size : {std::pair{640, 480}, std::pair{800, 600}, std::pair{1024, 768}}) {
        EXPECT_TRUE(sizes.count(size)) << size.first << "x" << size.second;
        EXPECT_TRUE(Plat_TestFullscreenMode(32, size.first, size.second));
    }
    int desktop_width, desktop_height, desktop_bpp;
    Plat_DesktopMode(&desktop_width, &desktop_height, &desktop_bpp);
    EXPECT_TRUE(sizes.count({desktop_width, desktop_height})) << "the display's own mode stays listed";
}

TEST_F(FullscreenModes, TheDefaultStartFindsItsMode)
{
    VID_SetDisplay(nullptr);
    // Without switches or a saved mode: full screen, 640 wide (a missing mode is fatal).
    const int start = VID_ChooseStartMode();
    ASSERT_GE(start, 1);
    EXPECT_EQ(VID_ModeRecord(start)->width, 640);
    EXPECT_EQ(VID_ModeRecord(start)->height, 480);
    EXPECT_EQ(VID_ModeRecord(start)->fullscreen, 1);
}

TEST_F(FullscreenModes, APictureOfAnotherShapeIsLetterboxedIntoTheDesktop)
{
    int desktop_width, desktop_height, desktop_bpp;
    Plat_DesktopMode(&desktop_width, &desktop_height, &desktop_bpp);
    // 16:9, a shape the 4:3 desktop has no mode of: bars above and below.
    ASSERT_TRUE(Plat_WindowOpen("letterbox", 800, 450, true, false)) << Plat_WindowError();
    PlatPictureRect rect = {0, 0, 800, 450};
    Plat_WindowPictureRect(&rect);
    EXPECT_EQ(rect.width, desktop_width);
    EXPECT_EQ(rect.height, desktop_width * 450 / 800);
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.y, (desktop_height - rect.height) / 2);
    Plat_WindowClose();

    // A size the display has is a real mode: the picture is the whole window.
    ASSERT_TRUE(Plat_WindowOpen("native", desktop_width, desktop_height, true, false));
    rect = {0, 0, desktop_width, desktop_height};
    Plat_WindowPictureRect(&rect);
    EXPECT_EQ(std::tie(rect.x, rect.y, rect.width, rect.height),
              std::make_tuple(0, 0, desktop_width, desktop_height));
    Plat_WindowClose();
}

TEST(Letterbox, TheLargestPictureOfTheModesShapeCentred)
{
    struct Case {
        int picture_w, picture_h, drawable_w, drawable_h;
        PlatPictureRect want;
    } cases[] = {
        {640, 480, 1920, 1080, {240, 0, 1440, 1080}},   // pillarbox on a wide desktop
        {640, 480, 1280, 1024, {0, 32, 1280, 960}},     // letterbox on a 5:4 desktop
        {800, 600, 1024, 768, {0, 0, 1024, 768}},       // the same shape fills it
        {320, 200, 1024, 768, {0, 64, 1024, 640}},
        {0, 480, 1024, 768, {0, 0, 1024, 768}},         // no picture size: the whole drawable
    };
    for (const Case& c : cases) {
        PlatPictureRect rect;
        Plat_LetterboxRect(c.picture_w, c.picture_h, c.drawable_w, c.drawable_h, &rect);
        EXPECT_EQ(std::tie(rect.x, rect.y, rect.width, rect.height),
                  std::tie(c.want.x, c.want.y, c.want.width, c.want.height))
            << c.picture_w << "x" << c.picture_h << " in " << c.drawable_w << "x" << c.drawable_h;
    }
}

}  // namespace
