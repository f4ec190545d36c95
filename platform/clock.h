// Clock: stands in for the high-resolution performance counter and for Sleep.
// On Linux the counter is CLOCK_MONOTONIC in nanoseconds, so it never jumps with the wall
// clock. Cannot do here: nothing; the resolution is finer than the system layer uses.
#pragma once

#include <cstdint>

// Seconds since an arbitrary fixed point.
double Plat_ClockSeconds();
// The raw counter and its ticks per second (never 0 on Linux).
uint64_t Plat_CounterValue();
uint64_t Plat_CounterFrequency();
void Plat_SleepMilliseconds(int ms);
