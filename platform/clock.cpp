// Clock: the monotonic counter and sleep over POSIX clock_gettime and nanosleep.
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

static constexpr uint64_t NANOSECONDS_PER_SECOND = 1000000000ull;
static PlatTimeSource time_source = {nullptr, nullptr};

void Plat_SetTimeSource(const PlatTimeSource* source)
{
    time_source = source ? *source : PlatTimeSource{nullptr, nullptr};
}

double Plat_ClockSeconds()
{
    if (time_source.seconds)
        return time_source.seconds();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

uint64_t Plat_CounterValue()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * NANOSECONDS_PER_SECOND + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t Plat_CounterFrequency()
{
    return NANOSECONDS_PER_SECOND;
}

void Plat_SleepMilliseconds(int ms)
{
    if (ms < 0)
        ms = 0;
    if (time_source.sleep_milliseconds) {
        time_source.sleep_milliseconds(ms);
        return;
    }
    timespec wait{ms / 1000, (ms % 1000) * 1000000L};
    // A signal cuts the sleep short; sleep the rest so a nap is never shorter than asked.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}
