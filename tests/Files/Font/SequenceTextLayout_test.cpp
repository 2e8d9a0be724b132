// Sequence text on the test font (space 5, letters 10, line height 12): paragraphs, wrapping,
// spacing and alignment of the laid-out lines, worked out by hand from the font's advances; and
// the quads the spaced line renderer puts into the batch.

#include "TextLayoutFixture.h"

#include "Files/Graphics/Graphics_Text_Element.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

// A laid-out line as "[text] x,y w<width> s<word spacing> k<words>", " last" when it ends its paragraph.
std::string Describe(const TextLine& line)
{
    // Streams print floats without trailing zeros, 40 as "40" and 32.5 as "32.5", so whole lines
    // can be compared as strings and a failure shows all their values at once.
    std::ostringstream out;
    out << '[' << Utf8(line.text) << "] " << line.x << ',' << line.y << " w" << line.width << " s" << line.wordSpacing
        << " k" << line.wordCount << (line.lastLine != 0 ? " last" : "");
    return out.str();
}

// What the caller passes besides the text.
struct Input {
    // Cases fill these in order and leave out the rest: {50} changes only the frame width, and {}
    // is wrapped text without alignment in a frame 100 wide.
    int32_t frameWidth = 100, frameHeight = -1, alignment = 0;
    bool wrap = true;
    float characterSpacing = 0, lineSpacing = 0, paragraphSpacing = 0;
};

class SequenceText : public TextLayout {
protected:
    std::vector<std::string> Layout(const std::string& text, const Input& in)
    {
        // Text_LayoutElement takes a pointer to writable characters, so it gets a copy and the
        // caller's text stays as it was.
        std::string copy = text;
        Text_LayoutElement(copy.data(), m_list, in.frameWidth, in.frameHeight, in.alignment, in.wrap,
                           in.characterSpacing, in.lineSpacing, in.paragraphSpacing, &m_width, &m_height);
        std::vector<std::string> lines;
        for (const TextLine& line : m_list.lines)
            lines.push_back(Describe(line));
        return lines;
    }
    // Kept after Layout returns, so that tests can alter the lines and draw them.
    TStringList m_list;
    // No layout gives a size of -7, so a size that was not written shows up.
    float m_width = -7, m_height = -7;
};

constexpr bool WRAP = true, ONE_LINE = false;

// Widths follow from the advances: "ab cd" is 4 * 10 + 5 = 45. Character spacing counts between
// characters only, so with 2 the same line is 45 + 4 * 2 = 53 and, set right in a frame of 60,
// starts at 7.
TEST_F(SequenceText, LinesAreLaidOutInsideTheFrame)
{
    // The wrapping test adds the word to the line without the space before it: "abc de" fits a
    // frame of 50 as 30 + 20, yet the line measures 55. Justifying shares out what is left: "a b
    // c" is 40 wide in a frame of 44, so its two spaces get 2 each. A paragraph's last line gets
    // nothing.
    struct Case {
        const char* what;
        const char* text;
        Input in;
        // Wrapped lines step by line height and line spacing, and by the paragraph spacing too
        // where a paragraph ends: 12 + 2 + 6 = 20. Vertical alignment places the whole block: two
        // lines are 24 high, so in a frame of 60 they start at (60 - 24) / 2 = 18 in the middle
        // and at 36 at the bottom.
        std::vector<std::string> lines;
        // The width is that of the widest line before justifying. The height ends with the last
        // line and has no spacing after it: lines at 0 and 20 give 20 + 12 = 32.
        float width, height;
    } cases[] = {
        {"CR LF CR LF parts two paragraphs, no blank line between",
         "abc\r\n\r\ncde",
         {100, -1, 0, ONE_LINE},
         {"[abc] 0,0 w30 s0 k1", "[cde] 0,12 w30 s0 k1 last"},
         30,
         24},
        {"the same wrapped: each paragraph's line is its last",
         "abc\r\n\r\ncde",
         {},
         {"[abc] 0,0 w30 s0 k1 last", "[cde] 0,12 w30 s0 k1 last"},
         30,
         24},
        {"a frame of -1 puts every word on a line of its own",
         "ab cd e",
         {-1, -1, 0, WRAP, 0, 2},
         {"[ab] 0,0 w20 s0 k1", "[cd] 0,14 w20 s0 k1", "[e] 0,28 w10 s0 k1 last"},
         20,
         40},
        {"wrapping makes a run of spaces one space", "ab   cd", {}, {"[ab cd] 0,0 w45 s0 k2 last"}, 45, 12},
        {"one line keeps the run", "ab   cd", {100, -1, 0, ONE_LINE}, {"[ab   cd] 0,0 w55 s0 k2 last"}, 55, 12},
        {"justified and wrapped: every line but the paragraph's last reaches the frame",
         "a b c de\r\nab cd",
         {44, -1, TEXT_ALIGN_JUSTIFY},
         {"[a b c] 0,0 w40 s2 k3", "[de] 0,12 w20 s0 k1 last", "[ab cd] 0,24 w45 s0 k2 last"},
         45,
         36},
        {"justified on one line each: every line but the final one reaches the widest",
         "ab cd\r\nab\r\nabcd e",
         {100, -1, TEXT_ALIGN_JUSTIFY, ONE_LINE},
         {"[ab cd] 0,0 w45 s10 k2", "[ab] 0,12 w20 s0 k1", "[abcd e] 0,24 w55 s0 k2 last"},
         55,
         36},
        {"paragraph spacing parts wrapped paragraphs",
         "ab\r\ncd",
         {100, -1, 0, WRAP, 0, 2, 6},
         {"[ab] 0,0 w20 s0 k1 last", "[cd] 0,20 w20 s0 k1 last"},
         20,
         32},
        {"paragraph spacing does nothing to lines not wrapped",
         "ab\r\ncd",
         {100, -1, 0, ONE_LINE, 0, 2, 6},
         {"[ab] 0,0 w20 s0 k1", "[cd] 0,14 w20 s0 k1 last"},
         20,
         26},
        {"wrapped text in the middle of the frame",
         "ab\r\ncd",
         {100, 60, TEXT_ALIGN_MIDDLE},
         {"[ab] 0,18 w20 s0 k1 last", "[cd] 0,30 w20 s0 k1 last"},
         20,
         24},
        {"wrapped text at the bottom, centred",
         "ab\r\ncd e",
         {100, 60, TEXT_ALIGN_BOTTOM | TEXT_ALIGN_CENTRE},
         {"[ab] 40,36 w20 s0 k1 last", "[cd e] 32.5,48 w35 s0 k2 last"},
         35,
         24},
        {"no vertical alignment without wrapping; right against the widest",
         "ab\r\ncd e",
         {100, 60, TEXT_ALIGN_BOTTOM | TEXT_ALIGN_RIGHT, ONE_LINE},
         {"[ab] 15,0 w20 s0 k1", "[cd e] 0,12 w35 s0 k2 last"},
         35,
         24},
        {"a word that passes the test overruns by the space before it",
         "abc de",
         {50},
         {"[abc de] 0,0 w55 s0 k2 last"},
         55,
         12},
        {"a word too wide at the very end",
         "ab abcde",
         {30},
         {"[ab] 0,0 w20 s0 k1", "[abcde] 0,12 w50 s0 k1 last"},
         50,
         24},
        {"a word too wide for a line of its own, a space after it",
         "abcde ",
         {30},
         {"[abcde] 0,0 w50 s0 k1 last"},
         50,
         12},
        {"a closed line measures as it is drawn, character spacing and all",
         "ab cd ab",
         {60, -1, TEXT_ALIGN_RIGHT, WRAP, 2},
         {"[ab cd] 7,0 w53 s0 k2", "[ab] 38,12 w22 s0 k1 last"},
         53,
         24},
        {"the spaces that end a paragraph are not part of its last line",
         "ab cd   ",
         {100, -1, TEXT_ALIGN_RIGHT},
         {"[ab cd] 55,0 w45 s0 k2 last"},
         45,
         12},
        {"a paragraph of spaces takes a line's height but makes none",
         "ab\r\n   \r\ncd",
         {100, -1, 0, WRAP, 0, 1, 2},
         {"[ab] 0,0 w20 s0 k1 last", "[cd] 0,30 w20 s0 k1 last"},
         20,
         42},
        {"a leading break gives an empty first paragraph",
         "\r\ncd",
         {100, -1, 0, ONE_LINE},
         {"[] 0,0 w0 s0 k0", "[cd] 0,12 w20 s0 k1 last"},
         20,
         24},
        {"wrapped, the empty first paragraph makes no line", "\n\rcd", {}, {"[cd] 0,12 w20 s0 k1 last"}, 20, 24},
        {"a break at the end adds nothing", "ab\n", {100, -1, 0, WRAP, 0, 3, 4}, {"[ab] 0,0 w20 s0 k1 last"}, 20, 12},
        {"an empty text is an empty block", "", {100, -1, 0, WRAP, 0, 3, 4}, {}, 0, 0},
    };
    // The cases share one list and one pair of sizes, so each also shows that nothing of the case
    // before it is left. The empty text comes last and must clear both.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Layout(c.text, c.in), c.lines);
        EXPECT_FLOAT_EQ(m_width, c.width);
        EXPECT_FLOAT_EQ(m_height, c.height);
    }
}

TEST_F(SequenceText, ANullTextChangesNothing)
{
    // Gives the list a line to lose, so that the null text below can be seen to leave it alone.
    ASSERT_EQ(Layout("ab", {}).size(), 1u);
    float width = -7, height = -7;
    Text_LayoutElement(nullptr, m_list, 100, 100, 0, true, 0, 0, 0, &width, &height);
    EXPECT_EQ(m_list.lines.size(), 1u);
    EXPECT_EQ(Utf8(m_list.lines[0].text), "ab");
    EXPECT_EQ(width, -7);
    EXPECT_EQ(height, -7);
    std::string text = "ab cd";
    // The list still holds "ab" here. The new text has to replace that line, not follow it.
    Text_LayoutElement(text.data(), m_list, 100, 100, 0, true, 0, 0, 0, nullptr, nullptr);
    EXPECT_EQ(Utf8(m_list.lines[0].text), "ab cd") << "the sizes are optional";
}

TEST_F(SequenceText, SpacedLinesWidenEveryCharacterAndEachSpace)
{
    struct Case {
        const char* text;
        float characterSpacing, wordSpacing;
        // The left edge of each quad, which is the pen plus the glyph's offset of 1, less 1. In
        // the second case the pen goes from 10 to 10 + 10 + 2 = 22 for the space, then to 22 + 5 +
        // 2 + 3 = 32. The space has an empty image but still puts in a quad.
        std::vector<float> lefts;
    } cases[] = {
        {"a a", 0, 0, {10, 20, 25}},
        {"a a", 2, 3, {10, 22, 32}},
        {"aza", 2, 0, {10, 24}}, // "z" has no glyph: only the character spacing moves the pen
        {"AW", 0, 0, {10, 16}},  // kerning as the plain renderer: 10 + 10 - 3, offset 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // One element more than the text's length takes in the closing zero, which ends the line
        // for DrawSpaced.
        std::vector<uint32_t> line(c.text, c.text + std::char_traits<char>::length(c.text) + 1);
        Font_Data(0)->DrawSpaced(10, 20, line.data(), 0x00FF00, 0.5f, c.characterSpacing, c.wordSpacing);
        // Counts on Drawn giving only the quads of this case; those of earlier cases would spoil
        // the number of vertices.
        const std::vector<Vertex24> v = Drawn();
        ASSERT_EQ(v.size(), c.lefts.size() * 6);
        for (size_t g = 0; g < c.lefts.size(); ++g) {
            // Each glyph has six vertices, and the first is its top left corner.
            EXPECT_FLOAT_EQ(v[g * 6].x, c.lefts[g]) << g;
            EXPECT_FLOAT_EQ(v[g * 6].y, 19.0f) << "a font without an ascent hangs from the line's top";
            // An alpha of 0.5 is 127.5 of 255, cut down to 127 or 0x7F, above the unchanged
            // colour.
            EXPECT_EQ(v[g * 6].colour, 0x7F00FF00u);
        }
    }
}

TEST_F(SequenceText, TheAscentPlacesTheGlyphsBelowTheLineTop)
{
    CFontZV* font = Font_Data(0);
    // The glyph drops by line height less ascent less offset, 12 - 10 - 1 = 1, which the scale
    // doubles. From a line top of 20 the quad starts at 20 + 2 - 1 = 21.
    font->m_ascender = 10;
    font->m_ascenderOffset = 1;
    font->m_scaleY = 2;
    const uint32_t line[] = {'a', 0};
    font->DrawSpaced(0, 20, line, 0xFFFFFF, 1, 0, 0);
    const std::vector<Vertex24> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].y, 20 + (12 - 10 - 1) * 2 - 1);
}

TEST_F(SequenceText, DrawnLinesTakeTheirPlaceTheDrawColourAndTheirWordSpacing)
{
    // The widest line decides here, not the frame, because the text is not wrapped.
    Layout("ab cd\r\n\r\nd", {45, -1, TEXT_ALIGN_JUSTIFY, ONE_LINE});
    ASSERT_EQ(m_list.lines.size(), 2u);
    m_list.lines[1].x = 7; // as alignment would place it
    GR_SetColour(0x102030);
    GR_SetAlpha(1.0);
    Text_DrawLines(100, 50, m_list, 1);
    const std::vector<Vertex24> v = Drawn();
    // Five characters of "ab cd", the space included, and the "d" make six quads.
    ASSERT_EQ(v.size(), 6 * 6u);
    // "ab cd" justified to the widest line (itself): no word spacing; then "d" at x 7, y 12.
    const float lefts[] = {100, 111, 122, 128, 139, 107};
    for (size_t g = 0; g < 6; ++g) {
        EXPECT_FLOAT_EQ(v[g * 6].x, lefts[g]) << g;
        EXPECT_EQ(v[g * 6].colour, 0xFF102030u);
    }
    EXPECT_FLOAT_EQ(v[0].y, 49);
    // Vertex 30 opens the sixth quad, the "d" of the second line: 50 + 12 - 1 = 61.
    EXPECT_FLOAT_EQ(v[30].y, 61);

    // Written into the line by hand, as justifying would leave it, to show that Text_DrawLines
    // takes the word spacing from each line.
    m_list.lines[0].wordSpacing = 4;
    Text_DrawLines(0, 0, m_list, 0);
    const std::vector<Vertex24> spaced = Drawn();
    ASSERT_EQ(spaced.size(), 6 * 6u);
    // Vertex 18 opens the fourth quad, since the space before "c" has one of its own.
    EXPECT_FLOAT_EQ(spaced[18].x, 29) << "\"c\" after the widened space: 10 + 10 + 5 + 4";
}

TEST_F(SequenceText, EmptyLinesDrawNothing)
{
    // A lone CR is a break too, so the list starts with an empty line. The 12 vertices expected
    // below are those of "a" and "b" alone.
    Layout("\rab", {100, -1, 0, ONE_LINE});
    ASSERT_EQ(m_list.lines.size(), 2u);
    Text_DrawLines(0, 0, m_list, 0);
    EXPECT_EQ(Drawn().size(), 12u);
}

} // namespace
