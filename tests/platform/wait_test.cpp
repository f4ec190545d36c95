// The main loop's wait: a signal ends it at once and is consumed; without one it lasts its time.
// On the system clock for the event's own wait (the kernel times it), and on a clock of the test's
// own for the window layer's slices and the fallback sleep.
#include "platform/clock.h"
#include "platform/wait.h"

#include <gtest/gtest.h>

#include <vector>

TEST(LoopWait, SignalEndsTheWaitOnceAndTimeoutBoundsIt)
{
    ASSERT_TRUE(Plat_LoopEventCreate());
    Plat_LoopEventSignal();
    double start = Plat_ClockSeconds();
    Plat_WaitForEventOrInput(2000);
    EXPECT_LT(Plat_ClockSeconds() - start, 0.5) << "a pending signal ends the wait at once";

    // Auto-reset: the signal was used up, so the next wait runs to its limit.
    start = Plat_ClockSeconds();
    Plat_WaitForEventOrInput(50);
    const double waited = Plat_ClockSeconds() - start;
    EXPECT_GE(waited, 0.045);
    EXPECT_LT(waited, 1.0);
    Plat_LoopEventDestroy();
}

// The same wait with a window layer, on a time source of the test's own: the window's wait
// moves the clock on by the time it was given, so the slices, the limit and the end by a
// signal are exact.
namespace {

double fake_seconds = 0;
std::vector<int> window_slices;
int signal_at_slice = -1;  // the window wait signals the event at this slice (-1: never)

double FakeSeconds()
{
    return fake_seconds;
}

void FakeSleep(int ms)
{
    fake_seconds += ms / 1000.0;
}

void FakeWindowWait(int ms)
{
    window_slices.push_back(ms);
    fake_seconds += ms / 1000.0;
    if (int(window_slices.size()) == signal_at_slice)
        Plat_LoopEventSignal();
}

class LoopWaitOnTestClock : public testing::Test {
protected:
    void SetUp() override
    {
        static const PlatTimeSource source = {FakeSeconds, FakeSleep};
        Plat_SetTimeSource(&source);
        fake_seconds = 100.0;
        window_slices.clear();
        signal_at_slice = -1;
    }
    void TearDown() override
    {
        Plat_SetWindowWait(nullptr);
        Plat_LoopEventDestroy();
        Plat_SetTimeSource(nullptr);
    }
    int Waited() const
    {
        int total = 0;
        for (int ms : window_slices)
            total += ms;
        return total;
    }
};

TEST_F(LoopWaitOnTestClock, WindowInputIsWatchedInShortSlicesUntilTheLimit)
{
    ASSERT_TRUE(Plat_LoopEventCreate());
    Plat_SetWindowWait(FakeWindowWait);
    Plat_WaitForEventOrInput(50);
    ASSERT_FALSE(window_slices.empty());
    for (int ms : window_slices) {
        EXPECT_GE(ms, 1);
        EXPECT_LE(ms, 5) << "the event is looked at again every few milliseconds";
    }
    EXPECT_GE(Waited(), 50);
    EXPECT_LE(Waited(), 51) << "the last slice stops at the limit";
}

TEST_F(LoopWaitOnTestClock, APendingSignalEndsTheWaitBeforeAnySliceAndIsUsedUp)
{
    ASSERT_TRUE(Plat_LoopEventCreate());
    Plat_SetWindowWait(FakeWindowWait);
    Plat_LoopEventSignal();
    Plat_WaitForEventOrInput(2000);
    EXPECT_TRUE(window_slices.empty());
    EXPECT_EQ(fake_seconds, 100.0);
    // Auto-reset: the next wait runs to its limit.
    Plat_WaitForEventOrInput(20);
    EXPECT_GE(Waited(), 20);
}

TEST_F(LoopWaitOnTestClock, ASignalDuringTheWaitEndsItAtTheNextLook)
{
    ASSERT_TRUE(Plat_LoopEventCreate());
    Plat_SetWindowWait(FakeWindowWait);
    signal_at_slice = 3;
    Plat_WaitForEventOrInput(2000);
    EXPECT_EQ(window_slices.size(), 3u);
}

TEST_F(LoopWaitOnTestClock, WithoutTheEventTheWaitIsASleepOfItsTime)
{
    Plat_LoopEventDestroy();
    Plat_WaitForEventOrInput(40);
    EXPECT_DOUBLE_EQ(fake_seconds, 100.04);
    Plat_WaitForEventOrInput(-5);
    EXPECT_DOUBLE_EQ(fake_seconds, 100.04) << "a negative time waits not at all";
}

}  // namespace
