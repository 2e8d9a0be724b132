#include "Files/Graphics_API/Graphics_ColourRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(ColourConversion, RGBToHSVOfKnownColours)
{
    struct Case {
        uint32_t colour;
        float h, s, v;
    };
    const Case cases[] = {
        {0x0000FF, 0, 255, 255},                  // red
        {0x00FF00, 85, 255, 255},                 // green, 120 degrees
        {0xFF0000, 170, 255, 255},                // blue, 240 degrees
        {0x00FFFF, 42.5f, 255, 255},              // yellow, 60 degrees: not rounded
        {0xFF00FF, 212.5f, 255, 255},             // magenta, 300 degrees
        {0x000000, 0, 0, 0},                      // black
        {0x808080, 0, 0, 128},                    // grey: no hue
        {0xFF000080, 0, 255, 128},                // top byte ignored
        {0xFF0080, 255.0f * 270 / 360, 255, 255}, // red half, blue full: (r - g) x 60 / delta + 240 = 270 degrees
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        HSVColour hsv{};
        EXPECT_EQ(RGBToHSV(&hsv, c.colour), &hsv);
        EXPECT_NEAR(hsv.h, c.h, 0.25f);
        EXPECT_FLOAT_EQ(hsv.s, c.s);
        EXPECT_FLOAT_EQ(hsv.v, c.v);
    }
}

TEST(ColourConversion, HSVSetClampsEachComponent)
{
    HSVColour hsv{};
    HSV_Set(&hsv, -4, 300, 255.5f);
    EXPECT_EQ(hsv.h, 0.0f);
    EXPECT_EQ(hsv.s, 255.0f);
    EXPECT_EQ(hsv.v, 255.0f);
}

TEST(ColourConversion, EveryGreyAndPrimaryRampSurvivesARoundTrip)
{
    for (uint32_t level = 0; level < 256; level++) {
        for (const uint32_t colour : {level * 0x010101u, level, level << 8, level << 16, level * 0x000101u}) {
            HSVColour hsv{};
            RGBToHSV(&hsv, colour);
            ASSERT_EQ(HSVToRGB(&hsv), colour) << std::hex << colour;
        }
    }
}

TEST(ColourConversion, PackAlphaSaturatesAndTruncates)
{
    struct Case {
        float alpha;
        uint32_t packed;
    };
    const Case cases[] = {{1.5f, 0xFF123456},  {1.0f, 0xFF123456},          {0.5f, 0x7F123456}, {0.0f, 0x00123456},
                          {-0.1f, 0x00123456}, {std::nanf(""), 0x00123456}, {1e30f, 0xFF123456}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        EXPECT_EQ(Colour_PackAlpha(0xAB123456, c.alpha), c.packed);
    }
}
