// File system: which copy of a name the search path finds, how loose names match on disk,
// which names are refused, and how damaged pak archives are treated.
#include "foundation/filesys.h"

#include "foundation/common.h"
#include "foundation/host.h"
#include "foundation/zone.h"
#include "tests/foundation/search_path_fixture.h"
#include "tests/support.h"
#include "tools/kit/bytes.h"
#include "tools/kit/pak.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Checks loading, opening and writing files against small directory trees and pak archives built
// afresh for each test. Place or the Kit functions write the files first, then Start builds the
// search path from the given switches and opens the archives it meets, and only then are names
// loaded. Load turns the result into a string that tests can compare, with the length taken from
// the global com_filesize. Set-ups that end the program run Start inside EXPECT_EXIT, in a child
// process, so the test program itself survives them.
class FileSystem : public SearchPathTest {
protected:
    // The file's text, or "<missing>".
    std::string Load(const std::string& name)
    {
        // Zone memory is asked for because a block of that kind can be given back with Z_Free once
        // its text is copied.
        uint8_t* data = COM_LoadFile(name.c_str(), LOADMODE_ZONE);
        if (!data)
            return "<missing>";
        // The length comes from com_filesize, not from a search for the zero, so an empty file
        // gives an empty text and stays distinct from "<missing>".
        std::string text(reinterpret_cast<char*>(data), size_t(com_filesize));
        // The loader allocates one byte beyond the contents and sets it to zero; callers that read
        // the data as a C string depend on it.
        EXPECT_EQ(data[com_filesize], 0) << "terminating zero after " << name;
        Z_Free(data);
        return text;
    }
};

// One layout, one command line and one name. Each copy's text says where it is stored, so a
// failure shows which copy won instead.
struct PrecedenceCase {
    const char* what;
    std::map<std::string, std::string> files;
    std::vector<std::string> args;
    const char* name;
    const char* expected;
};

TEST_F(FileSystem, SearchPathFindsTheNewestCopy)
{
    // The order of switches counts between two -data, where d2 beats d1, but not between -game and
    // -data: g wins although -data d2 comes after it. The expansions do not follow the
    // last-one-wins rule either, as vexmoor stays in front with -skarn given later. Archives
    // outrank loose files only within their own directory, so brasmund/a.txt beats the pak in yv1.
    const PrecedenceCase cases[] = {
        {"brasmund over yv1", {{"yv1/a.txt", "yv1"}, {"brasmund/a.txt", "brasmund"}}, {}, "a.txt", "brasmund"},
        {"-game over both",
         {{"yv1/a.txt", "yv1"}, {"brasmund/a.txt", "brasmund"}, {"mod/a.txt", "mod"}},
         {"-game", "mod"},
         "a.txt",
         "mod"},
        {"expansions in order", {{"skarn/a.txt", "skarn"}, {"vexmoor/a.txt", "vexmoor"}}, {"-vexmoor", "-skarn"}, "a.txt", "vexmoor"},
        {"later -data over earlier, -game over -data",
         {{"d1/a.txt", "d1"}, {"d2/a.txt", "d2"}, {"d2/b.txt", "d2"}, {"g/b.txt", "g"}},
         {"-data", "d1", "-game", "g", "-data", "d2"},
         "a.txt",
         "d2"},
        {"-game over -data whatever the order",
         {{"d2/b.txt", "d2"}, {"g/b.txt", "g"}},
         {"-game", "g", "-data", "d2"},
         "b.txt",
         "g"},
        {"xpak over pak over loose",
         {{"yv1/a.txt", "loose"}, {"yv1/pak0.pak:a.txt", "pak"}, {"yv1/pak0.xpak:a.txt", "xpak"}},
         {},
         "a.txt",
         "xpak"},
        {"pak over loose", {{"yv1/a.txt", "loose"}, {"yv1/pak0.pak:a.txt", "pak"}}, {}, "a.txt", "pak"},
        {"last listed pak first", {{"yv1/pak0.pak:a.txt", "pak0"}, {"yv1/pak1.pak:a.txt", "pak1"}}, {}, "a.txt", "pak1"},
        {"a later directory's loose file over an earlier archive",
         {{"yv1/pak0.pak:a.txt", "yv1 pak"}, {"brasmund/a.txt", "brasmund"}},
         {},
         "a.txt",
         "brasmund"},
        {"pak member names are exact", {{"yv1/pak0.pak:Gfx/A.txt", "pak"}}, {}, "gfx/a.txt", "<missing>"},
        {"loose names match whatever their case",
         {{"yv1/Gfx/Palette.LMP", "palette"}},
         {},
         "gfx/palette.lmp",
         "palette"},
        {"'\\' separates folders", {{"yv1/gfx/palette.lmp", "palette"}}, {}, "gfx\\palette.lmp", "palette"},
        {"an exact name wins over a case variant",
         {{"yv1/a.txt", "lower"}, {"yv1/A.txt", "upper"}},
         {},
         "A.txt",
         "upper"},
        {"-path replaces the list",
         {{"yv1/a.txt", "yv1"}, {"yv1/only.txt", "yv1"}, {"p/a.txt", "p"}},
         {"-path", "$BASE/p"},
         "only.txt",
         "<missing>"},
        {"-path with a directory and an archive, the archive pushed last",
         {{"p/a.txt", "p"}, {"x.pak:a.txt", "x.pak"}},
         {"-path", "$BASE/p", "$BASE/x.pak", "-other"},
         "a.txt",
         "x.pak"},
        {"-proghack skips the newest entry for progs.dat",
         {{"yv1/progs.dat", "yv1"}, {"brasmund/progs.dat", "brasmund"}},
         {"-proghack"},
         "progs.dat",
         "yv1"},
        {"-proghack leaves other names alone",
         {{"yv1/game.dat", "yv1"}, {"brasmund/game.dat", "brasmund"}},
         {"-proghack"},
         "game.dat",
         "brasmund"},
        {"an empty file loads as a zero byte", {{"yv1/empty.cfg", ""}}, {}, "empty.cfg", ""},
        {"an empty pak member", {{"yv1/pak0.pak:empty.cfg", ""}}, {}, "empty.cfg", ""},
        {"a missing name", {{"yv1/a.txt", "yv1"}}, {}, "b.txt", "<missing>"},
    };
    for (const PrecedenceCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Leftovers would change the outcome: brasmund/a.txt from the first case would outrank the
        // xpak in yv1 that a later case expects.
        std::filesystem::remove_all(base.path());
        std::filesystem::create_directories(base.path());
        Place(c.files);
        std::vector<std::string> args;
        for (std::string arg : c.args) {
            // -game takes a name below the base directory, but -path takes whole paths, and those
            // are known only at run time. The table therefore writes "$BASE/p", and the five
            // characters of "$BASE" are replaced here.
            if (arg.rfind("$BASE", 0) == 0)
                arg = base.path() + arg.substr(5);
            args.push_back(arg);
        }
        Start(args);
        EXPECT_EQ(Load(c.name), c.expected);
    }
}

TEST_F(FileSystem, GamePathIsTheLastDirectoryAddedAndPathLeavesIt)
{
    Place({{"p/a.txt", "p"}});
    Start({"-game", "mod", "-path", base.file("p")});
    // -path changes where files are looked up, not the game directory. Files are written below
    // com_game_path, so it has to go on naming the mod.
    EXPECT_EQ(std::string(com_game_path), base.file("mod"));
    EXPECT_STREQ(com_game_name, "mod");
}

TEST_F(FileSystem, TrailingSlashOfBaseDirIsDropped)
{
    Place({{"yv1/a.txt", "yv1"}});
    Start({"-basedir", base.path() + "/"});
    // The comparison is on the text of the path, because a doubled slash, as in "base//brasmund",
    // would still open the same files and go unnoticed by the load below.
    EXPECT_EQ(std::string(com_game_path), base.file("brasmund"));
    EXPECT_EQ(Load("a.txt"), "yv1");
}

TEST_F(FileSystem, CacheDirServesACopyOfLooseFiles)
{
    TempDir cache;
    Place({{"yv1/maps/a.txt", "original"}});
    Start({"-cachedir", cache.path()});
    // This first load has two effects: it returns the original and leaves the copy that the next
    // lines examine.
    ASSERT_EQ(Load("maps/a.txt"), "original");
    // The copy's place is the cache folder followed by the whole path of the original, so equal
    // names from different directories do not collide.
    std::string copy = cache.path() + base.file("yv1/maps/a.txt");
    EXPECT_EQ(Test_ReadFile(copy), "original");
    // Once cached, the copy is what is read.
    Test_WriteFile(copy, "cached");
    // The original still says "original", so this text can only have come from the copy.
    EXPECT_EQ(Load("maps/a.txt"), "cached");
}

TEST_F(FileSystem, CacheDirStartingWithDashMeansNone)
{
    Place({{"yv1/a.txt", "yv1"}});
    Start({"-cachedir", "-game"});
    EXPECT_STREQ(com_cache_path, "");
    EXPECT_EQ(Load("a.txt"), "yv1");
}

TEST_F(FileSystem, NamesLeavingTheSearchPathAreRefused)
{
    // secret.txt really exists one level above yv1, so a miss for "../secret.txt" means the name
    // was refused, not that nothing was there. The copy inside yv1 has another text, which tells
    // the two apart.
    Place({{"secret.txt", "secret"}, {"yv1/secret.txt", "inside"}, {"yv1/a..b.txt", "dots"}});
    Start({});
    const char* refused[] = {
        "../secret.txt", "gfx/../../secret.txt", "..\\secret.txt", "maps\\..\\..\\secret.txt", "..",
        "/etc/hostname", "\\etc\\hostname", "C:/secret.txt", "c:secret.txt",
    };
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Load(name), "<missing>");
        EXPECT_EQ(COM_IsOnSearchPath(name), 0);
        // Starts at 0, so the -1 expected below must have been stored by COM_OpenHandle itself.
        int handle = 0;
        EXPECT_EQ(COM_OpenHandle(name, &handle), -1);
        EXPECT_EQ(handle, -1);
    }
    // An absolute path to a file that exists: it is refused for its form, even though opening it
    // as it stands would succeed.
    std::string absolute = base.file("secret.txt");
    EXPECT_EQ(Load(absolute), "<missing>");
    // Dots inside a name are no parent directory.
    EXPECT_EQ(Load("a..b.txt"), "dots");
    // A single dot stays within the search path and finds the copy in yv1.
    EXPECT_EQ(Load("./secret.txt"), "inside");
}

TEST_F(FileSystem, WriteFileStaysBelowTheGameDirectory)
{
    Start({});
    // The folder saves does not exist yet, so the write has to make it. The length of 3 leaves the
    // string's zero out of the file.
    COM_WriteFile("saves/s0.sav", "abc", 3);
    EXPECT_EQ(Test_ReadFile(base.file("brasmund/saves/s0.sav")), "abc");
    // Two levels up from the game directory is the folder that holds this test's folder.
    std::string escaped = std::filesystem::path(base.path()).filename().string() + "-escaped.txt";
    COM_WriteFile(("../../" + escaped).c_str(), "x", 1);
    std::string absolute = base.file("absolute.txt");
    COM_WriteFile(absolute.c_str(), "x", 1);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(base.path()).parent_path() / escaped));
    EXPECT_FALSE(std::filesystem::exists(absolute));
}

TEST_F(FileSystem, LoadModesPlaceTheFileWhereAsked)
{
    Place({{"yv1/a.txt", "hello"}});
    Start({});
    for (int mode : {LOADMODE_ZONE, LOADMODE_HUNK, LOADMODE_TEMP}) {
        SCOPED_TRACE(mode);
        uint8_t* data = COM_LoadFile("a.txt", mode);
        ASSERT_NE(data, nullptr);
        // No length is given, so the string ends at the first zero byte; the comparison also
        // checks the terminator in each mode.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data)), "hello");
    }
    CacheHandle cache = {nullptr};
    uint8_t* cached = COM_LoadToCache("a.txt", &cache);
    ASSERT_NE(cached, nullptr);
    // The cache block is reached through the handle, so the returned pointer and the one stored in
    // it must be the same.
    EXPECT_EQ(cache.data, cached);
    EXPECT_STREQ(reinterpret_cast<char*>(cached), "hello");

    // "hello" takes 5 bytes plus the terminating zero, so 6 is the smallest buffer that is used.
    uint8_t roomy[6];
    EXPECT_EQ(COM_LoadToBuffer("a.txt", roomy, sizeof roomy), roomy);
    EXPECT_STREQ(reinterpret_cast<char*>(roomy), "hello");
    // Room for the text but not for its zero. The file must then be placed in other memory and
    // this buffer left as it was, which the 'x' checked below shows.
    uint8_t tight[5] = {'x', 'x', 'x', 'x', 'x'};
    uint8_t* elsewhere = COM_LoadToBuffer("a.txt", tight, sizeof tight);
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_NE(elsewhere, tight);
    EXPECT_EQ(tight[0], 'x');
    EXPECT_STREQ(reinterpret_cast<char*>(elsewhere), "hello");
}

TEST_F(FileSystem, StreamOfAPakMemberStartsAtTheMember)
{
    // The member asked for is the second one, so its data does not begin where the archive does
    // and the stream has to be moved there.
    Place({{"yv1/pak0.pak:first.txt", "first"}, {"yv1/pak0.pak:second.txt", "second"}});
    Start({});
    FILE* stream = nullptr;
    ASSERT_EQ(COM_OpenStream("second.txt", &stream), 6);
    char text[7] = {};
    // The stream runs on to the end of the archive, so the caller must stop at the returned
    // length. The seventh byte of text stays zero and ends the string.
    ASSERT_EQ(fread(text, 1, 6, stream), 6u);
    EXPECT_STREQ(text, "second");
    fclose(stream);
    EXPECT_EQ(COM_IsOnSearchPath("first.txt"), 1);
    EXPECT_EQ(COM_IsOnSearchPath("third.txt"), 0);
}

TEST_F(FileSystem, HandleOfAPakIsSharedAndStaysOpen)
{
    Place({{"yv1/pak0.pak:a.txt", "a"}, {"yv1/pak0.pak:b.txt", "b"}});
    Start({});
    int first = -1;
    int second = -1;
    COM_OpenHandle("a.txt", &first);
    // Closing a member's handle must leave the archive usable, since other members are read
    // through it.
    COM_CloseHandle(first);
    COM_OpenHandle("b.txt", &second);
    EXPECT_EQ(first, second);
    // Members behind one handle share one file position. Loading a.txt after b.txt was opened
    // works only because each lookup moves to its member again.
    EXPECT_EQ(Load("a.txt"), "a");
    EXPECT_EQ(Load("b.txt"), "b");
}

// Damaged archives: the header and directory fields a loader must not trust.
struct DamagedPak {
    const char* what;
    // Changes the bytes of a well-formed archive before they are written to disk.
    void (*damage)(std::vector<uint8_t>& bytes);
    // Whether COM_OpenPack returns an archive at all. When it is false, start-up still goes on
    // without the archive.
    bool opens;
    const char* good_member;  // what "good.txt" loads as afterwards
    const char* bad_member = "<missing>";  // and "bad.txt"
};

// The directory's entries: "bad.txt" first, then "good.txt".
size_t EntryOffset(const std::vector<uint8_t>& bytes, int index)
{
    // The directory's offset is stored at byte 4 of the header, so "good.txt" begins one entry, 64
    // bytes, after it. The offset is read from the bytes given, so it must still be intact when
    // this is called.
    return size_t(Kit_GetI32(bytes, 4)) + size_t(index) * PACK_ENTRY_BYTES;
}

TEST_F(FileSystem, DamagedPakFieldsAreRefused)
{
    // Damage to the header's directory fields refuses the whole archive, while damage to one entry
    // loses only that member. In an entry the name fills bytes 0 to 55, the position is at 56 and
    // the length at 60. Cutting the directory from 128 to 118 bytes leaves one whole entry, so
    // there "bad.txt" loads and "good.txt" is gone. A name of 56 bytes has no terminating zero and
    // must not run on into the position field.
    const DamagedPak cases[] = {
        {"short header", [](std::vector<uint8_t>& b) { b.resize(8); }, false, "<missing>"},
        {"empty file", [](std::vector<uint8_t>& b) { b.clear(); }, false, "<missing>"},
        {"negative directory offset", [](std::vector<uint8_t>& b) { Kit_PutI32(b, 4, -64); }, false, "<missing>"},
        {"negative directory length", [](std::vector<uint8_t>& b) { Kit_PutI32(b, 8, -128); }, false, "<missing>"},
        {"directory past the end", [](std::vector<uint8_t>& b) { Kit_PutI32(b, 4, int32_t(b.size()) - 64); }, false, "<missing>"},
        {"huge directory offset", [](std::vector<uint8_t>& b) { Kit_PutI32(b, 4, 0x7fffffff); }, false, "<missing>"},
        {"negative member position",
         [](std::vector<uint8_t>& b) { Kit_PutI32(b, EntryOffset(b, 0) + 56, -4); },
         true,
         "good"},
        {"member position past the end",
         [](std::vector<uint8_t>& b) { Kit_PutI32(b, EntryOffset(b, 0) + 56, int32_t(b.size())); },
         true,
         "good"},
        {"member length past the end",
         [](std::vector<uint8_t>& b) { Kit_PutI32(b, EntryOffset(b, 0) + 60, 0x7ffffff0); },
         true,
         "good"},
        {"negative member length",
         [](std::vector<uint8_t>& b) { Kit_PutI32(b, EntryOffset(b, 0) + 60, -1); },
         true,
         "good"},
        {"directory length not a multiple of 64",
         [](std::vector<uint8_t>& b) { Kit_PutI32(b, 8, Kit_GetI32(b, 8) - 10); },
         true,
         "<missing>",
         "bad"},
        {"member name of all 56 bytes", [](std::vector<uint8_t>& b) { memset(&b[EntryOffset(b, 0)], 'n', 56); }, true, "good"},
    };
    for (const DamagedPak& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes =
            Kit_MakePak({Kit_PakText("bad.txt", "bad"), Kit_PakText("good.txt", "good")});
        c.damage(bytes);
        // Takes the previous case's archive away together with its folders; Kit_WriteFile makes
        // them again.
        std::filesystem::remove_all(base.path());
        ASSERT_TRUE(Kit_WriteFile(base.file("yv1/pak0.pak"), bytes));
        Start({});
        // Start does not tell whether it took the archive, so it is opened once more directly to
        // see the result.
        PackFile* pack = COM_OpenPack(base.file("yv1/pak0.pak").c_str());
        EXPECT_EQ(pack != nullptr, c.opens);
        EXPECT_EQ(Load("good.txt"), c.good_member);
        EXPECT_EQ(Load("bad.txt"), c.bad_member);
    }
}

TEST_F(FileSystem, PakWithAWrongMagicIsFatal)
{
    KitPakOptions options;
    // The magic is four bytes without a terminating zero, hence memcpy. Unlike damaged directory
    // fields, a wrong magic ends the program.
    memcpy(options.magic, "PACX", 4);
    ASSERT_TRUE(Kit_WritePak(base.file("yv1/pak0.pak"), {Kit_PakText("a.txt", "a")}, options));
    EXPECT_EXIT(Start({}), testing::ExitedWithCode(1), "pak0.pak is not a packfile");
}

TEST_F(FileSystem, PakWithTooManyEntriesIsFatal)
{
    std::vector<KitPakMember> members;
    // One more than the limit, giving the 2049 in the message. The members are empty because only
    // their number matters.
    for (int i = 0; i < MAX_FILES_IN_PACK + 1; i++)
        members.push_back(Kit_PakText(std::string("f").append(std::to_string(i)), ""));
    ASSERT_TRUE(Kit_WritePak(base.file("yv1/pak0.pak"), members));
    EXPECT_EXIT(Start({}), testing::ExitedWithCode(1), "has 2049 files");
}

TEST_F(FileSystem, MissingPakOnPathIsFatal)
{
    // An archive named on the command line has to exist, whereas a directory on the search path
    // may have none.
    EXPECT_EXIT(Start({"-path", base.file("none.pak")}), testing::ExitedWithCode(1),
                "Couldn't load packfile");
}

TEST_F(FileSystem, OverlongPathsAreRefusedNotCut)
{
    // A base directory that only fits when cut would read and write somewhere else.
    std::string deep = base.path() + "/" + std::string(MAX_OSPATH, 'd');
    EXPECT_EXIT(Start({"-basedir", deep}), testing::ExitedWithCode(1), "too long");

    // A name that makes the joined path too long is not found, even though a shorter cut
    // of it exists.
    Place({{"yv1/a.txt", "short"}});
    Start({});
    // The added part alone is MAX_OSPATH characters long, so the joined path is too long however
    // short the base directory is.
    std::string name = "a.txt" + std::string(MAX_OSPATH, 'x');
    EXPECT_EQ(Load(name), "<missing>");
}

} // namespace
