// Monotonic clock and sleep over POSIX clock_gettime and nanosleep.
#include "platform/clock.h"

#include <ctime>

double Plat_ClockSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void Plat_SleepMilliseconds(int ms)
{
    timespec wait{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&wait, nullptr);
}
