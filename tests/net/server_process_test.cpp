// The built program as a dedicated server on a UDP port another program already holds: it
// stops at start-up and names the port.
#include "platform/sockets.h"
#include "tests/support.h"
#include "tools/kit/wad.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr int PROCESS_TIMEOUT_POLLS = 100;  // of 100 ms each

// Runs the engine in dir with its standard input closed; its exit code (-1 when it had to be
// killed) and its standard output.
int RunEngine(const std::string& dir, const std::vector<std::string>& arguments, std::string* out)
{
    int out_pipe[2];
    if (pipe(out_pipe) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(0);
        dup2(out_pipe[1], 1);
        dup2(out_pipe[1], 2);
        close(out_pipe[0]);
        close(out_pipe[1]);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        std::vector<char*> argv = {const_cast<char*>(KELVO_EXE)};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(KELVO_EXE, argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    bool open = true;
    for (int i = 0; open && i < PROCESS_TIMEOUT_POLLS; i++) {
        pollfd fd = {out_pipe[0], POLLIN, 0};
        if (poll(&fd, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(out_pipe[0], buffer, sizeof buffer);
        if (got <= 0)
            open = false;
        else
            out->append(buffer, size_t(got));
    }
    close(out_pipe[0]);
    int status = 0;
    if (open)
        kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return !open && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NetServerProcess, TakenPortStopsTheServerAndNamesThePort)
{
    TempDir dir;
    const std::vector<uint8_t> wad = Kit_MakeWad({});
    Test_WriteFile(dir.file("yv1/gfx.wad"), std::string(wad.begin(), wad.end()));

    // Hold a free port on the loopback address: the server's bind to every address then fails.
    const int holder = Plat_UdpOpen(0x7f000001, 0, nullptr);
    ASSERT_GE(holder, 0);
    int port = 0;
    Plat_UdpLocalAddress(holder, nullptr, &port);

    std::string out;
    const int code = RunEngine(dir.path(), {"-dedicated", "-port", std::to_string(port)}, &out);
    Plat_UdpClose(holder);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("WINS_Listen: Unable to open accept socket: UDP port " + std::to_string(port) + " is in use"),
              std::string::npos)
        << out;
}

}  // namespace
