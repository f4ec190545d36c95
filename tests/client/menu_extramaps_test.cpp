// The start-up scan of extra maps: which files of the map folders become game-options
// choices, in a folder tree built for each case.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "client/menu.h"
#include "foundation/filesys.h"
#include "tests/support.h"

namespace {

// Checks which map files on disk become menu choices. Each case names a game folder, the files to
// create and the names expected back. Scan builds that tree in a temporary folder, runs the real
// scan from inside it and returns the resulting list sorted. The scan reads the process-wide
// working directory and com_game_name, so the tests put both back afterwards.
struct Case {
    const char* label;
    const char* game;                  // the -game name
    std::vector<std::string> files;    // relative to the working directory
    // Must be in byte order, because Scan sorts what it returns.
    std::vector<std::string> want;
};

std::vector<std::string> Scan(const Case& c)
{
    TempDir dir;
    for (const std::string& file : c.files) {
        std::filesystem::create_directories(std::filesystem::path(dir.path() + "/" + file).parent_path());
        // One byte is enough: the expected maps are listed without holding valid map data.
        Test_WriteFile(dir.path() + "/" + file, "x");
    }
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    snprintf(com_game_name, sizeof com_game_name, "%s", c.game);
    Menu_ScanExtraMaps();
    // Restored while dir still exists, so the process does not stay in a temporary folder.
    std::filesystem::current_path(old);
    std::vector<std::string> found;
    for (int i = 0; i < menu_extra_map_count; i++)
        found.push_back(menu_extra_maps[i]);
    // Sorting makes the comparison independent of scan order, so these tests do not check the
    // menu's own order.
    std::sort(found.begin(), found.end());
    return found;
}

TEST(MenuExtraMaps, MapFoldersBecomeChoicesWithoutExtension)
{
    const std::string long_name(40, 'l');
    const Case cases[] = {
        {"maps of the first folder, case ignored, others skipped", "",
         {"yv1/maps/alpha.bsp", "yv1/maps/beta.BSP", "yv1/maps/notes.txt", "yv1/alpha.bsp"},
         {"alpha", "beta"}},
        {"long names cut to 31 characters", "", {"yv1/maps/" + long_name + ".bsp"},
         {std::string(31, 'l')}},
        {"names that would change a command line are left out", "",
         {"yv1/maps/ok_1.bsp", "yv1/maps/bad;quit.bsp", "yv1/maps/two words.bsp",
          "yv1/maps/q\"uote.bsp"},
         {"ok_1"}},
        {"the -game folder follows", "mygame",
         {"yv1/maps/alpha.bsp", "mygame/maps/mine.bsp"}, {"alpha", "mine"}},
        {"without first-folder maps nothing else is scanned", "mygame",
         {"mygame/maps/mine.bsp"}, {}},
        {"a -game name starting like the first folder is not scanned twice", "yv1x",
         {"yv1/maps/alpha.bsp", "yv1x/maps/other.bsp"}, {"alpha"}},
        {"no -game name: nothing outside the first folder", "", {"yv1/maps/alpha.bsp"},
         {"alpha"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(c), c.want) << c.label;
    com_game_name[0] = 0;
}

TEST(MenuExtraMaps, TheListStopsAtItsSize)
{
    Case c = {"full", "mygame", {}, {}};
    for (int i = 0; i < 100; i++) {
        char name[64];
        // Zero padding makes byte order match number order, which the index checks below rely on.
        snprintf(name, sizeof name, "yv1/maps/a%03d.bsp", i);
        c.files.push_back(name);
        snprintf(name, sizeof name, "mygame/maps/b%03d.bsp", i);
        c.files.push_back(name);
    }
    std::vector<std::string> found = Scan(c);
    // Stops here on a wrong size, before found[99] could read past the end.
    ASSERT_EQ(found.size(), (size_t)MENU_MAX_EXTRA_MAPS);
    EXPECT_EQ(found.front(), "a000");
    EXPECT_EQ(found[99], "a099");
    // The first folder's 100 maps go in first; the 27 places left of 127 take b000 to b026.
    EXPECT_EQ(found.back(), "b026");
    com_game_name[0] = 0;
}

}  // namespace
