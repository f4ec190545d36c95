// The built program as a dedicated server ended by SIGTERM or SIGINT: it quits as the "quit"
// command does (exit code 0, one shutdown), including while a fatal error waits for Enter.
#include "tests/support.h"
#include "tools/kit/wad.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

namespace {

void MakeGameFolder(const TempDir& dir)
{
    const std::vector<uint8_t> wad = Kit_MakeWad({});
    Test_WriteFile(dir.file("yv1/gfx.wad"), std::string(wad.begin(), wad.end()));
}

TEST(HostSignalQuit, ADedicatedServerQuitsOnATerminationSignal)
{
    for (int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        TempDir dir;
        MakeGameFolder(dir);
        EngineProcess server;
        ASSERT_TRUE(server.Start(dir.path(), {"-dedicated", "-nolan"}));
        ASSERT_TRUE(server.WaitFor("========Kelvo Initialized=========\n", 20.0)) << server.Output();
        server.Signal(signal_number);
        ASSERT_TRUE(server.WaitFor("Signal " + std::to_string(signal_number) + ": quitting\n", 10.0))
            << server.Output();
        EXPECT_EQ(server.Finish(10.0), 0) << server.Output();
        EXPECT_EQ(server.Output().find("recursive shutdown"), std::string::npos) << "shutdown ran once";
    }
}

TEST(HostSignalQuit, ASignalEndsTheFatalErrorsWaitForEnter)
{
    TempDir dir;
    MakeGameFolder(dir);
    EngineProcess server;
    // Below the smallest memory block the game accepts: a fatal error that waits 60 s for
    // Enter on the (open) console.
    ASSERT_TRUE(server.Start(dir.path(), {"-dedicated", "-nolan", "-heapsize", "4096"}));
    ASSERT_TRUE(server.WaitFor("Press Enter to exit\n", 20.0)) << server.Output();
    // The console stays open (nobody presses Enter): only the signal can end the wait.
    const auto start = std::chrono::steady_clock::now();
    server.Signal(SIGTERM);
    server.WaitFor("(the process ends without printing this)", 20.0);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(waited, 10.0) << "the 60-second wait must end at the signal";
    EXPECT_EQ(server.Finish(5.0), 1) << server.Output();
}

}  // namespace
