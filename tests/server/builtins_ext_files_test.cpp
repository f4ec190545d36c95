// The file built-ins on a temporary game directory: writing, appending and reading lines back,
// names that would leave the directory, the bounded set of open files and checked handles;
// key look-ups in sectioned text files and the loaded text file with its search.
#include "tests/server/progs_fixture.h"

#include "foundation/filesys.h"
#include "foundation/host_error.h"
#include "server/progs/pr_builtins.h"
#include "server/progs/pr_ext.h"

#include <filesystem>
#include <functional>

namespace {

// The built-ins are called directly here: a helper fills the parameter globals, sets
// pr_argument_count, calls the PF_ function and reads the return global. Open files and the search
// path are process-wide state, so SetUp builds them and TearDown drops them around each test.
class ExtFiles : public ProgsTest {
protected:
    void SetUp() override
    {
        ProgsTest::SetUp();
        // The tests never run main; the loaded program is there for the globals that carry
        // parameters and results.
        Load(".function main()\n.end\n", 4);
        PR_InstallClassicBuiltins();
        PR_InstallExtensionBuiltins();
        COM_AddSearchDir(GameDir().path().c_str());
    }
    void TearDown() override
    {
        // Handles a test still holds, for example after an ASSERT returned early, are released so
        // the next test starts with the full number of them.
        PF_CloseAllFiles();
        com_searchpaths = nullptr;
    }

    // A parameter takes three words so that a vector fits; numbers and strings use the first one.
    // Parameter 2 therefore starts at PROGS_OFS_PARM0 + 6.
    static ProgsWord& Parm(int n) { return pr_globals[PROGS_OFS_PARM0 + 3 * n]; }
    static void S(int n, const std::string& text) { Parm(n).i = PR_EngineString(text.c_str()); }
    // Mode 0 reads, 1 appends and 2 writes afresh. The handle comes back as a float of 1 or more,
    // and -1 means that nothing was opened.
    static float Open(const std::string& name, int mode)
    {
        S(0, name);
        Parm(1).f = float(mode);
        pr_argument_count = 2;
        PF_FileOpen();
        return pr_globals[PROGS_OFS_RETURN].f;
    }
    static void Write(float handle, const std::string& text)
    {
        Parm(0).f = handle;
        S(1, text);
        pr_argument_count = 2;
        PF_FileWrite();
    }
    static void Close(float handle)
    {
        Parm(0).f = handle;
        pr_argument_count = 1;
        PF_FileClose();
    }
    // The line, or "<0>" for the empty string result 0.
    static std::string ReadLine(float handle)
    {
        Parm(0).f = handle;
        pr_argument_count = 1;
        PF_FileReadLine();
        // A string result is an integer reference, so the word is read as .i. An empty line and
        // the end of the file both give 0, and a caller cannot tell them apart by the result.
        const int32_t result = pr_globals[PROGS_OFS_RETURN].i;
        return result == 0 ? "<0>" : PR_GetString(result);
    }
    static std::string Lookup(const std::string& file, const std::string& section, const std::string& key)
    {
        S(0, file);
        S(1, section);
        S(2, key);
        pr_argument_count = 3;
        PF_SectionLookup();
        return PR_GetString(pr_globals[PROGS_OFS_RETURN].i);
    }

    void ExpectRunError(const std::function<void()>& call, const std::string& text)
    {
        // Searching only the text logged after this point keeps an earlier message with the same
        // words from satisfying the check, which matters where one error is provoked several times
        // in a row.
        const size_t before = Log().size();
        EXPECT_THROW(call(), HostAbort);
        EXPECT_NE(Log().substr(before).find(text), std::string::npos) << text << "\n" << Log();
    }
};

TEST_F(ExtFiles, WrittenLinesReadBackAndAppendingKeepsTheOldContents)
{
    float h = Open("notes.txt", 2);
    ASSERT_GE(h, 1);
    Write(h, "line one\n");
    // Writing an empty text adds no line: "second" is read straight after "line one".
    Write(h, "");
    // A return just before the newline is dropped on reading, while one inside the line is kept.
    Write(h, "second\r\n\nthird has\ra return inside\n");
    // The 200 letters come back as 127, and the other 73 are skipped rather than returned as a
    // line of their own. The text ends without a newline, so the appended text has to begin with
    // one.
    Write(h, std::string(200, 'z') + "\nafter the long one");
    Close(h);
    h = Open("notes.txt", 1);
    Write(h, "\nappended\n");
    Close(h);

    h = Open("NOTES.TXT", 0);  // found whatever the case of the name
    ASSERT_GE(h, 1);
    // The last two entries are reads at the end of the file, which keep giving 0 instead of
    // failing.
    const std::vector<std::string> expected = {
        "line one", "second", "<0>", "third has\ra return inside", std::string(127, 'z'),
        "after the long one", "appended", "<0>", "<0>"};
    for (const std::string& line : expected)
        EXPECT_EQ(ReadLine(h), line);
    Close(h);

    // Any other mode empties the file.
    h = Open("notes.txt", 7);
    Close(h);
    EXPECT_EQ(Test_ReadFile(GameDir().file("notes.txt")), "");
    EXPECT_FLOAT_EQ(Open("missing.txt", 0), -1);
}

TEST_F(ExtFiles, NamesThatLeaveTheGameDirectoryAreRefused)
{
    const std::string parent = std::filesystem::path(GameDir().path()).parent_path().string();
    // The names climb out with either kind of slash, start at a root or a drive, or are empty.
    // "sub/../../escape.txt" begins inside the directory and leaves it only at its second step up.
    for (const char* name : {"../escape.txt", "sub/../../escape.txt", "..", "/tmp/escape.txt",
                             "\\escape.txt", "C:escape.txt", "sub\\..\\..\\escape.txt", ""}) {
        // A missing file also gives -1 in mode 0, so mode 2, which would create the file, is the
        // telling one, together with the checks on disk below.
        for (int mode : {0, 1, 2})
            EXPECT_FLOAT_EQ(Open(name, mode), -1) << name << " mode " << mode;
    }
    EXPECT_FALSE(std::filesystem::exists(parent + "/escape.txt"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(GameDir().file("C:escape.txt")));

    // A name inside the directory may name a folder below it.
    std::filesystem::create_directories(GameDir().file("sub"));
    // The folder has to exist beforehand, because opening a file for writing does not create
    // folders.
    const float h = Open("sub/inside.txt", 2);
    EXPECT_GE(h, 1);
    Close(h);
    EXPECT_TRUE(std::filesystem::exists(GameDir().file("sub/inside.txt")));
}

TEST_F(ExtFiles, OpenFilesAreBoundedAndHandlesChecked)
{
    std::vector<float> handles;
    for (int i = 0; i < PF_MAX_OPEN_FILES; ++i) {
        handles.push_back(Open("many" + std::to_string(i) + ".txt", 2));
        EXPECT_GE(handles.back(), 1);
    }
    EXPECT_FLOAT_EQ(Open("one_more.txt", 2), -1);
    EXPECT_NE(Log().find("files already open"), std::string::npos);
    // The limit is tested before the disk is touched, so a refused open leaves no empty file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(GameDir().file("one_more.txt")));
    Close(handles[3]);
    EXPECT_FLOAT_EQ(Open("one_more.txt", 2), handles[3]);  // the freed handle is reused

    PF_CloseAllFiles();
    // These handles lie below the range, just above it and far beyond it; the last was valid until
    // all files were closed.
    for (float bad : {-1.0f, 0.0f, float(PF_MAX_OPEN_FILES + 1), 1e9f, handles[0]}) {
        ExpectRunError([&] { ReadLine(bad); }, "bad file handle");
        ExpectRunError([&] { Write(bad, "x"); }, "bad file handle");
        ExpectRunError([&] { Close(bad); }, "bad file handle");
    }

    // A file that cannot be created ends the game, not the process.
    ExpectRunError([] { Open("no_such_folder/x.txt", 2); }, "Error opening");
}

TEST_F(ExtFiles, SectionLookupFindsTheWordAfterTheKeyInsideTheSection)
{
    // Keys and words are separated by tabs, runs of blanks and both line endings, and the last two
    // sections have no [EndSection].
    Test_WriteFile(GameDir().file("scripts/items.txt"),
                   "[Armor] green 100 [EndSection]\n"
                   "[Weapons]\n\taxe 10\r\n shotgun   25 [EndSection]\n"
                   "[Last] key " + std::string(300, 'v') + "\n[Open] dangling");
    struct Case {
        const char* file;
        const char* section;
        const char* key;
        std::string out;
    };
    // One answer, "error", covers a missing key, section, word or file and a refused name. The
    // 300-letter word is cut to 127.
    const std::vector<Case> cases = {
        {"scripts/items.txt", "[weapons]", "SHOTGUN", "25"},  // case ignored
        {"scripts/items.txt", "[Weapons]", "axe", "10"},
        {"scripts/items.txt", "[Armor]", "green", "100"},
        {"scripts/items.txt", "[Weapons]", "green", "error"},  // ends at [EndSection]
        {"scripts/items.txt", "[Weapons]", "nothing", "error"},
        {"scripts/items.txt", "[Missing]", "axe", "error"},
        {"scripts/items.txt", "[Open]", "dangling", "error"},  // no word after the key
        {"scripts/items.txt", "[Last]", "key", std::string(127, 'v')},
        {"scripts/none.txt", "[Weapons]", "axe", "error"},
        {"../items.txt", "[Weapons]", "axe", "error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lookup(c.file, c.section, c.key), c.out) << c.section << " " << c.key;
}

TEST_F(ExtFiles, TheLoadedTextIsSearchedThroughTheWholeBuffer)
{
    Test_WriteFile(GameDir().file("long.txt"), "hello world");
    Test_WriteFile(GameDir().file("short.txt"), "xy");
    S(0, "long.txt");
    pr_argument_count = 1;
    PF_LoadTextFile();
    EXPECT_NE(Log().find("11 : hello world\n"), std::string::npos);

    auto search = [this](const char* text) {
        S(0, text);
        pr_argument_count = 1;
        PF_SearchTextFile();
        const int32_t result = pr_globals[PROGS_OFS_RETURN].i;
        return result == 0 ? std::string("<0>") : std::string(PR_GetString(result));
    };
    // The result runs from the match to the end of the text. "wor" is 3 letters long and starts at
    // offset 6 of "hello world", the two numbers the log shows.
    EXPECT_EQ(search("wor"), "world");
    EXPECT_NE(Log().find("wor, 3 \n"), std::string::npos);
    EXPECT_NE(Log().find("Lo he encontrado?.. 6 - "), std::string::npos);
    EXPECT_EQ(search("absent"), "<0>");

    // A shorter file leaves the end of the longer one behind it, and searches still reach it.
    S(0, "short.txt");
    PF_LoadTextFile();
    EXPECT_NE(Log().find("2 : xy\n"), std::string::npos);
    EXPECT_EQ(search("xy"), "xy");
    // "xy" and its terminator cover only the first three characters of the old text, so "world" at
    // offset 6 is untouched.
    EXPECT_EQ(search("world"), "world");

    // A missing file gives 0 and keeps the buffer.
    pr_globals[PROGS_OFS_RETURN].f = 5;
    S(0, "gone.txt");
    PF_LoadTextFile();
    EXPECT_FLOAT_EQ(pr_globals[PROGS_OFS_RETURN].f, 0);
    EXPECT_EQ(search("world"), "world");
}

}  // namespace
