// Stands in for the high-resolution performance counter: a monotonic clock in seconds.
#pragma once

double Plat_ClockSeconds();
void Plat_SleepMilliseconds(int ms);
