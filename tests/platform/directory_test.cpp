// Folder listings and the replacing rename the configuration writer relies on.
#include "platform/directory.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <filesystem>

// Both tests fill a temporary folder of their own and compare what the platform calls report or
// leave behind with what was put there.
TEST(Directory, ListingIsSortedMarksFoldersAndSkipsDotEntries)
{
    TempDir dir;
    // b.cfg is made before a.dem, so the order of creation cannot pass for sorted order.
    Test_WriteFile(dir.file("b.cfg"), "");
    Test_WriteFile(dir.file("a.dem"), "");
    std::filesystem::create_directory(dir.file("yv1"));
    const std::vector<PlatDirEntry> entries = Plat_ListDirectory(dir.path().c_str());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a.dem");
    EXPECT_EQ(entries[1].name, "b.cfg");
    EXPECT_EQ(entries[2].name, "yv1");
    EXPECT_FALSE(entries[0].is_directory);
    EXPECT_TRUE(entries[2].is_directory);
    EXPECT_TRUE(Plat_ListDirectory(dir.file("missing").c_str()).empty());
}

TEST(Directory, RenameReplacesTheDestinationWhole)
{
    TempDir dir;
    Test_WriteFile(dir.file("new"), "new text");
    // The old text is the longer one, so a tail left behind by writing over it in place would
    // show.
    Test_WriteFile(dir.file("old"), "old text, longer");
    EXPECT_TRUE(Plat_RenameFile(dir.file("new").c_str(), dir.file("old").c_str()));
    EXPECT_EQ(Test_ReadFile(dir.file("old")), "new text");
    EXPECT_FALSE(std::filesystem::exists(dir.file("new")));
    // The source is gone by now, so this rename must fail without touching the destination.
    EXPECT_FALSE(Plat_RenameFile(dir.file("new").c_str(), dir.file("old").c_str()));
    EXPECT_EQ(Test_ReadFile(dir.file("old")), "new text");
}
