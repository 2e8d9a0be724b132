/*
 * Checks rounding up to a power of two and finding the highest set bit. Rounding keeps exact
 * powers and gives 0 above 2^31, where the next power needs 33 bits.
 */
#include "Files/Support/Support_Bits.h"

#include <gtest/gtest.h>

TEST(Bits, NextPowerOfTwo)
{
    struct Case {
        uint32_t x;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0},
        {1, 1},
        {2, 2},
        {3, 4},
        {5, 8},
        {1023, 1024},
        {1024, 1024},
        {1025, 2048},
        {0x40000001u, 0x80000000u},
        {0x80000000u, 0x80000000u},
        {0x80000001u, 0},
        {0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(NextPowerOfTwo(c.x), c.expected);
    }
}

TEST(Bits, Log2OfPowerOfTwoGivesHighestSetBit)
{
    for (int k = 0; k < 32; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Log2OfPowerOfTwo(1u << k), k);
        // For k = 3 this passes 9, so the lower set bit must not change the result 3.
        EXPECT_EQ(Log2OfPowerOfTwo((1u << k) | 1u), k);
    }
    EXPECT_EQ(Log2OfPowerOfTwo(0), 0);
    EXPECT_EQ(Log2OfPowerOfTwo(0xFFFFFFFFu), 31);
}

TEST(Bits, NoBufferResyncOnThisPlatform)
{
    EXPECT_FALSE(Platform_NeedsBufferResync());
}
