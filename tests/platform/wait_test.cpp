// The main loop's wait: a signal ends it at once and is consumed; without one it lasts its time.
#include "platform/clock.h"
#include "platform/wait.h"

#include <gtest/gtest.h>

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
