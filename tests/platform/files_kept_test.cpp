// Kept listings answer every name exactly as the disk does (the same file, the same real
// path), stay right across changes made between lookups, and read a folder once however many
// missing names are looked up in it.
#include "platform/files.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Both answers for "folder/name": the disk's and the kept listings'.
struct Answers {
    bool live_found, kept_found;
    std::string live_path, kept_path;
};

Answers Ask(const std::string& folder, const std::string& name)
{
    char live[4096] = {}, kept[4096] = {};
    Answers a;
    a.live_found = Files_ResolveName((folder + "/" + name).c_str(), live, sizeof live);
    a.kept_found = Files_ResolveKept(folder.c_str(), name.c_str(), kept, sizeof kept);
    a.live_path = a.live_found ? live : "";
    a.kept_path = a.kept_found ? kept : "";
    return a;
}

void ExpectSameAnswer(const std::string& folder, const std::string& name, bool expect_found)
{
    SCOPED_TRACE(folder + " : " + name);
    const Answers a = Ask(folder, name);
    EXPECT_EQ(a.live_found, expect_found);
    EXPECT_EQ(a.kept_found, a.live_found);
    EXPECT_EQ(a.kept_path, a.live_path);
}

class KeptListings : public testing::Test {
protected:
    TempDir dir;
    std::string game;

    void SetUp() override
    {
        Files_ForgetKept();
        game = dir.file("yv1");
        for (const char* file : {"yv1/textures/wall.tga", "yv1/textures/Stone.TGA", "yv1/textures/progs/ogre.pcx",
                                 "yv1/Gfx/Conback.png", "yv1/gfx/other.png", "yv1/maps/start.bsp",
                                 "yv1/gfx\\disc.tga", "yv1/Mixed/a.tga", "yv1/mixed/b.tga", "yv1/notafolder"})
            Test_WriteFile(dir.file(file), "x");
        std::filesystem::create_directories(dir.file("yv1/empty"));
        std::filesystem::create_directory_symlink(dir.file("yv1/textures"), dir.file("yv1/linked"));
        std::filesystem::create_symlink(dir.file("yv1/textures/wall.tga"), dir.file("yv1/wall-link.tga"));
        std::filesystem::create_symlink(dir.file("yv1/nowhere.tga"), dir.file("yv1/dangling.tga"));
    }
    void TearDown() override { Files_ForgetKept(); }
};

TEST_F(KeptListings, EveryNameGetsTheDisksAnswer)
{
    struct Case {
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {"textures/wall.tga", true},
        {"TEXTURES/WALL.TGA", true},       // each component without regard to case
        {"textures/stone.tga", true},
        {"textures/progs/OGRE.pcx", true},
        {"GFX/conback.png", true},         // "Gfx" sorts before "gfx": the walk takes "Gfx"
        {"GFX/other.png", false},          // ... which holds no other.png
        {"gfx/conback.png", false},        // the exact folder is taken when it exists
        {"gfx/other.png", true},
        {"MIXED/a.tga", true},
        {"MIXED/b.tga", false},
        {"mixed/a.tga", false},
        {"gfx\\disc.tga", true},           // a file whose name holds the backslash
        {"gfx\\other.png", true},          // the backslash as a separator
        {"./textures//wall.tga", true},
        {"textures/wall.tga/", true},
        {"textures", false},               // a folder is no file
        {"empty", false},
        {"notafolder/wall.tga", false},
        {"linked/WALL.tga", true},         // a link to a folder is walked
        {"wall-link.tga", true},           // a link to a file is a file
        {"dangling.tga", false},
        {"textures/missing.tga", false},
        {"missing/wall.tga", false},
        {"", false},
    };
    // Twice: the first round lists the folders, the second answers from the listings.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases)
            ExpectSameAnswer(game, c.name, c.found);
}

TEST_F(KeptListings, TheFolderItselfFollowsTheSameRules)
{
    const std::string upper = dir.file("YV1");
    ExpectSameAnswer(upper, "textures/wall.tga", true);
    ExpectSameAnswer(upper, "GFX/conback.png", true);
    ExpectSameAnswer(upper, "gfx/conback.png", false);
    ExpectSameAnswer(dir.file("./yv1"), "textures/Wall.tga", true);
    ExpectSameAnswer(dir.file("brasmund"), "textures/wall.tga", false);
}

TEST_F(KeptListings, ChangesBetweenLookupsAreSeen)
{
    ExpectSameAnswer(game, "textures/new.tga", false);
    ExpectSameAnswer(game, "winter/wall.tga", false);
    ExpectSameAnswer(dir.file("brasmund"), "textures/wall.tga", false);

    // Made, in a kept folder, in a new folder, and in a game directory that did not exist.
    Test_WriteFile(dir.file("yv1/textures/New.tga"), "x");
    Test_WriteFile(dir.file("yv1/winter/wall.tga"), "x");
    Test_WriteFile(dir.file("brasmund/textures/wall.tga"), "x");
    // Removed, and renamed to another case.
    std::filesystem::remove(dir.file("yv1/textures/wall.tga"));
    std::filesystem::rename(dir.file("yv1/gfx/other.png"), dir.file("yv1/gfx/OTHER.png"));
    Files_RefreshKept();

    ExpectSameAnswer(game, "textures/new.tga", true);
    ExpectSameAnswer(game, "winter/wall.tga", true);
    ExpectSameAnswer(dir.file("brasmund"), "textures/wall.tga", true);
    ExpectSameAnswer(game, "textures/wall.tga", false);
    ExpectSameAnswer(game, "gfx/other.png", true);
    EXPECT_NE(Ask(game, "gfx/other.png").kept_path.find("OTHER.png"), std::string::npos);
}

TEST_F(KeptListings, MissingNamesInKeptFoldersReadNothingMore)
{
    ExpectSameAnswer(game, "textures/wall.tga", true);
    ExpectSameAnswer(game, "textures/progs/none.tga", false);
    const int listed = Files_KeptListingsRead();
    for (const char* prefix : {"classic_", "brasmund_", "progs/", ""})
        for (const char* extension : {"tga", "jpg", "pcx", "png"})
            for (int i = 0; i < 20; ++i) {
                const std::string name = std::string("textures/") + prefix + "none" + std::to_string(i) + "." + extension;
                char path[4096];
                EXPECT_FALSE(Files_ResolveKept(game.c_str(), name.c_str(), path, sizeof path)) << name;
            }
    Files_RefreshKept();
    EXPECT_EQ(Files_KeptListingsRead(), listed);
}

TEST_F(KeptListings, ARealPathTooLongForTheBufferIsNotCut)
{
    char small[8];
    EXPECT_FALSE(Files_ResolveKept(game.c_str(), "textures/wall.tga", small, sizeof small));
    EXPECT_FALSE(Files_ResolveKept(game.c_str(), "TEXTURES/wall.tga", small, sizeof small));
}

}  // namespace
