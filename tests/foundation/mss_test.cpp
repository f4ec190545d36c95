// MSS debug allocator: fill patterns and guard bytes, guard violations and bad releases as
// logged warnings, false failures, options from the global and local files with their
// sources in the log header, the configuration syntax, the log lines' format and wrapping,
// and the exit report.
#include "foundation/mss.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Uses the same %p form as the expected log texts. Tests that release a block make this text
// beforehand, while the pointer is still valid.
std::string Ptr(const void* p)
{
    char text[64];
    snprintf(text, sizeof text, "%p", p);
    return text;
}

// Empty lines in the middle are kept, so neighbouring entries stay distinguishable. A final
// newline adds no extra empty line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Joins wrapped lines back together: a continuation line is the only kind that starts with a
// blank, and the blank where a line was broken stays at the end of the line before.
std::string Unwrapped(const std::string& log)
{
    std::string out;
    for (const std::string& line : Lines(log)) {
        // The newline already appended for the previous line is taken back before the continuation
        // is joined. "LOG: a " followed by "     b" becomes "LOG: a b", and a word broken hard in
        // its middle comes back without a gap.
        if (!line.empty() && line[0] == ' ' && !out.empty() && out.back() == '\n') {
            out.pop_back();
            out += line.substr(line.find_first_not_of(' '));
        } else {
            out += line;
        }
        out += '\n';
    }
    return out;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Each test gets its own folder with a global file (named by MSS_CFG) that points the log and
// the local file into the folder; the local file holds the test's options.
class Mss : public ::testing::Test {
protected:
    // Can be called repeatedly in one test, as the table loops do. MSS reads the configuration at
    // the first allocation after a restart, so tests may still change the files or the environment
    // between this call and that allocation.
    void Configure(const std::string& local_options, const std::string& global_extra = "")
    {
        // Ends the previous run first, so its log is closed before the files are replaced.
        mss_restart();
        // Full paths keep the log and the local file out of the current folder. global_extra adds
        // options that the local file may override.
        Test_WriteFile(dir_.file("global.cfg"), "LogFileName = " + dir_.file("mss.log") +
                                                    "\nLocalCFGFile = " + dir_.file("mss.cfg") +
                                                    "\n" + global_extra);
        Test_WriteFile(dir_.file("mss.cfg"), local_options);
        setenv("MSS_CFG", dir_.file("global.cfg").c_str(), 1);
    }

    // Ends the run (exit report, log closed) and returns the log.
    std::string FinishedLog()
    {
        // The exit report is written just when the run ends, so the log is incomplete before this.
        // Blocks still allocated at this point appear in that report.
        mss_restart();
        return Test_ReadFile(dir_.file("mss.log"));
    }

    void TearDown() override
    {
        // Closes the log while dir_ still exists, as members are destroyed after TearDown. The
        // variable is removed so that later tests do not pick up this folder.
        mss_restart();
        unsetenv("MSS_CFG");
    }

    // The framework builds a new fixture for each test, so no log or option carries over from one
    // test to another.
    TempDir dir_;
};

void* Malloc(size_t size, unsigned long line = 10)
{
    return mss_allocate(size, MSS_METHOD_MALLOC, "gfx", MSS_UNKNOWN_FUNCTION, line);
}

// A default line different from that of Malloc lets a text tell the release from the allocation.
void Free(void* block, unsigned long line = 20)
{
    mss_deallocate(block, MSS_METHOD_FREE, "gfx", MSS_UNKNOWN_FUNCTION, line);
}

TEST_F(Mss, NewBlocksAreFilledAndGuarded)
{
    // The first row pins the defaults: 32 guard bytes on each side and a fill of 0x98. In the last
    // row the guard size is 0, so the guard loop does not run and its guard value is unused.
    struct Case {
        const char* options;
        int guard_size;
        uint8_t guard;
        uint8_t fill;
    } cases[] = {
        {"", 32, 0xA8, 0x98},
        {"WatchSize = 64\nWatchValue = 0x11\nFillMemOnAllocValue = 7\n", 64, 0x11, 7},
        {"WatchSize = 0\n", 0, 0, 0x98},
    };
    for (const Case& c : cases) {
        Configure(c.options);
        uint8_t* p = (uint8_t*)Malloc(100);
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(p[i], c.fill) << c.options;
        // The guards touch the block: for 100 bytes and 32 guard bytes the prefix is p[-32] to
        // p[-1] and the suffix p[100] to p[131].
        for (int i = 1; i <= c.guard_size; ++i) {
            ASSERT_EQ(p[-i], c.guard) << c.options;
            ASSERT_EQ(p[99 + i], c.guard) << c.options;
        }
        Free(p);
        // Reading the guards and releasing with the matching method must leave no warning in the
        // log.
        EXPECT_FALSE(Contains(FinishedLog(), "WARNING")) << c.options;
    }
}

TEST_F(Mss, CallocZeroesEvenWithFillingOn)
{
    Configure("");
    // The default options fill new blocks with 0x98, so zeroes here show that the zeroing of
    // calloc wins over the fill.
    uint8_t* p = (uint8_t*)mss_allocate(50, MSS_METHOD_CALLOC, "x", "f", 1);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(p[i], 0);
    // The release uses the partner of calloc; another family would count as a mismatch.
    mss_deallocate(p, MSS_METHOD_CFREE, "x", "f", 2);
}

TEST_F(Mss, GuardViolationIsReportedOnRelease)
{
    // The offsets are the first and last byte of each 32-byte guard, so a check that stops one
    // byte short would fail a row.
    struct Case {
        int offset;  // of the stray write, from the block's start
        const char* which;
    } cases[] = {{100, "SUFFIX"}, {131, "SUFFIX"}, {-1, "PREFIX"}, {-32, "PREFIX"}};
    for (const Case& c : cases) {
        // Without wrapping a warning stays on one line and can be searched for as a whole.
        Configure("WordWrap = No\n");
        uint8_t* p = (uint8_t*)Malloc(100, 12);
        // Zero differs from the guard byte 0xA8, so the write counts as damage.
        p[c.offset] = 0;
        const std::string address = Ptr(p);
        Free(p);
        // A guard violation is a warning, and allocation has to keep working after it.
        void* after = Malloc(10);  // the process goes on
        EXPECT_NE(after, nullptr);
        const std::string log = FinishedLog();
        EXPECT_TRUE(Contains(log, "WARNING: Access out of range; " + std::string(c.which) +
                                      " of block at " + address +
                                      " (no label) sized 100 bytes, allocated by (unknown "
                                      "function) (line 12 of gfx), has been corrupted.\n"))
            << log;
        // Just the damaged side may be named, or the warning would point to the wrong end of the
        // block.
        const char* other = std::string(c.which) == "SUFFIX" ? "PREFIX" : "SUFFIX";
        EXPECT_FALSE(Contains(log, std::string(other) + " of block"));
    }
}

TEST_F(Mss, CheckingEveryBlockFindsDamageInOthers)
{
    // This one option turns on the check for allocations and for deallocations, as both messages
    // below require.
    Configure("WordWrap = No\nCheckAllOnAlloc = Yes\n");
    // This block is not released, so the damage must be found by a check of all blocks and not by
    // a release of its own.
    uint8_t* damaged = (uint8_t*)Malloc(40, 5);
    // Index 40 is the first suffix byte of a 40-byte block.
    damaged[40] = 1;
    void* next = Malloc(8);
    Free(next);
    const std::string log = FinishedLog();
    EXPECT_TRUE(Contains(log, "MSG: Check all blocks being performed upon allocation.\n"));
    EXPECT_TRUE(Contains(log, "MSG: Check all blocks being performed upon deallocation.\n"));
    // The check at the first allocation runs before the stray write and so finds nothing wrong.
    EXPECT_TRUE(Contains(log, "LOG: All blocks appear to be correct.\n"));  // the first call
    EXPECT_TRUE(Contains(log, "SUFFIX of block at " + Ptr(damaged)));
}

TEST_F(Mss, BadReleasesAreWarnings)
{
    // The rows cover three mistakes: releasing a block twice, releasing null, and releasing with a
    // method that does not fit the allocation.
    struct Case {
        const char* options;
        MssMethod allocate_by;  // 0: nothing allocated
        // With 2 the first release is correct and the second is the mistake; with 1 the method
        // itself is wrong.
        int releases;            // how often the block is released
        MssMethod release_by;
        // Decides whether a block is allocated at all. When true, a null pointer is released once,
        // and releases is 0 so that nothing follows.
        bool null_block;
        // Part of the expected text. With WarnOnAllNULLDeallocs off, null loses its own message
        // and is reported like an unknown address, printed as (nil).
        const char* warning;
    } cases[] = {
        {"", MSS_METHOD_MALLOC, 2, MSS_METHOD_FREE, false, "wasn't allocated"},
        {"", MSS_METHOD_MALLOC, 0, MSS_METHOD_FREE, true,
         "(unknown function) (line 20 of gfx) tried to deallocate NULL pointer using `free'.\n"},
        {"WarnOnAllNULLDeallocs = No\n", MSS_METHOD_MALLOC, 0, MSS_METHOD_DELETE, true,
         "tried to deallocate a block at (nil) using `delete' that wasn't allocated.\n"},
        {"", MSS_METHOD_MALLOC, 0, MSS_METHOD_DELETE, true, "deallocate NULL pointer using `delete'"},
        {"", MSS_METHOD_NEW, 1, MSS_METHOD_FREE, false,
         "using `free', previously allocated by `new' in (unknown function) (line 10 of gfx). "
         "(Should be deallocated using `delete').\n"},
        {"", MSS_METHOD_MALLOC, 1, MSS_METHOD_DELETE_ARRAY, false,
         ", using `delete[]' previously allocated by `malloc' in (unknown function) (line 10 of "
         "gfx). (Should be deallocated using `free', `xfree' or `cfree').\n"},
        {"", MSS_METHOD_NEW_ARRAY, 1, MSS_METHOD_DELETE, false,
         "(Should be deallocated using `delete[]').\n"},
    };
    for (const Case& c : cases) {
        Configure(std::string("WordWrap = No\n") + c.options);
        void* p = c.null_block ? nullptr
                               : mss_allocate(64, c.allocate_by, "gfx", MSS_UNKNOWN_FUNCTION, 10);
        if (c.null_block)
            mss_deallocate(nullptr, c.release_by, "gfx", MSS_UNKNOWN_FUNCTION, 20);
        for (int i = 0; i < c.releases; ++i)
            mss_deallocate(p, c.release_by, "gfx", MSS_UNKNOWN_FUNCTION, 20);
        const std::string log = FinishedLog();
        // The whole log is printed on failure, since a missing text alone would not show what was
        // logged instead.
        EXPECT_TRUE(Contains(log, c.warning)) << c.warning << "\n" << log;
    }
}

TEST_F(Mss, AMatchingReleaseAndAnAllocationEachLogOneLine)
{
    // ExtraNewline is off because the empty line after each entry would separate the two lines
    // compared here.
    Configure("WordWrap = No\nExtraNewline = No\n");
    void* p = mss_allocate(100, MSS_METHOD_MALLOC, "sys_win", MSS_UNKNOWN_FUNCTION, 7);
    const std::string address = Ptr(p);
    mss_deallocate(p, MSS_METHOD_FREE, "sys_win", MSS_UNKNOWN_FUNCTION, 9);
    const std::vector<std::string> lines = Lines(FinishedLog());
    const std::string allocated = "LOG: (unknown function) (line 7 of sys_win) allocated 100 "
                                  "bytes at " + address + " using `malloc'.";
    const std::string released = "LOG: (unknown function) (line 9 of sys_win) deallocated a "
                                 "block sized 100 bytes at " + address + " (no label) using "
                                 "`free' previously allocated by `malloc' in (unknown function) "
                                 "(line 7 of sys_win).";
    // Whole lines are compared, so any extra text in an entry fails the test.
    auto at = std::find(lines.begin(), lines.end(), allocated);
    // Both positions are checked before they are dereferenced; the iterator at the end of the
    // vector must not be read.
    ASSERT_NE(at, lines.end());
    ASSERT_NE(at + 1, lines.end());
    EXPECT_EQ(*(at + 1), released);
}

TEST_F(Mss, WrappedLinesBreakAtTheLastBlankBeforeColumn77)
{
    Configure("");
    // Longer than a whole line, so both kinds of break occur in one entry: at the blank before the
    // path and in the middle of the path.
    const std::string long_path(100, 'p');  // no blank: broken hard at the column
    void* p = mss_allocate(100, MSS_METHOD_MALLOC, long_path.c_str(), MSS_UNKNOWN_FUNCTION, 7);
    Free(p);
    const std::string log = FinishedLog();
    // The header's option lines and the 78-character rules are not entries and not wrapped.
    for (const std::string& line : Lines(log.substr(log.find("Logging started at "))))
        if (line.find_first_not_of('-') != std::string::npos) {
            // The check skips empty lines and lines made of dashes alone; the rules would
            // otherwise fail it with their 78 characters.
            EXPECT_LE(line.size(), 77u) << line;
        }
    // Joining the lines again must restore the entry exactly, so wrapping may neither lose nor add
    // a character.
    const std::string unwrapped = Unwrapped(log);
    EXPECT_TRUE(Contains(unwrapped, "LOG: (unknown function) (line 7 of " + long_path +
                                        ") allocated 100 bytes at " + Ptr(p) + " using `malloc'.\n"
                                        "\n"))  // ExtraNewline: an empty line after each entry
        << log;
    // The first line of that entry ends with the blank it was broken at; the next is indented
    // by the prefix's width.
    const std::vector<std::string> lines = Lines(log);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind("LOG: (unknown function) (line 7", 0) == 0) {
            EXPECT_EQ(lines[i], "LOG: (unknown function) (line 7 of ");
            // The indent of 5 and 72 characters of path fill the line to column 77.
            EXPECT_EQ(lines[i + 1], "     " + long_path.substr(0, 72));
            // The remaining 100 - 72 = 28 characters follow after the same indent, then the
            // closing bracket and a blank: 5 + 28 + 2 characters in all.
            EXPECT_EQ(lines[i + 2].substr(0, 5 + 28 + 2), "     " + long_path.substr(72) + ") ");
        }
    }
}

TEST_F(Mss, ZeroLengthAndFalseFailures)
{
    // A failure percentage of 100 takes chance out of the test: malloc and strdup must fail, while
    // new is exempt and still succeeds.
    struct Case {
        const char* options;
        MssMethod method;
        // SIZE_MAX - 8 is chosen for the guards: two of 32 bytes would wrap a 64-bit sum around to
        // 55. The request must be refused, as a block of the wrapped size would be far too small.
        size_t size;
        // With ZeroLenAllocReturnNULL off an empty block is returned, yet the warning about its
        // length is still logged.
        bool succeeds;
        // Null means that the log must hold no warning at all.
        const char* warning;
    } cases[] = {
        {"", MSS_METHOD_MALLOC, 0, false, "tried to allocate a 0-length block.\n"},
        {"ZeroLenAllocReturnNULL = No\n", MSS_METHOD_MALLOC, 0, true, "0-length block"},
        {"FalseAllocFails = 100\n", MSS_METHOD_MALLOC, 10, false,
         "Call to `malloc' failed, due to FalseAllocFailPercentage.\n"},
        {"FalseAllocFails = 100\n", MSS_METHOD_STRDUP, 10, false, "Call to `strdup' failed"},
        {"FalseAllocFails = 100\n", MSS_METHOD_NEW, 10, true, nullptr},
        {"", MSS_METHOD_MALLOC, SIZE_MAX - 8, false,
         "Out of memory in call to malloc in (unknown function) (line 3 of gfx).\n"},
    };
    for (const Case& c : cases) {
        Configure(std::string("WordWrap = No\n") + c.options);
        void* p = mss_allocate(c.size, c.method, "gfx", MSS_UNKNOWN_FUNCTION, 3);
        EXPECT_EQ(p != nullptr, c.succeeds) << c.options;
        // The release must fit the method. Releasing the block from new with free would log a
        // mismatch and fail the row that allows no warning.
        if (p)
            mss_deallocate(p, c.method == MSS_METHOD_NEW ? MSS_METHOD_DELETE : MSS_METHOD_FREE,
                           "gfx", MSS_UNKNOWN_FUNCTION, 4);
        const std::string log = FinishedLog();
        if (c.warning) {
            EXPECT_TRUE(Contains(log, c.warning)) << c.options << log;
        } else {
            EXPECT_FALSE(Contains(log, "WARNING: ")) << log;
        }
    }
}

TEST_F(Mss, HeaderListsOptionsWithWhereTheirValuesCameFrom)
{
    // The local file tests several rules at once. WatchSize occurs twice and the first value, 64,
    // wins; showlogs matches regardless of case and overrides the global Yes. "-" and "-3x" are no
    // numbers, so those options keep their defaults, whereas "-0" is a number and counts as 0 from
    // the local file.
    Configure("WatchSize = 64\nshowlogs = no\nBogus = 1\nWatchValue = -\nFillMemOnAllocValue=-3x\n"
              "FalseAllocFails = -0\nWatchSize = 8\n",
              "ShowLogs = Yes\nExtraNewline = No\nSpecialLogFileName = \"a \\\"b\\\"\"\n");
    void* p = Malloc(10);
    Free(p);
    const std::string log = FinishedLog();
    // Options and configuration errors stand before this marker, so a text found later in the log
    // cannot satisfy the checks.
    const std::string header = log.substr(0, log.find("Logging started at "));
    // Each expected row starts at a newline and includes the padding, so the column layout is
    // tested along with the value and its source.
    for (const char* line : {
             "MSS -- Memory Supervision System version 1.2\nMSS Normal Logfile.\n\n",
             "\nOption List:\n\n",
             "\nWatchSize                           64             (local file)\n",
             "\nShowLogs                            No             (local file)\n",
             "\nExtraNewline                        No             (global file)\n",
             "\nWatchValue                          0xA8           (default)\n",
             "\nFillMemOnAllocValue                 0x98           (default)\n",
             "\nFalseAllocFails                     0              (local file)\n",
             "\nLogFileName                         ",
             "\nSpecialLogFileName                  a \"b\"          (global file)\n",
             "\nWARNING: Error in LOCAL configurationfile; Unknown option `Bogus'\n",
         })
        EXPECT_TRUE(Contains(header, line)) << line << "\n" << header;
    // This note is longer than a line and wrapped in the log, so it is compared in its joined
    // form.
    EXPECT_TRUE(Contains(Unwrapped(header),
                         "NOTE: Using global configuration file pointed to by environment "
                         "variable `MSS_CFG', and local configuration file in current directory "
                         "to override hard-coded default values.\n"));
    // ShowLogs off: no per-call lines.
    EXPECT_FALSE(Contains(log, "LOG: "));
    EXPECT_TRUE(Contains(log, "\nLogging started at "));
    // The time varies, so just its length is checked: 24 characters, as in "Thu Jan  1 00:00:00
    // 1970".
    EXPECT_EQ(std::string(Lines(log.substr(log.find("Logging started at "))).at(0)).size(),
              strlen("Logging started at ") + 24);
}

TEST_F(Mss, HeaderSaysWhichConfigurationFilesWereFound)
{
    // The three states of MSS_CFG: naming an existing file, naming a missing one, and not set.
    enum Global { GLOBAL_FILE, GLOBAL_MISSING, GLOBAL_UNSET };
    struct Case {
        Global global;
        bool local;
        // Both texts must be present. "Option List" is the heading of the option table and fills
        // the second place where one message is enough.
        const char* texts[2];
    } cases[] = {
        {GLOBAL_UNSET, false,
         {"WARNING: Environment variable `MSS_CFG' not set. Unable to use global configuration "
          "file.\n",
          "WARNING: No local configuration file found either, using hard-coded default values "
          "only.\n"}},
        {GLOBAL_MISSING, true,
         {"WARNING: Environment variable `MSS_CFG' does not point to an existing file. No global "
          "configuration file could be loaded.\n",
          "Option List"}},
        {GLOBAL_FILE, false,
         {"WARNING: No local configuration file found, using options from global configuration "
          "file to override hard-coded values.\n",
          "Option List"}},
    };
    for (const Case& c : cases) {
        // Writes both files; the row then takes away what it wants to be missing.
        Configure("");
        if (!c.local)
            unlink(dir_.file("mss.cfg").c_str());
        // Without the global file the local one and the log have their default names in the
        // current folder: the child runs in the test's folder.
        const std::string log_path = c.global == GLOBAL_FILE ? dir_.file("mss.log") : "mss.log";
        // The block runs in a child process, so its folder and environment do not leak into other
        // tests. The configuration is read at its first allocation, after these changes, and
        // mss_restart completes the log before it is read. Exit code 3 means that the folder could
        // not be entered, 2 that a text is missing and 0 that both were found.
        EXPECT_EXIT(
            {
                if (chdir(dir_.path().c_str()) != 0)
                    exit(3);
                if (c.global == GLOBAL_MISSING)
                    setenv("MSS_CFG", dir_.file("missing.cfg").c_str(), 1);
                if (c.global == GLOBAL_UNSET)
                    unsetenv("MSS_CFG");
                Free(Malloc(1));
                mss_restart();
                const std::string log = Unwrapped(Test_ReadFile(log_path));
                exit(Contains(log, c.texts[0]) && Contains(log, c.texts[1]) ? 0 : 2);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(Mss, UnusableGuardSizeIsRefusedWithANote)
{
    // One value below the range and one above it; both are well-formed numbers, so it is the range
    // check that refuses them.
    for (const char* value : {"-1", "100000000"}) {
        Configure(std::string("WordWrap = No\nWatchSize = ") + value + "\n");
        uint8_t* p = (uint8_t*)Malloc(10);
        // The refused value must leave the default guard of 32 bytes in place, not a missing or
        // shortened one.
        for (int i = 1; i <= 32; ++i)
            ASSERT_EQ(p[-i], 0xA8);
        Free(p);
        const std::string log = FinishedLog();
        // The source has to read default although the local file names the option, because its
        // value was not used.
        EXPECT_TRUE(Contains(log, "\nWatchSize                           32             (default)\n"));
        // The warning quotes the value as it stands in the file, so the user can find the entry.
        EXPECT_TRUE(Contains(log, std::string("WARNING: Error in LOCAL configurationfile; Value `") +
                                      value + "' of option `WatchSize' is out of range\n"))
            << log;
    }
}

TEST_F(Mss, ConfigurationSyntax)
{
    // Comments may be indented, a line without an equals sign is ignored, and trailing blanks and
    // the carriage return are cut. Quotes keep inner blanks and end the value, so " ignored after"
    // is dropped. Inside them \N becomes a newline in spite of its case, while the unknown \q
    // keeps its backslash. The key of 300 characters must not disturb the line after it.
    Test_WriteFile(dir_.file("syntax.cfg"),
                   "# a comment\n"
                   "   # an indented comment\n"
                   "\n"
                   "NoEquals value\n"
                   "Plain = some text   \r\n"
                   "Quoted = \"two  words\" ignored after\n"
                   "Escapes=\"a\\\\b\\Nc\\td\\\"e\\qf\"\n"
                   "  Spaced   =   x\n"
                   "Hex = 0x1F\nOctal = 010\nDecimal = 42\nYes = YES\nOff = false\nJunk = 12abc\n"
                   "Empty =\n" +
                       std::string(300, 'L') + " = long\n"
                   "After = kept\n");
    MssConfig* config = mss_cfg_load(dir_.file("syntax.cfg").c_str());
    ASSERT_NE(config, nullptr);
    // A null value means that the key must not be found.
    struct TextCase {
        const char* key;
        const char* value;
    } texts[] = {
        {"plain", "some text"}, {"QUOTED", "two  words"}, {"Escapes", "a\\b\nc\td\"e\\qf"},
        {"Spaced", "x"},        {"NoEquals", nullptr},    {"#", nullptr},
        {"Empty", ""},          {"After", "kept"},
    };
    for (const TextCase& t : texts) {
        // A null default separates a missing key from "Empty", which exists with an empty text.
        // Keys are found in any case: "plain" finds Plain.
        const char* got = mss_cfg_lookup_text(config, t.key, nullptr);
        if (t.value)
            EXPECT_STREQ(got, t.value) << t.key;
        else
            EXPECT_EQ(got, nullptr) << t.key;
    }
    // The base follows the C prefix: 0x1F is 31 and 010 is 8. Yes and false count as 1 and 0.
    struct NumberCase {
        const char* key;
        long value;
    } numbers[] = {{"Hex", 31},  {"Octal", 8},  {"Decimal", 42}, {"Yes", 1},
                   {"Off", 0},   {"Junk", -7},  {"Plain", -7},   {"Missing", -7}};
    // No valid row yields -7, so getting it proves that the default was used. "12abc" is refused
    // as a whole and does not pass as 12.
    for (const NumberCase& n : numbers)
        EXPECT_EQ(mss_cfg_lookup_number(config, n.key, -7), n.value) << n.key;
    mss_cfg_rewrite(config);
    // A missing file gives null and not an empty configuration, so a caller can tell the two
    // apart.
    EXPECT_EQ(mss_cfg_load(dir_.file("nothing.cfg").c_str()), nullptr);
}

TEST_F(Mss, ExitReportCountsEveryCall)
{
    Configure("");
    // The peak is reached with both blocks in use, 100 + 300 = 400 bytes. The later 7 bytes come
    // on top of 100 and do not raise it.
    void* a = Malloc(100);
    void* b = Malloc(300);
    Free(b);
    // Gives free its 2 calls with 1 success in the table.
    Free(b);  // counted, not successful
    // A null release counts as a call of xfree but not as a success, hence 1 and 0.
    mss_deallocate(nullptr, MSS_METHOD_XFREE, "gfx", "f", 1);
    void* c = mss_allocate(7, MSS_METHOD_NEW_ARRAY, "gfx", "f", 1);
    mss_deallocate(c, MSS_METHOD_DELETE_ARRAY, "gfx", "f", 1);
    const std::string log = FinishedLog();
    // Everything from this line to the end of the log is compared, so nothing may follow the
    // closing rule. The block a is still allocated and makes up the 1 block and 100 bytes.
    const std::string report = log.substr(log.find("MSG: Listing info about allocated blocks"));
    EXPECT_EQ(report,
              "MSG: Listing info about allocated blocks at end(?) of program:\n"
              "INFO: 1 blocks currently allocated.\n"
              "INFO: 100 bytes of memory currently used.\n"
              "INFO: 400 bytes maximum memory used.\n"
              "\n"
              "Method       Times Called    Successful Calls\n"
              "---------------------------------------------\n"
              "new                 0                0 \n"
              "new[]               1                1 \n"
              "delete              0                0 \n"
              "delete[]            1                1 \n"
              "malloc              2                2 \n"
              "xmalloc             0                0 \n"
              "realloc             0                0 \n"
              "xrealloc            0                0 \n"
              "strdup              0                0 \n"
              "calloc              0                0 \n"
              "free                2                1 \n"
              "cfree               0                0 \n"
              "xfree               1                0 \n"
              "------------------------------------------------------------------------------\n");
    (void)a;
}

TEST_F(Mss, ExitOnWarningEndsTheProcessAfterTheWarning)
{
    Configure("ExitOnWarning = Yes\nWordWrap = No\n");
    // Runs in a child process because the warning ends it. The first release is correct; the
    // second triggers the warning and the exit with code 255.
    EXPECT_EXIT(
        {
            void* p = Malloc(16);
            Free(p);
            Free(p);
        },
        ::testing::ExitedWithCode(255), "");
    // Read directly, without FinishedLog: the child ended its own run on exit, and the parent has
    // allocated nothing through MSS since Configure.
    const std::string log = Test_ReadFile(dir_.file("mss.log"));
    EXPECT_TRUE(Contains(log, "wasn't allocated.\n"));
    EXPECT_TRUE(Contains(log, "---------------------------------------------------\n"
                              "MSS IS ABORTING EXECUTION DUE TO THE WARNING ABOVE.\n"
                              "---------------------------------------------------\n"));
    // The exit report is written even when a warning ends the process. The block was properly
    // released before the mistake, so none remains.
    EXPECT_TRUE(Contains(log, "INFO: NO blocks currently allocated.\n"));
}

TEST_F(Mss, LoggingToBothStandardStreamsIsRefused)
{
    Configure("LogToSTDOUT = Yes\nLogToSTDERR = Yes\n");
    // The conflict is found at the first allocation, when the options are read. The message is
    // matched on standard error, as the process ends before the block is returned.
    EXPECT_EXIT(Malloc(1), ::testing::ExitedWithCode(1),
                "MSS: Both logging to stdout and stderr was specified.");
}

TEST_F(Mss, SpecialLogRecordsVersionOptionsAndGuards)
{
    // The special log is a second file beside the normal one, so it gets its own path in the
    // test's folder.
    Configure("GenerateSpecialLog = Yes\nSpecialLogFileName = " + dir_.file("slog.mss") + "\n");
    uint8_t* p = (uint8_t*)Malloc(8);
    // Index 8 is the first suffix byte of the 8-byte block.
    p[8] = 0;
    Free(p);
    // Ends the run so that the special log is complete before it is read.
    mss_restart();
    const std::string special = Test_ReadFile(dir_.file("slog.mss"));
    // Searching backwards from position 0 can match just at the start, so these two records must
    // open the file, in this order.
    EXPECT_EQ(special.rfind("VERSION: MSS=\"1.2\"\nINIT: ENVVAR=\"" + dir_.file("global.cfg") +
                                "\" GLOBAL=\"True\" LOCAL=\"True\" LOCALCFGFILE=\"" +
                                dir_.file("mss.cfg") + "\"\n",
                            0),
              0u)
        << special;
    // Unchanged options are recorded too, with Default as their source; an option set in the local
    // file is marked Local.
    EXPECT_TRUE(Contains(special, "OPTION: NAME=\"WatchSize\" VALUE=\"32\" FROM=\"Default\"\n"));
    EXPECT_TRUE(Contains(special, "OPTION: NAME=\"GenerateSpecialLog\" VALUE=\"Yes\" FROM=\"Local\"\n"));
    // The two guards are judged separately: damage behind the block leaves the prefix reported as
    // Ok.
    EXPECT_TRUE(Contains(special, "PREFIX: \"Ok\" SUFFIX: \"Corrupt\" CONSTANT=\"NA\""));
}

}  // namespace
