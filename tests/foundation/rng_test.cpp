/*
 * Seeding with 1 must restart the same sequence at 41, and the next 10000 values must stay between
 * 0 and RNG_MAX.
 */
#include "foundation/rng.h"

#include <gtest/gtest.h>

TEST(Rng, SeededSequenceRepeatsAndStaysIn15Bits)
{
    Rng_Seed(1);
    const int first = Rng_Next();
    EXPECT_EQ(first, 41);  // the run-time's first value for seed 1
    for (int i = 0; i < 10000; ++i) {
        const int v = Rng_Next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, RNG_MAX);
    }
    Rng_Seed(1);
    EXPECT_EQ(Rng_Next(), first);
}
