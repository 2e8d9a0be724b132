// Text layout on a font of known advances (space 5, letters 10, "W" 20 with kerning -3 after "A",
// line height 12): splitting into lines at breaks and widths, measuring, and the quads each
// drawing form puts into the batch on the recording device.

#include "TextLayoutFixture.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Without a width only breaks split the text; with one, a line also ends at the spaces before a
// word that would pass it. "ab cd" in 30 measures 20 + 5 = 25 up to the space, and the c would
// make 35, so "cd" moves down and the space is dropped.
TEST_F(TextLayout, TextsSplitAtBreaksAndWidths)
{
    // CR LF and LF CR count as one break, but two equal characters count as two. A break at the
    // end opens no further line, while one at the start gives an empty line. Spaces at the end of
    // the text go when a width is given, yet those before a break stay.
    struct Case {
        const char* text;
        int32_t width;
        std::vector<std::string> lines;
    } cases[] = {
        {"abc\r\ndef", -1, {"abc", "def"}},
        {"abc\n\rdef", -1, {"abc", "def"}},
        {"abc\n\ndef", -1, {"abc", "", "def"}},
        {"abc\r\rdef", -1, {"abc", "", "def"}},
        {"abc\r\n\r\ndef", -1, {"abc", "", "def"}},
        {"abc\n", -1, {"abc"}},
        {"\nabc", -1, {"", "abc"}},
        {"", -1, {}},
        {"abc  \nd", -1, {"abc  ", "d"}},
        {"ab cd ee", -1, {"ab cd ee"}},
        {"ab cd", 30, {"ab", "cd"}},
        {"ab cd", 25, {"ab", "cd"}},
        {"ab  cd", 30, {"ab", "cd"}},
        {"abcdee", 25, {"abcdee"}},
        {"aaaa bb", 35, {"aaaa", "bb"}},
        {"abc  ", 100, {"abc"}},
        {"abc  \nd", 100, {"abc  ", "d"}},
        {"ab\r\ncd", 100, {"ab", "cd"}},
        {"a  b", 100, {"a  b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)) + " in " + std::to_string(c.width));
        EXPECT_EQ(Split(c.text, c.width), c.lines);
    }
    // A word wider than the width, such as "abcdee" at 60 in 25, is kept whole on its own line and
    // raises no message.
    EXPECT_EQ(OutputText(), "");
}

// What counts is the single character: in 15 the word "ab" is 20 wide and still passes, because
// each letter is 10, but the "W" is 20 and ends the split. Lines found before it are kept and the
// rest, here "cd", is lost.
TEST_F(TextLayout, ACharacterWiderThanTheWidthStopsTheSplitting)
{
    struct Case {
        const char* text;
        int32_t width;
        std::vector<std::string> lines;
        const char* message;
    } cases[] = {
        {"W", 15, {}, "string \"W\" with width 15 - unable to fit\n"},
        {"ab W cd", 15, {"ab"}, "string \"ab W cd\" with width 15 - unable to fit\n"},
        {"ab", 0, {}, "string \"ab\" with width 0 - unable to fit\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The message is looked for at the very start of the output, so text from the case before
        // must be gone.
        ClearConsoles();
        EXPECT_EQ(Split(c.text, c.width), c.lines);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix check.
        EXPECT_EQ(OutputText().rfind(c.message, 0), 0u) << OutputText();
        EXPECT_NE(OutputText().find("callstack - "), std::string::npos);
    }
}

TEST_F(TextLayout, OlderGamesBreakLinesAtHashes)
{
    g_GameMajorVersion = 1;
    EXPECT_EQ(Split("ab#cd", -1), (std::vector<std::string>{"ab", "cd"}));
    // The text is ab\#cd: a backslash before the hash keeps it as a character, and the backslash
    // itself is removed.
    EXPECT_EQ(Split("ab\\#cd", -1), (std::vector<std::string>{"ab#cd"}));
    g_GameMajorVersion = 2;
    EXPECT_EQ(Split("ab#cd", -1), (std::vector<std::string>{"ab#cd"}));
}

TEST_F(TextLayout, MeasuresFollowTheLinesAndTheSeparation)
{
    // The width is that of the widest line, here "abc" with 30.
    EXPECT_EQ(Width("ab\nabc"), 30);
    // Wrapped at 30 the text becomes "aa" and "bb", each 20 wide; on one line it would be 45.
    EXPECT_EQ(Width("aa bb", 30), 20);
    EXPECT_EQ(Width("AW"), 30) << "kerning is not measured";
    EXPECT_EQ(Width(""), 0);
    EXPECT_EQ(Height("M"), 12);
    EXPECT_EQ(Height("a\nb\nc"), 36);
    // The last line adds its own height and the lines above it add the separation: 12 + 2 x 20 =
    // 52. With the default it is 12 + 2 x 12 = 36.
    EXPECT_EQ(Height("a\nb\nc", 20), 52);
    EXPECT_EQ(Height("a\nb\nc", 0), 12) << "a separation of 0 stacks the lines";
    EXPECT_EQ(Height(""), 0);
    EXPECT_EQ(GR_Text_Width(nullptr, -1, -1), 0);
    EXPECT_EQ(GR_Text_Height(nullptr, -1, -1), 0);
}

TEST_F(TextLayout, GlyphQuadsShowTheirImageWithABorderTexel)
{
    std::string text = "AW";
    GR_Text_Draw(10, 20, text.data(), -1, -1);
    const std::vector<Vertex24> v = Drawn();
    // Six vertices for each glyph, as two triangles; index 0 is the top-left corner and index 2
    // the bottom-right.
    ASSERT_EQ(v.size(), 12u);
    // "A": offset 1, 6 x 10 at (10, 2) on the 64 x 32 page.
    EXPECT_FLOAT_EQ(v[0].x, 10.0f);
    // The border makes the 6 x 10 image an 8 x 12 quad. Its left is pen 10 + offset 1 - 1 = 10,
    // its top 20 - 1 = 19, and its far corner (18, 31). The texture side grows likewise, from (9,
    // 1) to (17, 13).
    EXPECT_FLOAT_EQ(v[0].y, 19.0f);
    EXPECT_FLOAT_EQ(v[2].x, 18.0f);
    EXPECT_FLOAT_EQ(v[2].y, 31.0f);
    EXPECT_FLOAT_EQ(v[0].u, 9.0f / 64);
    EXPECT_FLOAT_EQ(v[0].v, 1.0f / 32);
    EXPECT_FLOAT_EQ(v[2].u, 17.0f / 64);
    EXPECT_FLOAT_EQ(v[2].v, 13.0f / 32);
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
    // "W" after "A": the pen moves 10, then -3 for the pair; its offset is 0.
    EXPECT_FLOAT_EQ(v[6].x, 16.0f);
}

// Expected positions include the one-texel border. Centring moves the left edge by half the line,
// 10 - 20 / 2 = 0, and right alignment by the whole line, 10 - 20 = -10. Vertically the unaligned
// top is 19, so the middle gives 19 - 12 = 7 and the bottom 19 - 24 = -5.
TEST_F(TextLayout, LinesAlignHorizontallyAndVertically)
{
    struct Case {
        int32_t halign, valign;
        bool colour;
        int32_t separation;
        float firstLeft, firstTop, secondTop;
    } cases[] = {
        {0, 0, false, -1, 10, 19, 31},  {1, 0, false, -1, 0, 19, 31}, // "ab" is 20 wide
        {2, 0, false, -1, -10, 19, 31}, {0, 1, false, -1, 10, 7, 19}, // H / 2 + (L - 1) x sep / 2 = 12
        {0, 2, false, -1, 10, -5, 7},                                 // H + (L - 1) x sep = 24
        {0, 0, false, 0, 10, 19, 31},                                 // 0 stands for the line height
        {0, 0, true, 0, 10, 19, 19},                                  // the colour form stacks lines at 0
        {0, 1, true, 20, 10, -1, 19},                                 // L x sep / 2 = 20
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.halign << " " << c.valign << " " << c.colour << " " << c.separation);
        GR_Text_SetHAlign(c.halign);
        GR_Text_SetVAlign(c.valign);
        std::string text = "ab\nab";
        // The two forms are told apart because they treat a separation of 0 differently and also
        // centre vertically by different sums: with 20 the colour form moves up by 2 x 20 / 2 =
        // 20, from 19 to -1.
        if (c.colour)
            GR_Text_DrawColour(10, 20, text.data(), c.separation, -1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1.0f);
        else
            GR_Text_Draw(10, 20, text.data(), c.separation, -1);
        const std::vector<Vertex24> v = Drawn();
        // Four glyphs of six vertices, so index 12 is the top-left corner of the second line.
        ASSERT_EQ(v.size(), 24u);
        EXPECT_FLOAT_EQ(v[0].x, c.firstLeft);
        EXPECT_FLOAT_EQ(v[0].y, c.firstTop);
        EXPECT_FLOAT_EQ(v[12].y, c.secondTop);
    }
}

// The share of the gradient depends on the line's own width: the right edge of the first "a" is at
// 10 of 20, so half way, while in "abcd" it is at 10 of 40, a quarter. The indices checked are all
// top corners.
TEST_F(TextLayout, TheColourFormsRunOneGradientAcrossEachLine)
{
    std::string text = "ab\nabcd";
    GR_Text_DrawColour(0, 0, text.data(), -1, -1, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1.0f);
    const std::vector<Vertex24> v = Drawn();
    ASSERT_EQ(v.size(), 36u);
    // Corners of each quad: top-left, top-right, bottom-right (twice), bottom-left, top-left.
    EXPECT_EQ(v[0].colour, 0xFF0000FFu);
    EXPECT_EQ(v[1].colour, (0xFF000000u | Colour_Merge(0x0000FF, 0xFF0000, 0.5f)));
    EXPECT_EQ(v[7].colour, 0xFFFF0000u) << "the line's right edge takes colour 2";
    EXPECT_EQ(v[12].colour, 0xFF0000FFu) << "every line starts at colour 1";
    EXPECT_EQ(v[13].colour, (0xFF000000u | Colour_Merge(0x0000FF, 0xFF0000, 0.25f)));
    // Index 31 is the top-right corner of the sixth glyph, "d", where the second line ends.
    EXPECT_EQ(v[31].colour, 0xFFFF0000u);
}

TEST_F(TextLayout, CornerIdsMarkTheLowestBitsOfRedAndBlue)
{
    g_ShaderCornerId = true;
    // This grey has the lowest bit of each channel clear, so a bit set as a corner id shows up in
    // the vertex colour.
    GR_SetColour(0x808080);
    std::string text = "a";
    GR_Text_Draw(0, 0, text.data(), -1, -1);
    const std::vector<Vertex24> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    // Top-left carries no bit, top-right bit 0, bottom-right bit 16 and bottom-left both.
    EXPECT_EQ(v[0].colour, 0xFF808080u);
    EXPECT_EQ(v[1].colour, 0xFF808081u);
    EXPECT_EQ(v[2].colour, 0xFF818080u);
    EXPECT_EQ(v[4].colour, 0xFF818081u);
}

// Below 0.001 degrees the text is laid out unturned; from that value on the rotated path is taken,
// which places the first corner differently.
TEST_F(TextLayout, TurnedTextRotatesFromAThousandthOfADegree)
{
    for (float angle : {0.0009f, 0.001f, 90.0f}) {
        SCOPED_TRACE(angle);
        std::string text = "a";
        GR_Text_DrawTransformed(10, 20, text.data(), -1, -1, 1.0f, 1.0f, angle);
        const std::vector<Vertex24> v = Drawn();
        ASSERT_EQ(v.size(), 6u);
        // The factor is pi / 180, turning degrees into radians.
        const float a = angle * 0.017453292f;
        if (angle < 0.001f) {
            EXPECT_FLOAT_EQ(v[0].x, 10.0f);
            EXPECT_FLOAT_EQ(v[0].y, 19.0f) << "pen y - y scale";
        } else {
            // At 0.001 degrees the sine is about 0.00002, below the tolerance, so the top is
            // expected close to 21 and not at the unturned 19; that tells the two paths apart. At
            // 90 degrees the corner is (9, 20).
            EXPECT_NEAR(v[0].x, 10 + std::cos(a) - 1, 1e-4);
            EXPECT_NEAR(v[0].y, 20 - std::sin(a) + 1, 1e-4);
            // The glyph's top edge runs along the line: 8 texels wide.
            EXPECT_NEAR(v[1].x - v[0].x, 8 * std::cos(a), 1e-4);
            // Screen y grows downwards, so a positive angle turns the line upwards: at 90 degrees
            // the edge goes from the corner to 8 above it.
            EXPECT_NEAR(v[1].y - v[0].y, -8 * std::sin(a), 1e-4);
        }
    }
}

// An unknown alignment becomes 0 instead of being ignored: the vertical one stands at 2 before -1
// is set, and then reads 0.
TEST_F(TextLayout, TheDrawStateKeepsOnlyKnownValues)
{
    GR_Text_SetHAlign(5);
    EXPECT_EQ(GR_Text_GetHAlign(), 0);
    GR_Text_SetVAlign(2);
    EXPECT_EQ(GR_Text_GetVAlign(), 2);
    GR_Text_SetVAlign(-1);
    EXPECT_EQ(GR_Text_GetVAlign(), 0);
    GR_Text_SetFont(0);
    EXPECT_EQ(GR_Text_GetFont(), 0);
    // The number of a deleted font is no longer accepted, so setting it again gives -1.
    Font_Delete(0);
    GR_Text_SetFont(0);
    EXPECT_EQ(GR_Text_GetFont(), -1);
    // The default font draws now: the built-in font of newer games.
    EXPECT_STREQ(GR_Text_SelectFont()->GetName(), "Roboto Mono");
    EXPECT_GT(Height("M"), 10);
}

TEST_F(TextLayout, ThePlainAndTurnedDrawsAreTimedAsText)
{
    std::string text = "AW";
    const struct {
        const char* what;
        std::function<void()> draw;
        bool timed;
    } cases[] = {
        {"plain", [&] { GR_Text_Draw(0, 0, text.data(), -1, -1); }, true},
        {"transformed", [&] { GR_Text_DrawTransformed(0, 0, text.data(), -1, -1, 2, 2, 30); }, true},
        {"colour forms",
         [&] {
             GR_Text_DrawColour(0, 0, text.data(), -1, -1, 0, 0, 0, 0, 1);
             GR_Text_DrawTransformedColour(0, 0, text.data(), -1, -1, 1, 1, 0, 0, 0, 0, 0, 1);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Beginning a frame already leaves one marker open, so the count is 1 before any drawing.
        // A timed draw adds the marker at index 1 and closes it, which brings the depth back to 1.
        GR_Profile_BeginFrame();
        c.draw();
        EXPECT_EQ(g_FrameProfile.depth, 1) << "the section is closed again";
        ASSERT_EQ(g_FrameProfile.count, c.timed ? 2 : 1);
        if (c.timed) {
            EXPECT_STREQ(g_FrameProfile.markers[1].name, "Text");
            EXPECT_EQ(g_FrameProfile.markers[1].colour, 0xFFFFFF00u) << "opaque, so its bar shows";
        }
        // No frame end is called here, so the flag is dropped by hand before the next case and the
        // tests after.
        g_FrameProfile.initialised = false;
    }
}

} // namespace
