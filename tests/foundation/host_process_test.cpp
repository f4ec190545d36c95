// The built program as a dedicated server: start-up, commands typed on its console, the
// normal quit and the fatal error, seen from outside through its exit code and its output.
#include "tests/support.h"
#include "tools/kit/wad.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int PROCESS_TIMEOUT_MS = 10000;

struct ProcessResult {
    int exit_code = -1;  // -1 when it had to be killed
    std::string out;
    std::string err;
};

double NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Runs the engine in dir with the arguments, writes input to its standard input and then
// closes it (unless keep_input_open), and collects its output. Killed after the timeout.
ProcessResult RunEngine(const std::string& dir, const std::vector<std::string>& arguments,
                        const std::string& input, bool keep_input_open = false)
{
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(KELVO_EXE));
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        // No network: tests run side by side and a dedicated server would claim the one port.
        argv.push_back(const_cast<char*>("-nolan"));
        argv.push_back(nullptr);
        execv(KELVO_EXE, argv.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty() && write(in_pipe[1], input.data(), input.size()) < 0)
        ADD_FAILURE() << "writing the input failed";
    int input_fd = in_pipe[1];
    if (!keep_input_open) {
        close(input_fd);
        input_fd = -1;
    }

    ProcessResult result;
    const double deadline = NowMs() + PROCESS_TIMEOUT_MS;
    bool out_open = true, err_open = true;
    while ((out_open || err_open) && NowMs() < deadline) {
        pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
        if (poll(fds, 2, 100) <= 0)
            continue;
        char buffer[4096];
        for (int i = 0; i < 2; i++) {
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0)
                (i == 0 ? out_open : err_open) = false;
            else
                (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(got));
        }
    }
    int status = 0;
    if (out_open || err_open) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    } else {
        waitpid(child, &status, 0);
        if (WIFEXITED(status))
            result.exit_code = WEXITSTATUS(status);
    }
    if (input_fd >= 0)
        close(input_fd);
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
}

// A game folder a dedicated server starts in: the base game directory with its (empty)
// picture library, which every role loads.
void MakeGameFolder(const TempDir& dir)
{
    const std::vector<uint8_t> wad = Kit_MakeWad({});
    Test_WriteFile(dir.file("yv1/gfx.wad"), std::string(wad.begin(), wad.end()));
}

TEST(HostProcess, DedicatedServerStartsRunsTypedCommandsAndQuits)
{
    TempDir dir;
    MakeGameFolder(dir);
    // Two lines in one write arrive within one frame and must stay two commands.
    const ProcessResult run = RunEngine(dir.path(), {"-dedicated"}, "echo first line\necho second\nquit\n",
                                        /*keep_input_open=*/true);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Host_Init\n"), std::string::npos) << run.out;
    const size_t ready = run.out.find("========Kelvo Initialized=========\n");
    ASSERT_NE(ready, std::string::npos) << run.out;
    const size_t first = run.out.find("first line \n", ready);
    EXPECT_NE(first, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("second \n", first), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("recursive shutdown"), std::string::npos) << "shutdown ran once";
}

TEST(HostProcess, QuitTypedAsLastLineWithoutLineEndStillRuns)
{
    TempDir dir;
    MakeGameFolder(dir);
    const ProcessResult run = RunEngine(dir.path(), {"-dedicated"}, "quit");
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
}

TEST(HostProcess, FatalErrorOnDedicatedServerPrintsStarredBlockAndExits1)
{
    TempDir dir;
    MakeGameFolder(dir);
    // 4096 KB is below the smallest block the game accepts; input is closed, so nobody can
    // press Enter and the wait ends at once.
    const double start = NowMs();
    const ProcessResult run = RunEngine(dir.path(), {"-dedicated", "-heapsize", "4096"}, "");
    EXPECT_LT(NowMs() - start, 5000.0);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    const std::string stars = "***********************************\n";
    const std::string block = "\n" + stars + "ERROR: Only  4.0 megs of memory available, can't execute game\n" +
                              "Press Enter to exit\n" + stars;
    EXPECT_NE(run.out.find(block), std::string::npos) << run.out;
}

TEST(HostProcess, FatalErrorWaitEndsWithABareEnter)
{
    TempDir dir;
    MakeGameFolder(dir);
    const ProcessResult run = RunEngine(dir.path(), {"-dedicated", "-heapsize", "4096"}, "\n",
                                        /*keep_input_open=*/true);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("Press Enter to exit\n"), std::string::npos) << run.out;
}

TEST(HostProcess, HeapSizeThatCannotFitIsRefused)
{
    TempDir dir;
    MakeGameFolder(dir);
    // 4194304 KB is 4 GB: times 1024 in 32 bits it wraps to 0. It must be refused, not wrapped.
    const ProcessResult run = RunEngine(dir.path(), {"-dedicated", "-heapsize", "4194304"}, "");
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("ERROR: -heapsize 4194304: the memory block must be 1 to"), std::string::npos)
        << run.out;
}

}  // namespace
