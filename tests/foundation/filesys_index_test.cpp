// The search-path index: every lookup answered from it finds the same copy as the plain
// lookup (entry order, archives, case rules, refusals, -proghack), it follows the search path
// and the disk when they change, and a batch of missing names lists no folder again.
#include "foundation/filesys.h"

#include "foundation/common.h"
#include "foundation/host.h"
#include "foundation/sys.h"
#include "foundation/zone.h"
#include "platform/files.h"
#include "tests/foundation/search_path_fixture.h"
#include "tests/support.h"
#include "tools/kit/pak.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Holds the indexed lookup, COM_FindFileIndexed, to the answers of the plain one, COM_FindFile.
// Tests lay out folders and archives under base with Place, build the search path with Start, then
// ask for names through Indexed. Indexed refreshes the index and passes each lookup function to
// Read, which opens the name as a stream and as a handle and returns its text. An expected text in
// a test therefore binds both lookups and both ways of opening. The last test calls the indexed
// lookup directly instead, because it counts folder listings.
class SearchIndex : public SearchPathTest {
protected:
    // What a lookup reads through a stream and through a handle, "<missing>" when it finds
    // nothing; the two must agree.
    static std::string Read(int (*find)(const char*, int*, FILE**), const char* name)
    {
        FILE* stream = nullptr;
        // A null handle pointer asks for the stream. For an archive member the stream belongs to
        // the whole archive, positioned at the member, so the read below must stop after length
        // bytes.
        const int length = find(name, nullptr, &stream);
        std::string by_stream = "<missing>";
        if (length >= 0 && stream) {
            by_stream.assign(size_t(length), 0);
            // Shrinking to the count actually read makes a short read show up as a shorter text
            // instead of one padded with zeros.
            by_stream.resize(fread(by_stream.data(), 1, size_t(length), stream));
            fclose(stream);
        }
        // The lookup also leaves its length in the global com_filesize, -1 for a miss. This has to
        // be compared before the second find overwrites it.
        EXPECT_EQ(com_filesize, length);
        int handle = -1;
        const int handle_length = find(name, &handle, nullptr);
        std::string by_handle = "<missing>";
        if (handle_length >= 0 && handle != -1) {
            by_handle.assign(size_t(handle_length), 0);
            by_handle.resize(size_t(SysWin_ReadHandle(handle, by_handle.data(), handle_length)));
            // A handle into an archive is shared between its members, so it goes back through
            // COM_CloseHandle, which knows whether to keep it open.
            COM_CloseHandle(handle);
        }
        EXPECT_EQ(by_stream, by_handle) << name;
        return by_stream;
    }

    // The indexed answer, checked against the plain one.
    static std::string Indexed(const char* name)
    {
        COM_RefreshIndex();
        const std::string indexed = Read(COM_FindFileIndexed, name);
        EXPECT_EQ(indexed, Read(COM_FindFile, name)) << name;
        return indexed;
    }
};

TEST_F(SearchIndex, FindsWhatThePlainLookupFinds)
{
    // One layout on disk, one command line and several names to ask for. A key such as
    // "yv1/pak0.pak:a.txt" puts the member a.txt into that archive; a key without a colon is a
    // loose file.
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        std::vector<std::string> args;
        std::vector<std::pair<const char*, const char*>> names;  // name, expected text
    };
    // Directory order outranks the archive rule: c.txt comes from brasmund's pak although yv1 has
    // it loose, as brasmund is the newer entry. In the case-rule table "gfx/palette.lmp" misses
    // because a folder spelled exactly gfx exists and holds only x.lmp, so Gfx is not tried as
    // well; "GFX/palette.lmp" has no exact folder and does reach Gfx/Palette.LMP.
    const Case cases[] = {
        {"newest directory first",
         {{"yv1/a.txt", "yv1"}, {"brasmund/a.txt", "brasmund"}, {"mod/a.txt", "mod"}, {"yv1/b.txt", "yv1 b"}},
         {"-game", "mod"},
         {{"a.txt", "mod"}, {"b.txt", "yv1 b"}, {"c.txt", "<missing>"}}},
        {"archives of a directory before its loose files, xpak first, last listed first",
         {{"yv1/a.txt", "loose"}, {"yv1/pak0.pak:a.txt", "pak0"}, {"yv1/pak1.pak:a.txt", "pak1"},
          {"yv1/pak0.xpak:a.txt", "xpak"}, {"yv1/pak0.pak:b.txt", "pak0 b"}, {"yv1/pak1.pak:b.txt", "pak1 b"},
          {"yv1/c.txt", "loose c"}, {"brasmund/pak0.pak:c.txt", "brasmund pak"}},
         {},
         {{"a.txt", "xpak"}, {"b.txt", "pak1 b"}, {"c.txt", "brasmund pak"}}},
        {"member names exact, loose names without regard to case",
         {{"yv1/pak0.pak:Gfx/A.txt", "pak"}, {"yv1/Gfx/Palette.LMP", "palette"}, {"yv1/gfx/x.lmp", "x"},
          {"yv1/a.txt", "lower"}, {"yv1/A.txt", "upper"}},
         {},
         {{"Gfx/A.txt", "pak"}, {"gfx/a.txt", "<missing>"}, {"GFX/palette.lmp", "palette"}, {"gfx/palette.lmp", "<missing>"}, {"GFX\\PALETTE.lmp", "palette"},
          {"gfx\\x.lmp", "x"}, {"./gfx//x.lmp", "x"}, {"A.txt", "upper"}, {"a.txt", "lower"}, {"gfx", "<missing>"}}},
        {"-path replaces the list",
         {{"yv1/only.txt", "yv1"}, {"p/a.txt", "p"}, {"x.pak:a.txt", "x.pak"}},
         {"-path", "$BASE/p", "$BASE/x.pak"},
         {{"only.txt", "<missing>"}, {"a.txt", "x.pak"}}},
        {"-proghack skips the newest entry for progs.dat only",
         {{"yv1/progs.dat", "yv1"}, {"brasmund/progs.dat", "brasmund"}, {"yv1/game.dat", "yv1"},
          {"brasmund/game.dat", "brasmund"}},
         {"-proghack"},
         {{"progs.dat", "yv1"}, {"game.dat", "brasmund"}}},
        {"names that leave the search path",
         {{"secret.txt", "secret"}, {"yv1/secret.txt", "inside"}, {"yv1/a..b.txt", "dots"}},
         {},
         {{"../secret.txt", "<missing>"}, {"gfx/../../secret.txt", "<missing>"}, {"..\\secret.txt", "<missing>"},
          {"/etc/hostname", "<missing>"}, {"C:/secret.txt", "<missing>"}, {"a..b.txt", "dots"},
          {"./secret.txt", "inside"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files left by the previous case would answer names of this one. remove_all deletes the
        // base folder itself too, so it is made again.
        std::filesystem::remove_all(base.path());
        std::filesystem::create_directories(base.path());
        Place(c.files);
        std::vector<std::string> args;
        // A leading "$BASE" is five characters long, so "$BASE/p" becomes the base path followed
        // by "/p".
        for (std::string arg : c.args)
            args.push_back(arg.rfind("$BASE", 0) == 0 ? base.path() + arg.substr(5) : arg);
        // Archives are opened while the search path is built, so the files have to be in place
        // first.
        Start(args);
        // Twice: the second round answers from folders already listed.
        for (int round = 0; round < 2; ++round)
            for (const auto& [name, expected] : c.names)
                EXPECT_EQ(Indexed(name), expected) << name;
    }
}

TEST_F(SearchIndex, ARepeatedMemberIsTheFirstOfItsArchive)
{
    // Place takes a map, which cannot hold one key twice, so this archive is written directly.
    ASSERT_TRUE(Kit_WritePak(base.file("yv1/pak0.pak"),
                             {Kit_PakText("twice.txt", "first"), Kit_PakText("twice.txt", "second")}));
    Start({});
    EXPECT_EQ(Indexed("twice.txt"), "first");
}

TEST_F(SearchIndex, FollowsTheSearchPathAndTheDisk)
{
    Place({{"yv1/textures/wall.tga", "wall"}, {"yv1/pak0.pak:textures/metal.tga", "metal"}});
    Start({});
    EXPECT_EQ(Indexed("textures/wall.tga"), "wall");
    // These two misses are asked before the files exist, so the hits further down prove that an
    // earlier miss is not held on to.
    EXPECT_EQ(Indexed("textures/stone.tga"), "<missing>");
    EXPECT_EQ(Indexed("textures/floor.tga"), "<missing>");

    // The disk changes: a file made, one removed, a new folder, a game directory made.
    Test_WriteFile(base.file("yv1/textures/Stone.TGA"), "stone");
    std::filesystem::remove(base.file("yv1/textures/wall.tga"));
    Test_WriteFile(base.file("brasmund/textures/floor.tga"), "floor");
    EXPECT_EQ(Indexed("textures/stone.tga"), "stone");
    EXPECT_EQ(Indexed("textures/wall.tga"), "<missing>");
    EXPECT_EQ(Indexed("textures/floor.tga"), "floor");

    // The search path changes: a directory added in front, with an archive.
    Place({{"mod/pak0.pak:textures/metal.tga", "mod metal"}, {"mod/textures/stone.tga", "mod stone"}});
    // The new directory's own archive is opened here, which is why its files are placed
    // beforehand. Entries already on the path stay behind it: floor.tga still comes from brasmund.
    COM_AddSearchDir(base.file("mod").c_str());
    EXPECT_EQ(Indexed("textures/metal.tga"), "mod metal");
    EXPECT_EQ(Indexed("textures/stone.tga"), "mod stone");
    EXPECT_EQ(Indexed("textures/floor.tga"), "floor");
}

TEST_F(SearchIndex, MissingNamesListNoFolderAgain)
{
    Place({{"yv1/textures/wall.tga", "wall"}, {"yv1/pak0.pak:gfx/conback.lmp", "back"}});
    Start({});
    // The folders one image search walks, listed once.
    COM_RefreshIndex();
    // Covers each folder the loop below asks about: textures, textures/progs, which does not
    // exist, and the top level. Had one been left out, its first listing would count as a repeat.
    for (const char* name : {"textures/wall.tga", "textures/classic_wall.tga", "textures/progs/wall.tga", "wall.tga"})
        Read(COM_FindFileIndexed, name);
    const int listed = Files_KeptListingsRead();
    for (int i = 0; i < 50; ++i) {
        // Each round refreshes once and then asks 20 names, 1000 over all rounds. Refreshing
        // unchanged folders must not read them again either.
        COM_RefreshIndex();
        for (const char* pattern : {"textures/classic_%d.%s", "textures/brasmund_%d.%s", "textures/progs/%d.%s",
                                    "textures/%d.%s", "%d.%s"})
            for (const char* extension : {"tga", "jpg", "pcx", "png"}) {
                char name[64];
                snprintf(name, sizeof name, pattern, i, extension);
                FILE* stream = nullptr;
                // Called directly, not through Indexed, so that the plain lookup takes no part in
                // the count.
                EXPECT_EQ(COM_FindFileIndexed(name, nullptr, &stream), -1) << name;
            }
    }
    EXPECT_EQ(Files_KeptListingsRead(), listed);
    EXPECT_EQ(Indexed("gfx/conback.lmp"), "back");
}

}  // namespace
