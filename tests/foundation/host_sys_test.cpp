// The system layer: the clock on a chosen counter, the command-line capture, the dedicated
// console's line reader and the file handle table.
#include "foundation/common.h"
#include "foundation/sys.h"
#include "tests/core_fixture.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Time in these tests moves only when a test writes this counter. It is shared by the whole file,
// so each clock test sets it before SysWin_InitClock instead of relying on what the last one left.
uint64_t fake_counter = 0;
uint64_t ReadFakeCounter()
{
    return fake_counter;
}

constexpr uint64_t FAKE_FREQUENCY = 1000000;  // fits unshifted: one tick is a microsecond

// Tests replace the clock and standard input: each gets the process's own back afterwards,
// and the system layer forgets what the last one typed or set.
class HostSys : public testing::Test {
protected:
    // Duplicate of the real standard input, taken before FeedConsole puts a pipe in its place.
    int saved_input = -1;
    void SetUp() override { saved_input = dup(0); }
    void TearDown() override
    {
        // Putting the saved descriptor back over 0 also closes the pipe end that stood there. The
        // duplicate is closed only after that, so no descriptor is left over from one test to the
        // next.
        dup2(saved_input, 0);
        close(saved_input);
        Core_Stop();
    }
};
using HostSysDeathTest = HostSys;

void StartFakeClock(uint64_t first_counter)
{
    // Static, so the pointers stay valid after this function returns. There is no -starttime among
    // the arguments, so the clock begins at 0.
    static const char* const no_arguments[] = {""};
    Args_Init(1, no_arguments);
    // The counter has to stand at its first value before the clock is initialised. A start at
    // 0xFFFFFF00 then reads as 0 seconds and not as time already gone by.
    fake_counter = first_counter;
    SysWin_SetClockSource(ReadFakeCounter, FAKE_FREQUENCY);
    SysWin_InitClock();
}

// from and to are raw counter values of one microsecond each, kept to 32 bits so that a case can
// step across the wrap.
struct ClockStep {
    const char* name;
    uint32_t from;
    uint32_t to;
    double seconds_added;
};

TEST_F(HostSys, ClockStepsForwardIgnoresSmallStepsBackAndCountsWrapsForward)
{
    // At a million ticks a second, 1000 to 251000 is 250000 ticks or 0.25 s. From 0xFFFFFF00 to
    // 0x100 is 0x200 ticks modulo 2^32, or 512 microseconds. The last case goes back by
    // 0x20000000, more than the limit, so it counts as 0xE0000000 ticks forward, about 3758 s.
    const ClockStep steps[] = {
        {"forward", 1000, 251000, 0.25},
        {"a small step back is no time", 500000, 499000, 0.0},
        {"a wrap of the 32-bit tick counts forwards", 0xFFFFFF00u, 0x00000100u, 512e-6},
        {"a jump back of more than 0x10000000 ticks is a forward step", 0x30000000u, 0x10000000u,
         (0x100000000ull - 0x20000000ull) * 1e-6},
    };
    for (const ClockStep& step : steps) {
        SCOPED_TRACE(step.name);
        // Each step gets a newly initialised clock, so the second reading holds this step alone
        // and no sum of the earlier ones.
        StartFakeClock(step.from);
        EXPECT_DOUBLE_EQ(SysWin_ClockSeconds(), 0.0);
        fake_counter = step.to;
        EXPECT_NEAR(SysWin_ClockSeconds(), step.seconds_added, 1e-9);
    }
}

TEST_F(HostSys, StartTimeSetsTheClock)
{
    static const char* const arguments[] = {"", "-starttime", "1234.5"};
    Args_Init(3, arguments);
    fake_counter = 0;
    SysWin_SetClockSource(ReadFakeCounter, FAKE_FREQUENCY);
    SysWin_InitClock();
    fake_counter = 500000;
    // 1234.5 from the command line plus 500000 ticks, which are 0.5 s.
    EXPECT_DOUBLE_EQ(SysWin_ClockSeconds(), 1235.0);
}

TEST_F(HostSys, ClockStuckOnOneValueJumpsOneSecondAfter100000Calls)
{
    // At 10^12 seconds a microsecond is below the double's resolution: the counter moves but
    // the clock value does not.
    static const char* const arguments[] = {"", "-starttime", "1000000000000"};
    // Near 10^12 neighbouring doubles lie about 0.00012 apart. Adding 0.000001 rounds back to the
    // same value, so every call sees a moving counter and an unchanged clock.
    Args_Init(3, arguments);
    fake_counter = 0;
    SysWin_SetClockSource(ReadFakeCounter, FAKE_FREQUENCY);
    SysWin_InitClock();
    double value = 0;
    for (int i = 0; i < 100000; i++) {
        fake_counter++;
        value = SysWin_ClockSeconds();
    }
    // The 100000 ticks would add up to 0.1 s if they were summed apart from the clock value. The
    // comparison is fine enough to notice that, so it proves they were lost.
    EXPECT_DOUBLE_EQ(value, 1e12);
    fake_counter++;
    EXPECT_DOUBLE_EQ(SysWin_ClockSeconds(), 1e12 + 1.0);
}

struct SplitCase {
    const char* name;
    std::vector<std::string> given;     // what the system passed, argument 0 left out
    std::vector<std::string> expected;  // what is kept, argument 0 left out
};

TEST_F(HostSys, CommandLineKeepsRunsOfPrintableBytes)
{
    std::vector<std::string> sixty;
    for (int i = 0; i < 60; i++)
        sixty.push_back("-a" + std::to_string(i));
    // The empty program name takes one of the 50 places, so -a0 to -a48 are kept and -a49 to -a59
    // are dropped.
    const std::vector<std::string> first_49(sixty.begin(), sixty.begin() + 49);
    // The literal "ab\xC3\xA9" "cd" is in two pieces because a hex escape takes in every hex digit
    // that follows, and c and d are hex digits. Its two high bytes side by side separate once and
    // leave no empty argument between them.
    const SplitCase cases[] = {
        {"plain switches", {"-dedicated", "+map", "start"}, {"-dedicated", "+map", "start"}},
        {"blanks and tabs inside an argument separate", {"+map  start\tnow"}, {"+map", "start", "now"}},
        {"bytes of 128 and above separate", {"ab\xC3\xA9" "cd"}, {"ab", "cd"}},
        {"empty and blank arguments vanish", {"", "   ", "-game"}, {"-game"}},
        {"at most 50 arguments with the empty program name", sixty, first_49},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // argv needs writable characters, while the case is const. The copy must not change once
        // its data() pointers have been taken.
        std::vector<std::string> owned = c.given;
        std::vector<char*> argv = {const_cast<char*>("/path/kelvo")};
        for (std::string& s : owned)
            argv.push_back(s.data());
        char* out[MAX_NUM_ARGVS];
        std::vector<char> storage(4096);
        const int count = SysWin_SplitArguments(static_cast<int>(argv.size()), argv.data(), out, storage.data(),
                                                static_cast<int>(storage.size()));
        // The count includes argument 0, hence the one added here and the shift by one in the
        // comparison below.
        ASSERT_EQ(count, static_cast<int>(c.expected.size()) + 1);
        // The program path that was passed in is not kept: an empty string takes its place.
        EXPECT_STREQ(out[0], "");
        for (size_t i = 0; i < c.expected.size(); i++)
            EXPECT_EQ(out[i + 1], c.expected[i]);
    }
}

// Feeds text to the dedicated console reader through a pipe in place of standard input.
void FeedConsole(const std::string& text)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Nobody reads the pipe yet, so the text must fit the pipe's own buffer or this write would
    // block for good.
    ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // With the last write end closed, a reader that has used up the text meets the end of input
    // instead of waiting for more.
    close(fds[1]);
    dup2(fds[0], 0);
    close(fds[0]);
    sys_dedicated = 1;
}

TEST_F(HostSys, ConsoleReaderSplitsLinesAndDropsWhatItCannotShow)
{
    // Carriage return and line feed together end one line, the byte 0xE9 and the control byte 1
    // are dropped, and the backspace takes away the b before it, so "ab", backspace, "c" reads as
    // "ac".
    FeedConsole("status\r\nsay h\xE9llo\x01!\nab\bc\n\n");
    EXPECT_STREQ(SysWin_ReadConsoleLine(), "status");
    EXPECT_STREQ(SysWin_ReadConsoleLine(), "say hllo!");
    EXPECT_STREQ(SysWin_ReadConsoleLine(), "ac");
    EXPECT_EQ(SysWin_ReadConsoleLine(), nullptr) << "an empty line is no command";
}

TEST_F(HostSys, ConsoleLineLongerThanTheBufferKeepsItsLastCharacters)
{
    std::string line;
    // The alphabet repeats every 26 characters, which does not divide 256. The part expected below
    // therefore begins with W, not A, and cannot be mistaken for the start of the line.
    for (int i = 0; i < 300; i++)
        line += static_cast<char>('A' + i % 26);
    FeedConsole(line + "\n");
    // The write position wraps at 256: the last 44 characters overwrite the start, and the
    // line ends where the position stands.
    EXPECT_EQ(std::string(SysWin_ReadConsoleLine()), line.substr(256));
}

TEST_F(HostSysDeathTest, OpeningWithEveryHandleInUseIsFatalEvenForAMissingFile)
{
    TempDir dir;
    Test_WriteFile(dir.file("present"), "x");
    // The block runs in a child process, so the handles it uses up are not missing in later tests.
    // Slot 0 is never given out, so MAX_HANDLES - 1 opens fill the table. The last open must then
    // fail on the full table before the file's absence matters.
    EXPECT_EXIT(
        {
            int handle = 0;
            for (int i = 1; i < MAX_HANDLES; i++)
                SysWin_OpenForRead(dir.file("present").c_str(), &handle);
            SysWin_OpenForRead(dir.file("missing").c_str(), &handle);
        },
        testing::ExitedWithCode(1), "out of handles");
}

TEST_F(HostSys, MissingFileForReadingGivesMinusOneAndFreesNoSlot)
{
    TempDir dir;
    Test_WriteFile(dir.file("present"), "hello");
    int handle = 0;
    // A failed open sets the handle to -1 as well. That the next open gets slot 1 shows that the
    // failure used up no slot.
    EXPECT_EQ(SysWin_OpenForRead(dir.file("missing").c_str(), &handle), -1);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(SysWin_OpenForRead(dir.file("present").c_str(), &handle), 5);
    EXPECT_EQ(handle, 1) << "slot 0 is never handed out";
    // Zeroed and longer than the file, so the five bytes read are followed by a terminator for the
    // string comparison.
    char text[8] = {};
    EXPECT_EQ(SysWin_ReadHandle(handle, text, sizeof text), 5);
    EXPECT_STREQ(text, "hello");
    SysWin_ReleaseHandle(handle);
    EXPECT_EQ(SysWin_ProbeFile(dir.file("present").c_str()), 1);
    EXPECT_EQ(SysWin_ProbeFile(dir.file("missing").c_str()), -1);
}

}  // namespace
