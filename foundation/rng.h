// The shared pseudo-random number generator: 15-bit results (0..32767) from a linear
// congruential sequence, the same sequence as the C run-time of the original platform, so a
// seeded run repeats exactly. Game code, physics and effects all draw from it.
#pragma once

#include <cstdint>

constexpr int RNG_MAX = 32767;

void Rng_Seed(uint32_t seed);
// Next value in 0..RNG_MAX.
int Rng_Next();
