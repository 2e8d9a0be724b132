#include "Files/Graphics/Graphics_Support_ColourPacking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

TEST(ColourPacking, WordsFromChannelsAndAlpha)
{
    EXPECT_EQ(Colour_WithAlpha(0xAA123456, 0x80), 0x80123456u);
    EXPECT_EQ(Colour_SetAlpha(0xFF123456, 0), 0x00123456u);
    EXPECT_EQ(Colour_MakeARGB(0x12, 0x34, 0x56, 0x78), 0x78123456u);
    EXPECT_EQ(Colour_Identity(0xDEADBEEF), 0xDEADBEEFu);
}

TEST(ColourPacking, AlphaByteIsClampedAndTruncated)
{
    struct Case {
        float alpha;
        uint32_t byte;
    };
    const Case cases[] = {{1.5f, 255}, {1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {-0.2f, 0}, {std::nanf(""), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        EXPECT_EQ(Colour_FromAlpha(c.alpha), c.byte);
    }
}

TEST(ColourPacking, LerpRoundsHalvesToEvenAndClearsTheTopByte)
{
    EXPECT_EQ(Colour_Lerp(0x000000, 0x0000FF, 0.5f), 0x000080u);
    EXPECT_EQ(Colour_Lerp(0x000000, 0x000001, 0.5f), 0x000000u);
    EXPECT_EQ(Colour_Lerp(0xFF102030, 0xFF405060, 0.25f), 0x1C2C3Cu);
}
