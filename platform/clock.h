// Clock: stands in for the high-resolution performance counter and for Sleep.
// On Linux the counter is CLOCK_MONOTONIC in nanoseconds, so it never jumps with the wall
// clock. A test can put a time source of its own under the seconds and the sleep (the raw
// counter stays the system's: the system layer has its own counter seam).
// Cannot do here: nothing; the resolution is finer than the system layer uses.
#pragma once

#include <cstdint>

// Seconds since an arbitrary fixed point.
double Plat_ClockSeconds();
// The raw counter and its ticks per second (never 0 on Linux).
uint64_t Plat_CounterValue();
uint64_t Plat_CounterFrequency();
void Plat_SleepMilliseconds(int ms);

// The seconds and the sleep of a time source a test drives; null brings the system's back.
struct PlatTimeSource {
    double (*seconds)();
    void (*sleep_milliseconds)(int ms);
};
void Plat_SetTimeSource(const PlatTimeSource* source);
