/*
 * Checks the helpers that build and blend 32-bit colour words with alpha in the top byte. Each
 * test runs a table of inputs against exact words, so a change in rounding, clamping or byte order
 * shows up.
 */
#include "Files/Graphics_API/Graphics_Support_ColourPacking.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ColourPacking, WordsFromChannelsAndAlpha)
{
    struct Case {
        const char* name;
        uint32_t word, expected;
    };
    const Case cases[] = {
        {"WithAlpha", Colour_WithAlpha(0xAA123456, 0x80), 0x80123456u},
        {"SetAlpha", Colour_SetAlpha(0xFF123456, 0), 0x00123456u},
        {"SetAlpha keeps only the low byte's place", Colour_SetAlpha(0x00654321, 0xFF), 0xFF654321u},
        {"MakeARGB", Colour_MakeARGB(0x12, 0x34, 0x56, 0x78), 0x78123456u},
        {"Identity", Colour_Identity(0xDEADBEEF), 0xDEADBEEFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.word, c.expected);
    }
}

TEST(ColourPacking, AlphaByteIsClampedAndTruncated)
{
    struct Case {
        float alpha;
        uint32_t byte;
    };
    // Truncation makes 0.5 * 255 = 127.5 into 127. NaN needs its own row because converting it to
    // an integer is undefined in C++.
    const Case cases[] = {{1.5f, 255}, {1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {-0.2f, 0}, {std::nanf(""), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        EXPECT_EQ(Colour_FromAlpha(c.alpha), c.byte);
    }
}

TEST(ColourPacking, LerpRoundsHalvesToEvenPerChannelAndClearsTheTopByte)
{
    struct Case {
        uint32_t a, b;
        float t;
        uint32_t expected;
    };
    // At 0.25 the first channel is 0x10 + 0.25 * 0x30 = 0x1C. The factor isn't clamped: 2.0 takes
    // 255 to 255 - 510 = -255.
    const Case cases[] = {
        {0x000000, 0x0000FF, 0.5f, 0x000080u}, // 127.5 -> 128
        {0x000000, 0x000001, 0.5f, 0x000000u}, // 0.5 -> 0
        {0x000000, 0x000003, 0.5f, 0x000002u}, // 1.5 -> 2
        {0xFF102030, 0xFF405060, 0.25f, 0x1C2C3Cu}, {0x123456, 0xABCDEF, 0.0f, 0x123456u},
        {0x123456, 0xABCDEF, 1.0f, 0xABCDEFu},      {0x0000FF, 0x000000, 2.0f, 0x000001u}, // -255 keeps its low 8 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a << " " << c.b << " " << c.t);
        EXPECT_EQ(Colour_Lerp(c.a, c.b, c.t), c.expected);
    }
}
