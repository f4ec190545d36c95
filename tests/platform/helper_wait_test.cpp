// Waiting for a helper process (the fatal error's box is shown by one): the wait ends when
// the helper ends, and a termination signal ends it early, with the helper and everything it
// started killed. The termination note cannot be taken back, so the cases run in order in
// one test.
#include "platform/msgbox.h"
#include "platform/signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

void ExitAtOnce(void*) {}

// Starts a grandchild that sleeps, tells its pid through the pipe, then sleeps itself.
void SleepWithAChild(void* context)
{
    const int fd = *static_cast<int*>(context);
    const pid_t grandchild = fork();
    if (grandchild == 0) {
        sleep(60);
        _exit(0);
    }
    if (write(fd, &grandchild, sizeof grandchild) != sizeof grandchild)
        _exit(1);
    sleep(60);
}

// Gone, or a zombie nobody has reaped yet: either way no longer running.
bool Running(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, name, state;
    if (!(stat >> pid_text >> name >> state))
        return false;
    return state != "Z" && state != "X";
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

TEST(HelperWait, EndsWithTheHelperOrEarlyOnATerminationSignal)
{
    Plat_SignalsInstall();
    ASSERT_FALSE(Plat_TerminationRequested());
    EXPECT_TRUE(Plat_RunHelperAndWait(ExitAtOnce, nullptr));

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread signaller([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(getpid(), SIGTERM);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Plat_RunHelperAndWait(SleepWithAChild, &fds[1]));
    signaller.join();
    EXPECT_LT(Seconds(start), 5.0) << "the signal must end the wait";
    EXPECT_TRUE(Plat_TerminationRequested());
    EXPECT_EQ(Plat_TerminationSignal(), SIGTERM);

    pid_t grandchild = 0;
    ASSERT_EQ(read(fds[0], &grandchild, sizeof grandchild), ssize_t(sizeof grandchild));
    const auto killed = std::chrono::steady_clock::now();
    while (Running(grandchild) && Seconds(killed) < 5.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(Running(grandchild)) << "what the helper started goes with it";
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
