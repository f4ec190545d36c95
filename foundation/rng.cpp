// The shared 15-bit pseudo-random number generator.
#include "foundation/rng.h"

static uint32_t rng_state = 1;

void Rng_Seed(uint32_t seed)
{
    rng_state = seed;
}

int Rng_Next()
{
    rng_state = rng_state * 214013u + 2531011u;
    return static_cast<int>((rng_state >> 16) & 0x7fff);
}
