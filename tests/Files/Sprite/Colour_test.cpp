/*
 * Checks the colour conversions between packed integers, three-byte records and HSV triples,
 * mostly from tables of known values. A packed colour holds red in its low byte, green in the
 * second and blue in the third, while a record stores those three bytes in the opposite order.
 * Hue, saturation and value all run from 0 to 255, so a hue is its angle times 255 / 360. The
 * HSV-to-RGB and merge tables send their cases through both the integer and the record routines
 * and expect the same colour, which keeps the two forms in step.
 */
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
        // The hue may miss by 0.25 because the last case uses a round angle: red 128 really gives
        // 128 x 60 / 255 + 240 = 270.12 degrees, or 191.33 against the 191.25 listed. The margin
        // still rejects a rounded hue, since 42 and 43 both lie 0.5 from 42.5.
        EXPECT_NEAR(hsv.h, c.h, 0.25f);
        EXPECT_FLOAT_EQ(hsv.s, c.s);
        EXPECT_FLOAT_EQ(hsv.v, c.v);
    }
}

TEST(ColourConversion, HSVToRGBOfKnownTriples)
{
    struct Case {
        float h, s, v;
        uint32_t colour;
    };
    // With saturation 0 the hue has no effect, so hue 123 at full value gives plain white.
    const Case cases[] =
        {
            {255, 255, 255, 0x0000FF}, // hue 255 is 360 degrees, that is 0: red
            {0, 255, 255, 0x0000FF},      {85, 255, 255, 0x00FF00},     {170, 255, 255, 0xFF0000},
            {0, 0, 128, 0x808080},        {123, 0, 255, 0xFFFFFF},      {0, 0, 0, 0x000000},
            {42.5f, 255, 255, 0x00FFFF},                                // sector 1 starts exactly at 60 degrees
            {212.5f, 255, 255, 0xFF00FF}, {21.25f, 255, 255, 0x0080FF}, // 30 degrees: green 127.5 + 0.5 truncates to
                                                                        // 128
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << " " << c.s << " " << c.v);
        HSVColour hsv{};
        HSV_Set(&hsv, c.h, c.s, c.v);
        EXPECT_EQ(HSVToRGB(&hsv), c.colour);
        RGBBytes bytes{};
        HSVToRGBBytes(&bytes, &hsv);
        EXPECT_EQ(RGBBytes_ToInt(&bytes), c.colour);
    }
}

TEST(ColourConversion, HSVSetClampsEachComponent)
{
    HSVColour hsv{};
    // -4 rises to 0, while 300 and 255.5 drop to 255.
    HSV_Set(&hsv, -4, 300, 255.5f);
    EXPECT_EQ(hsv.h, 0.0f);
    EXPECT_EQ(hsv.s, 255.0f);
    EXPECT_EQ(hsv.v, 255.0f);
}

TEST(ColourConversion, EveryGreyAndPrimaryRampSurvivesARoundTrip)
{
    for (uint32_t level = 0; level < 256; level++) {
        // The five colours are a grey, a red, a green, a blue and a yellow of the same level. No
        // product carries into the next byte, as 255 x 0x010101 is 0xFFFFFF. The comparison is
        // exact, so a channel that comes back one step too low fails.
        for (const uint32_t colour : {level * 0x010101u, level, level << 8, level << 16, level * 0x000101u}) {
            HSVColour hsv{};
            RGBToHSV(&hsv, colour);
            ASSERT_EQ(HSVToRGB(&hsv), colour) << std::hex << colour;
        }
    }
}

TEST(ColourConversion, ThreeByteRecordsStoreBlueGreenRed)
{
    RGBBytes record{};
    RGBBytes_Set(&record, 0x11, 0x22, 0x33);
    EXPECT_EQ(record.bytes[0], 0x33);
    EXPECT_EQ(record.bytes[1], 0x22);
    EXPECT_EQ(record.bytes[2], 0x11);
    EXPECT_EQ(RGBBytes_ToInt(&record), 0x332211u);

    HSVColour fromRecord{}, fromColour{};
    RGBBytesToHSV(&fromRecord, &record);
    RGBToHSV(&fromColour, 0x332211);
    EXPECT_FLOAT_EQ(fromRecord.h, fromColour.h);
    EXPECT_FLOAT_EQ(fromRecord.s, fromColour.s);
    EXPECT_FLOAT_EQ(fromRecord.v, fromColour.v);

    RGBBytes reversed{};
    RGBBytes_Reverse(&reversed, &record);
    EXPECT_EQ(RGBBytes_ToInt(&reversed), 0x112233u);
    // Source and destination are the same record here, so the outer bytes must be swapped through
    // a copy: overwriting byte 0 and then reading it for byte 2 would give 0x112211.
    RGBBytes_Reverse(&record, &record); // in place
    EXPECT_EQ(RGBBytes_ToInt(&record), 0x112233u);
}

TEST(ColourConversion, MergeRoundsHalvesToEvenAndKeepsTheLowByte)
{
    struct Case {
        uint32_t a, b;
        float t;
        uint32_t merged;
    };
    // The channels are extrapolated without clamping: 0 + 255 x 2 = 510 is 0x1FE, of which 0xFE
    // stays, and 255 + (0 - 255) x -1 comes to the same 510.
    const Case cases[] = {
        {0x000000, 0xFFFFFF, 0.5f, 0x808080},  // 127.5 rounds to 128 (even)
        {0x000000, 0x010101, 0.5f, 0x000000},  // 0.5 rounds to 0 (even)
        {0x000000, 0x030303, 0.5f, 0x020202},  // 1.5 rounds to 2
        {0x000000, 0xFFFFFF, 2.0f, 0xFEFEFE},  // 510 keeps its low byte
        {0x102030, 0x405060, 0.0f, 0x102030},  // t = 0: the first colour
        {0x102030, 0x405060, 1.0f, 0x405060},  // t = 1: the second
        {0xFF0000FF, 0xFF0000FF, 0.5f, 0xFF},  // the top byte is 0
        {0x0000FF, 0x000000, -1.0f, 0x0000FE}, // 510 again, extrapolated the other way
        {0x0000FF, 0x000000, std::numeric_limits<float>::quiet_NaN(), 0},
        {0x0000FF, 0x000000, 1e30f, 0}, // a float that large is a multiple of 256
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a << " " << c.b << " " << c.t);
        EXPECT_EQ(Colour_Merge(c.a, c.b, c.t), c.merged);
        RGBBytes ra{}, rb{}, out{};
        RGBBytes_Set(&ra, c.a & 0xFF, (c.a >> 8) & 0xFF, (c.a >> 16) & 0xFF);
        RGBBytes_Set(&rb, c.b & 0xFF, (c.b >> 8) & 0xFF, (c.b >> 16) & 0xFF);
        RGBBytes_Merge(&out, &ra, &rb, c.t);
        EXPECT_EQ(RGBBytes_ToInt(&out), c.merged);
    }
}

TEST(ColourConversion, PackAlphaSaturatesAndTruncates)
{
    struct Case {
        float alpha;
        uint32_t packed;
    };
    // The alpha is scaled by 255 and cut, so 0.5 gives 127.5 and is stored as 0x7F. NaN counts as
    // 0. The top byte 0xAB of the input is replaced and leaves no trace in the result.
    const Case cases[] = {{1.5f, 0xFF123456},  {1.0f, 0xFF123456},          {0.5f, 0x7F123456}, {0.0f, 0x00123456},
                          {-0.1f, 0x00123456}, {std::nanf(""), 0x00123456}, {1e30f, 0xFF123456}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        EXPECT_EQ(Colour_PackAlpha(0xAB123456, c.alpha), c.packed);
    }
}
