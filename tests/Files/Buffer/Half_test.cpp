/*
 * Pins the conversion between numbers and 16-bit half floats in both directions. Chosen edge
 * values fix rounding, overflow, subnormals, signed zeros and NaNs each way, and a sweep over the
 * 16-bit patterns then checks that narrowing undoes widening. Half_ToFloat yields the bits of a
 * single, so its results are compared as integers.
 */
#include "Files/Buffer/Buffer_Half.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

TEST(BufferHalf, NumbersToHalfBits)
{
    struct Case {
        double value;
        uint16_t half;
    };
    // Near the top, halves are 32 apart: 65519 still rounds to 65504, while the midpoint 65520
    // rounds up to infinity.
    const Case cases[] = {
        {1.0, 0x3C00},
        {-2.0, 0xC000},
        {0.0, 0x0000},
        {-0.0, 0x8000},
        {65504.0, 0x7BFF},
        {65519.0, 0x7BFF},
        {65520.0, 0x7C00},
        {70000.0, 0x7C00},
        {-100000.0, 0xFC00},
        {1.00048828125, 0x3C01}, // halfway: ties go away from zero
        {5.9604644775390625e-08, 0x0001},
        {6.103515625e-05, 0x0400}, // smallest normal
        {1e-14, 0x0000},
        {-1e-30, 0x8000},
        {std::numeric_limits<double>::infinity(), 0x7C00},
        {-std::numeric_limits<double>::infinity(), 0xFC00},
        {std::numeric_limits<double>::quiet_NaN(), 0x7E00},
        {-std::numeric_limits<double>::quiet_NaN(), 0xFE00},
        {0.333251953125, 0x3555},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Float_ToHalf(c.value), c.half);
    }
}

TEST(BufferHalf, HalfBitsWidenExactly)
{
    struct Case {
        uint16_t half;
        uint32_t single;
    };
    const Case cases[] = {
        {0x0000, 0x00000000}, {0x8000, 0x80000000}, {0x3C00, 0x3F800000},
        {0xC000, 0xC0000000}, {0x7BFF, 0x477FE000}, {0x0001, 0x33800000}, // 2^-24
        {0x03FF, 0x387FC000}, {0x0400, 0x38800000}, {0x7C00, 0x7F800000},
        {0xFC00, 0xFF800000}, {0x7C01, 0x7F802000}, // a signalling NaN keeps its payload
        {0x7E00, 0x7FC00000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.half);
        EXPECT_EQ(Half_ToFloat(c.half), c.single);
    }
    EXPECT_EQ(Half_ToDouble(0x0001), 5.9604644775390625e-08);
    EXPECT_EQ(Half_ToDouble(0x03FF), 6.097555160522461e-05);
}

TEST(BufferHalf, EveryFiniteHalfSurvivesTheRoundTrip)
{
    // The counter is 32 bits wide because a uint16_t could never reach 0x10000 and the loop would
    // not end.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        const auto half = static_cast<uint16_t>(h);
        const double value = Half_ToDouble(half);
        // NaNs are skipped because they compare unequal; infinities still take part.
        if (std::isnan(value))
            continue;
        ASSERT_EQ(Float_ToHalf(value), half) << h;
    }
}
