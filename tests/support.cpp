// Shared helpers for the engine's tests.
#include "tests/support.h"

#include "platform/sockets.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// The helpers give a test a throwaway folder, plain file access, a sample game, a free UDP port
// and a child engine to drive. Start forks the engine with its input and output on pipes. WaitFor
// and Finish then pull text through ReadAvailable into one growing buffer, and a descriptor or pid
// of -1 marks a part that is closed or gone. Start has to succeed before the other process calls
// have anything to work on, and Finish reaps the child.
TempDir::TempDir()
{
    // mkdtemp replaces the six X characters in place, so it needs this writable copy, which
    // afterwards holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& relative) const
{
    return path_ + "/" + relative;
}

void Test_WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Test_ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Test_MakeSampleGame(const std::string& dir)
{
    const std::string make = std::string("\"") + KELVO_MAKE_SAMPLE_GAME + "\" \"" + dir + "\" >/dev/null 2>&1";
    return system(make.c_str()) == 0;
}

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

EngineProcess::~EngineProcess()
{
    if (pid_ > 0)
        Finish(0);
}

bool EngineProcess::Start(const std::string& dir, const std::vector<std::string>& arguments)
{
    int in_pipe[2], out_pipe[2];
    if (pipe(in_pipe) != 0)
        return false;
    if (pipe(out_pipe) != 0) {
        close(in_pipe[0]);
        close(in_pipe[1]);
        return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(out_pipe[1], 2);
        // The child must drop its copy of in_pipe[1], or it would never see end of input once the
        // parent closes its own end.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]})
            close(fd);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        std::vector<char*> argv = {const_cast<char*>(KELVO_EXE)};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(KELVO_EXE, argv.data());
        // _exit skips the exit handlers and stream flushes inherited from the test program. Start
        // has already returned true by then, so a failed exec shows up only as 127 from Finish.
        _exit(127);
    }
    // With the write end of out_pipe still open here, reads would never report end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    in_ = in_pipe[1];
    out_ = out_pipe[0];
    // A write to a child that has exited now fails with an error, which Write handles, instead of
    // killing the test program.
    signal(SIGPIPE, SIG_IGN);
    return pid_ > 0;
}

void EngineProcess::Write(const std::string& text)
{
    if (in_ >= 0 && write(in_, text.data(), text.size()) < 0) {
        close(in_);
        in_ = -1;
    }
}

void EngineProcess::ReadAvailable(int wait_ms)
{
    if (out_ < 0)
        return;
    pollfd fd = {out_, POLLIN, 0};
    if (poll(&fd, 1, wait_ms) <= 0)
        return;
    char buffer[4096];
    const ssize_t got = read(out_, buffer, sizeof buffer);
    if (got <= 0) {
        close(out_);
        out_ = -1;
        return;
    }
    output_.append(buffer, size_t(got));
}

bool EngineProcess::WaitFor(const std::string& needle, double seconds, size_t from)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // The search comes before the deadline check, so text already collected counts even with
        // zero seconds. It covers the joined output, so a needle split between two reads is still
        // found.
        if (output_.find(needle, from) != std::string::npos)
            return true;
        if (out_ < 0 || std::chrono::steady_clock::now() >= end)
            return false;
        ReadAvailable(50);
    }
}

void EngineProcess::Signal(int signal_number)
{
    if (pid_ > 0)
        kill(pid_, signal_number);
}

int EngineProcess::Finish(double seconds)
{
    if (in_ >= 0) {
        close(in_);
        in_ = -1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    for (;;) {
        // Draining while waiting keeps a child that is blocked on a full pipe moving towards its
        // exit.
        ReadAvailable(20);
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_)
            break;
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
    }
    pid_ = -1;
    // Text written just before the exit may still sit in the pipe, so read on to end of file.
    while (out_ >= 0)
        ReadAvailable(20);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Test_FreeUdpPort()
{
    const int socket = Plat_UdpOpen(0, 0, nullptr);
    if (socket < 0)
        return -1;
    int port = -1;
    if (Plat_UdpLocalAddress(socket, nullptr, &port) != 0)
        port = -1;
    Plat_UdpClose(socket);
    return port;
}
