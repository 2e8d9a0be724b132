/*
 * Loads the program icon at 16 and 32 pixels, checks that both are four-byte-per-pixel images of
 * one drawing, and that other sizes are refused.
 */
#include "Host/Window/ProgramIcon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(ProgramIcon, TheBigAndSmallIconsAreTheSameDrawingAtTheirSizes)
{
    std::vector<uint8_t> small, big;
    ASSERT_TRUE(host::LoadProgramIcon(16, &small));
    ASSERT_TRUE(host::LoadProgramIcon(32, &big));
    ASSERT_EQ(small.size(), 16u * 16u * 4u);
    ASSERT_EQ(big.size(), 32u * 32u * 4u);
    // Each small pixel covers a 2 by 2 block: big (5, 3) must equal small (2, 1).
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(big[(y * 32 + x) * 4 + c], small[((y / 2) * 16 + x / 2) * 4 + c]) << x << "," << y;
    EXPECT_EQ(small[3], 0) << "the corners are clear";
    EXPECT_EQ(small[(8 * 16 + 8) * 4 + 3], 255) << "the middle is opaque";
    for (int size : {0, -16, 8, 20, 512})
        EXPECT_FALSE(host::LoadProgramIcon(size, &small)) << size;
}
