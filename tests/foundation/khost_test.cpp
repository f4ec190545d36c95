// Host-program link: the four requests against a shared block and the dedicated console's
// screen, served directly and, playing the host program, by a running dedicated server.
#include "foundation/khost.h"

#include "foundation/console.h"
#include "platform/hostlink.h"
#include "tests/support.h"
#include "tools/kit/wad.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Must hold the tallest screen read here: 50 rows need 4 + 50 * 80 + 1 = 4005 bytes. Even 51 rows,
// 4085 bytes, would fit, so the refusal of row 50 in the last test comes from the screen's height
// and not from the block.
constexpr int BLOCK_SIZE = 4096;

// Writes the lowest byte first, at any offset, whatever the alignment. For example 50 becomes the
// bytes 50, 0, 0, 0. The value is made unsigned before the shift so that a negative number such as
// -5 gives its plain bit pattern.
void PutI32(uint8_t* block, int offset, int32_t value)
{
    for (int i = 0; i < 4; i++)
        block[offset + i] = uint8_t(uint32_t(value) >> (8 * i));
}

// Reverses PutI32. Each byte is widened to uint32_t first, because a byte of 0x80 or more shifted
// by 24 as an int would run into the sign bit.
int32_t GetI32(const uint8_t* block, int offset)
{
    return int32_t(uint32_t(block[offset]) | uint32_t(block[offset + 1]) << 8 |
                   uint32_t(block[offset + 2]) << 16 | uint32_t(block[offset + 3]) << 24);
}

// Reads until nothing is left, so a later check sees only text injected after this call.
std::string Injected()
{
    std::string text;
    char buffer[256];
    while (int got = KHost_PollInjected(buffer, sizeof buffer))
        text.append(buffer, size_t(got));
    return text;
}

TEST(KHostRequests, InjectedTextReachesTheConsoleReaderWithEnterForLineEnds)
{
    // The injected text travels through this pipe, so it is opened before the first request.
    ASSERT_TRUE(HostLink_OpenPipe());
    std::vector<uint8_t> block(64, 0xcc);
    PutI32(block.data(), 0, KHOST_INJECT_TEXT);
    // The 16 bytes are 15 characters and the terminating zero. The zero has to be copied, since
    // the rest of the block is filled with 0xcc and would not end the text.
    memcpy(&block[4], "echo hi\nstatus\n", 16);
    EXPECT_EQ(KHost_ServeRequest(block.data(), int64_t(block.size())), 1);
    // The first four bytes carry the request code in and the result out: 1 for done, 0 for
    // refused.
    EXPECT_EQ(GetI32(block.data(), 0), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(&block[4]), "echo hi\rstatus\r");
    EXPECT_EQ(Injected(), "echo hi\rstatus\r");

    // Text that does not end inside the block is refused and left as it was.
    std::vector<uint8_t> unterminated(12, 'x');
    PutI32(unterminated.data(), 0, KHOST_INJECT_TEXT);
    // Four bytes of code and eight of x fill the block without a zero byte, so the end of the text
    // cannot be found within the given size.
    EXPECT_EQ(KHost_ServeRequest(unterminated.data(), int64_t(unterminated.size())), 0);
    EXPECT_EQ(GetI32(unterminated.data(), 0), 0);
    EXPECT_EQ(std::string(unterminated.begin() + 4, unterminated.end()), std::string(8, 'x'));
    EXPECT_EQ(Injected(), "");
}

// first and last are row numbers counted from 0, and both are included.
struct ReadCase {
    const char* what;
    int block_size;
    int first, last;
    int result;
};

TEST(KHostRequests, ReadLinesIsCheckedAgainstTheScreenAndTheBlock)
{
    // The cases below rely on the default height being 25 rows, which makes row 24 the last one.
    Console_ScreenSetLines(CONSOLE_SCREEN_DEFAULT_LINES, 100);
    Console_ScreenWrite("top row\nsecond row\n");
    // Rows are 80 characters with no line ends, after four bytes of result and before a
    // terminating zero. The whole screen thus needs 4 + 2000 + 1 = 2005 bytes, and with 2004 there
    // is no place for the zero.
    const ReadCase cases[] = {
        {"rows 0..1", BLOCK_SIZE, 0, 1, 1},
        {"the last row", BLOCK_SIZE, 24, 24, 1},
        {"a row below the screen", BLOCK_SIZE, 24, 25, 0},
        {"a negative row", BLOCK_SIZE, -1, 1, 0},
        {"last before first", BLOCK_SIZE, 3, 2, 0},
        {"the whole screen in a block that just holds it", 4 + 25 * 80 + 1, 0, 24, 1},
        {"the whole screen in a block one byte short", 4 + 25 * 80, 0, 24, 0},
        {"a block without room for the two numbers", 8, 0, 0, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> block(size_t(c.block_size), 0xcc);
        PutI32(block.data(), 0, KHOST_READ_LINES);
        // The second row number ends at byte 12, so writing it into the 8-byte block would run
        // past the vector.
        if (c.block_size >= 12) {
            PutI32(block.data(), 4, c.first);
            PutI32(block.data(), 8, c.last);
        }
        EXPECT_EQ(KHost_ServeRequest(block.data(), c.block_size), c.result);
        EXPECT_EQ(GetI32(block.data(), 0), c.result);
        if (c.result) {
            // The length is exact only if a zero follows the last row: for rows 0 to 1 it is 160,
            // with the 0xcc filling right behind.
            size_t count = size_t(c.last - c.first + 1) * 80;
            EXPECT_EQ(strlen(reinterpret_cast<char*>(&block[4])), count);
        }
    }
    std::vector<uint8_t> block(BLOCK_SIZE, 0);
    PutI32(block.data(), 0, KHOST_READ_LINES);
    // The answer starts at offset 4 and overwrites both row numbers, so they are written anew for
    // each request.
    PutI32(block.data(), 4, 0);
    PutI32(block.data(), 8, 1);
    ASSERT_EQ(KHost_ServeRequest(block.data(), BLOCK_SIZE), 1);
    std::string rows(reinterpret_cast<char*>(&block[4]));
    // Each row is padded with blanks to 80 characters: 7 + 73 and 10 + 70.
    EXPECT_EQ(rows, "top row" + std::string(73, ' ') + "second row" + std::string(70, ' '));
}

TEST(KHostRequests, LineCountIsQueriedAndSetWithinTheLargestWindow)
{
    std::vector<uint8_t> block(16, 0);
    // The block is captured by reference, so the value a query leaves at offset 4 can be read
    // after the call.
    auto request = [&](int code, int value) {
        PutI32(block.data(), 0, code);
        PutI32(block.data(), 4, value);
        return KHost_ServeRequest(block.data(), int64_t(block.size()));
    };
    // This needs the screen at its default height, and the screen is shared by the whole process.
    // A test that runs earlier must leave it that way.
    EXPECT_EQ(request(KHOST_QUERY_LINES, 0), 1);
    EXPECT_EQ(GetI32(block.data(), 4), CONSOLE_SCREEN_DEFAULT_LINES);

    EXPECT_EQ(request(KHOST_SET_LINES, 50), 1);
    EXPECT_EQ(request(KHOST_QUERY_LINES, 0), 1);
    EXPECT_EQ(GetI32(block.data(), 4), 50);

    // More than the largest window fits the largest window.
    int largest = HostLink_LargestScreenLines();
    // Too large a count is cut to the limit and still reported as done, unlike zero and negative
    // counts, which are refused.
    EXPECT_EQ(request(KHOST_SET_LINES, largest + 1000), 1);
    request(KHOST_QUERY_LINES, 0);
    EXPECT_EQ(GetI32(block.data(), 4), largest);

    EXPECT_EQ(request(KHOST_SET_LINES, 0), 0);
    EXPECT_EQ(request(KHOST_SET_LINES, -5), 0);
    request(KHOST_QUERY_LINES, 0);
    // Still the height set before the two refusals, so a refused request changes nothing.
    EXPECT_EQ(GetI32(block.data(), 4), largest);
}

TEST(KHostRequests, UnknownCodesLeaveTheBlockAsItWas)
{
    // 0 and 1 are also the results that a served request leaves in the first word. A block served
    // twice without a new code is therefore taken as unknown the second time and keeps its answer.
    for (int code : {0, 1, 6, -1, 0x7fffffff}) {
        SCOPED_TRACE(code);
        std::vector<uint8_t> block(32, 0x5a);
        PutI32(block.data(), 0, code);
        std::vector<uint8_t> before = block;
        EXPECT_EQ(KHost_ServeRequest(block.data(), int64_t(block.size())), -1);
        EXPECT_EQ(block, before);
    }
    // Three bytes cannot hold the four-byte code, so the size must be checked before the code is
    // read.
    uint8_t tiny[3] = {2, 0, 0};
    EXPECT_EQ(KHost_ServeRequest(tiny, 3), -1);
}

TEST(KHostRequests, ScanCodesOfInjectedKeys)
{
    // Letters count up from 30 in either case, so Z is 30 + 25 = 55. Digits count up from 2, so 9
    // is 2 + 9 = 11. The blank and the full stop come back as their own character codes.
    const std::pair<int, int> cases[] = {{'\r', 28}, {'A', 30}, {'a', 30}, {'Z', 55}, {'0', 2},
                                         {'9', 11}, {' ', 32}, {'.', '.'}};
    for (auto [c, code] : cases)
        EXPECT_EQ(KHost_ScanCodeOf(c), code) << char(c);
}

// --- Playing the host program against the built dedicated server.

class HostProgram {
public:
    // Null until Launch has mapped the shared memory, so no request may be made before that.
    uint8_t* block = nullptr;
    // shared is the memory behind the block. Writing to parent tells the server that a request is
    // ready, and the server signals child when it has answered.
    int shared = -1, parent = -1, child = -1;
    // Above 0 only while there is a child process that has not been waited for.
    pid_t server = -1;
    int input_end = -1;

    bool Launch(const TempDir& dir)
    {
        // Created without the close-on-exec flag, as are the two event descriptors. They stay open
        // under the same numbers in the server, which gets those numbers as text.
        shared = memfd_create("khost-block", 0);
        parent = eventfd(0, 0);
        child = eventfd(0, 0);
        // A new memory file has length 0, and touching a mapped page beyond its end would kill the
        // process, so it gets its size before it is mapped. On any failure the members set so far
        // are left to the destructor.
        if (shared < 0 || parent < 0 || child < 0 || ftruncate(shared, BLOCK_SIZE) != 0)
            return false;
        void* view = mmap(nullptr, BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, shared, 0);
        if (view == MAP_FAILED)
            return false;
        block = static_cast<uint8_t*>(view);
        int input[2];
        if (pipe(input) != 0)
            return false;
        std::string out = dir.file("server.out");
        server = fork();
        if (server == 0) {
            dup2(input[0], 0);
            int log = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, 1);
            dup2(log, 2);
            if (chdir(dir.path().c_str()) != 0)
                _exit(126);
            // The strings live in this array so that the pointers in argv are still valid at
            // execv.
            std::string h[3] = {std::to_string(shared), std::to_string(parent), std::to_string(child)};
            const char* argv[] = {KELVO_EXE, "-dedicated", "-HFILE", h[0].c_str(), "-HPARENT", h[1].c_str(),
                                  "-HCHILD", h[2].c_str(), "-nolan", nullptr};
            execv(KELVO_EXE, const_cast<char**>(argv));
            // Reached only when execv fails. _exit leaves at once, without running the test
            // program's own exit handlers in the forked copy.
            _exit(127);
        }
        close(input[0]);
        // The server's console stays open: the host program types through the link only.
        input_end = input[1];
        return server > 0;
    }

    // Sends one request and waits for the answer; false when none comes in time.
    bool Request(int code, const std::vector<int32_t>& args = {}, const char* text = nullptr)
    {
        // Arguments and text both start at offset 4, so a request carries one or the other. All of
        // it has to be in the block before parent is written, because the server may read the
        // block from that moment on.
        PutI32(block, 0, code);
        for (size_t i = 0; i < args.size(); i++)
            PutI32(block, 4 + int(i) * 4, args[i]);
        if (text)
            strcpy(reinterpret_cast<char*>(block + 4), text);
        // An event descriptor takes and gives exactly eight bytes, as a 64-bit count.
        uint64_t one = 1;
        if (write(parent, &one, sizeof one) != sizeof one)
            return false;
        pollfd answered = {child, POLLIN, 0};
        if (poll(&answered, 1, 5000) != 1)
            return false;
        uint64_t count;
        // Reading sets the count back to 0. Without it the next request would see this answer's
        // signal and return before its own answer was there.
        return read(child, &count, sizeof count) == sizeof count;
    }

    // Holds a result only after Request has returned true; until then the word is still the
    // request code.
    int Result() const { return GetI32(block, 0); }

    std::string Screen(int lines)
    {
        // The last row is lines - 1. No answer in time and a refused request both give an empty
        // string, which WaitForRow takes as a reason to try again.
        if (!Request(KHOST_READ_LINES, {0, lines - 1}) || Result() == 0)
            return "";
        return std::string(reinterpret_cast<char*>(block + 4));
    }

    // Reads the screen until one of its rows begins with the text; false after the timeout.
    bool WaitForRow(const std::string& text, int lines, int timeout_ms)
    {
        // Only the pauses are counted, so the real wait is longer by the time the requests take.
        for (int waited = 0; waited < timeout_ms; waited += 50) {
            std::string screen = Screen(lines);
            // Compares at the start of each 80-character row only. Text further along a row, such
            // as "hi from the host" behind "echo ", does not match.
            for (size_t row = 0; row + 80 <= screen.size(); row += 80)
                if (screen.compare(row, text.size(), text) == 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The exit code, or -1 when the server had to be killed.
    int WaitForExit(int timeout_ms)
    {
        int status = 0;
        for (int waited = 0; waited < timeout_ms; waited += 10) {
            if (waitpid(server, &status, WNOHANG) == server) {
                // The process has been collected and its number may be used again, so the
                // destructor must not kill or wait for it.
                server = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The server is still running here; the destructor ends it.
        return -1;
    }

    ~HostProgram()
    {
        if (server > 0) {
            kill(server, SIGKILL);
            // Waiting after the kill collects the process, so none is left behind as a zombie.
            waitpid(server, nullptr, 0);
        }
        if (block)
            munmap(block, BLOCK_SIZE);
        for (int fd : {shared, parent, child, input_end})
            if (fd >= 0)
                close(fd);
    }
};

TEST(KHostProcess, HostProgramTypesIntoADedicatedServerAndReadsItsScreen)
{
    TempDir dir;
    std::vector<uint8_t> wad = Kit_MakeWad({});
    Test_WriteFile(dir.file("yv1/gfx.wad"), std::string(wad.begin(), wad.end()));
    // Declared after dir and so destroyed before it: the server is gone before the destructor of
    // its game folder runs.
    HostProgram host;
    ASSERT_TRUE(host.Launch(dir));

    // This also waits for the link itself, as screen reads fail until the server answers requests.
    ASSERT_TRUE(host.WaitForRow("Console initialized.", CONSOLE_SCREEN_DEFAULT_LINES, 10000))
        << Test_ReadFile(dir.file("server.out"));
    ASSERT_TRUE(host.Request(KHOST_QUERY_LINES));
    EXPECT_EQ(host.Result(), 1);
    EXPECT_EQ(GetI32(host.block, 4), CONSOLE_SCREEN_DEFAULT_LINES);

    ASSERT_TRUE(host.Request(KHOST_INJECT_TEXT, {}, "echo hi from the host\n"));
    EXPECT_EQ(host.Result(), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(host.block + 4), "echo hi from the host\r");
    // The typed line is echoed, then the command's output starts a row of its own.
    EXPECT_TRUE(host.WaitForRow("echo hi from the host", CONSOLE_SCREEN_DEFAULT_LINES, 5000));
    // The echoed line begins with "echo", so only the command's own output can match here.
    EXPECT_TRUE(host.WaitForRow("hi from the host", CONSOLE_SCREEN_DEFAULT_LINES, 5000))
        << host.Screen(CONSOLE_SCREEN_DEFAULT_LINES);

    ASSERT_TRUE(host.Request(KHOST_SET_LINES, {50}));
    EXPECT_EQ(host.Result(), 1);
    ASSERT_TRUE(host.Request(KHOST_QUERY_LINES));
    EXPECT_EQ(GetI32(host.block, 4), 50);
    std::string screen = host.Screen(50);
    EXPECT_EQ(screen.size(), 50u * 80);
    // Rows 0 to 50 are 51 rows, one more than the screen now has.
    ASSERT_TRUE(host.Request(KHOST_READ_LINES, {0, 50}));
    EXPECT_EQ(host.Result(), 0) << "a row below the screen";

    // An unknown request is answered and changes nothing.
    memset(host.block, 0x77, BLOCK_SIZE);
    // Request writes the code into the block too, so it is put there before the copy is taken;
    // otherwise the first word would differ.
    PutI32(host.block, 0, 9);
    std::vector<uint8_t> before(host.block, host.block + BLOCK_SIZE);
    ASSERT_TRUE(host.Request(9));
    EXPECT_EQ(std::vector<uint8_t>(host.block, host.block + BLOCK_SIZE), before);

    // The line end completes the command, and exit code 0 shows that text from the link leads to
    // the normal quit.
    ASSERT_TRUE(host.Request(KHOST_INJECT_TEXT, {}, "quit\n"));
    EXPECT_EQ(host.WaitForExit(10000), 0) << Test_ReadFile(dir.file("server.out"));
}

} // namespace
