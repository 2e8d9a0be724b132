// The error box's text fitted to a screen: long lines wrapped at spaces (or within a long word,
// never inside a character), rows of one character cut, lines past the screen's height counted in
// one line, and the text's own line breaks kept.

#include "Host/Window/ErrorBoxFit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Cuts the text at each lineEnd and keeps empty rows, so "a\nb\n" gives "a", "b" and "". The tests
// rely on that last empty row to see whether a closing line break survived.
std::vector<std::string> Rows(const std::string& text, const std::string& lineEnd)
{
    std::vector<std::string> rows;
    size_t at = 0;
    // The equal case matters: after a closing lineEnd, at is text.size(), and one more pass adds
    // the empty row.
    while (at <= text.size()) {
        const size_t end = text.find(lineEnd, at);
        rows.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + lineEnd.size();
    }
    return rows;
}

// Checks each lead byte against the continuation bytes it calls for. A cut inside a character
// fails on both sides: the first row ends too early for its lead byte, and the next one starts
// with a continuation byte, which gets length 0.
bool ValidUtf8(const std::string& row)
{
    for (size_t i = 0; i < row.size();) {
        const auto lead = static_cast<unsigned char>(row[i]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > row.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(row[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

std::string Repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}
} // namespace

TEST(ErrorBoxFit, ShortTextStaysAsItIs)
{
    const std::string text = "\r\n___\r\nERROR in\r\naction number 1\r\n\r\nsmall";
    EXPECT_EQ(host::FitErrorBoxText(text, 800, 600), text);
    // The text now mixes "\r\n" with a lone "\n", and both kinds must come back unchanged.
    EXPECT_EQ(host::FitErrorBoxText(text + "\n", 800, 600), text + "\n");
    const std::string wide = Repeated("word ", 400);
    EXPECT_EQ(host::FitErrorBoxText(wide, 0, 0), wide) << "an unknown screen leaves the text whole";
}

TEST(ErrorBoxFit, LongLinesWrapToTheWidth)
{
    struct Case {
        const char* name;
        std::string line;
        int32_t width;
    } cases[] = {
        {"words on a small screen", Repeated("the message goes on ", 30), 800},
        {"words on a wide screen", Repeated("the message goes on ", 60), 1920},
        {"capitals", Repeated("WWWWW MMMMM ", 40), 800},
        {"one long word", std::string(500, 'x'), 800},
        {"letters of two bytes", Repeated("\xC3\xA9t\xC3\xA9 ", 200), 800},
        {"letters of three bytes, no space", Repeated("\xE6\xBC\xA2", 300), 640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "header\r\n" + c.line + "\r\nfooter";
        // The height of 2000 leaves room for all the rows, so only the wrapping is tested and no
        // row is replaced by a count.
        const std::vector<std::string> rows = Rows(host::FitErrorBoxText(text, c.width, 2000), "\r\n");
        // Header, footer and at least two rows between them: every case has to wrap.
        ASSERT_GE(rows.size(), 4u);
        EXPECT_EQ(rows.front(), "header");
        EXPECT_EQ(rows.back(), "footer");
        std::string joined;
        for (size_t i = 1; i + 1 < rows.size(); ++i) {
            const std::string& row = rows[i];
            EXPECT_TRUE(ValidUtf8(row)) << row;
            // Within the screen, less the box's margins; and but for the line's last row, more than
            // half full.
            EXPECT_LE(host::ErrorBoxLineWidth(row), c.width - 40) << row;
            // The line's last row holds whatever is left over, so it has no lower bound. At a
            // width of 800 the other rows must measure from 267 to 760.
            if (i + 2 < rows.size()) {
                EXPECT_GT(host::ErrorBoxLineWidth(row), c.width / 3) << row;
            }
            // The index in the line just past this row. If a space stands there, the break
            // swallowed it and it is put back; a break inside a long word finds a letter there and
            // adds nothing.
            const size_t next = joined.size() + row.size();
            const bool brokenAtSpace = next < c.line.size() && c.line[next] == ' ';
            joined += row + (brokenAtSpace ? " " : "");
        }
        EXPECT_EQ(joined, c.line) << "the rows hold the line whole, less the spaces they break at";
    }
}

// The estimate holds the widest Latin letters of a 12-point sans-serif face at 100 dots an inch
// (17 pixels high): "W" 16 pixels, "m" 14, a lower-case letter 9.5, a digit or '#' 9.5, a space 4.7.
TEST(ErrorBoxFit, WidthEstimateHoldsTheFontsLetters)
{
    struct Case {
        const char* line;
        int32_t atLeast;
    } cases[] = {
        {"WWWWWWWWWW", 160},
        {"mmmmmmmmmm", 140},
        {"abcdeghnop", 95},
        {"0123456789", 95},
        {"##########", 95},
        {"          ", 47},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_GE(host::ErrorBoxLineWidth(c.line), c.atLeast);
        // Integer arithmetic: 95 allows up to 123, 160 up to 208, and the empty line must measure
        // exactly 0.
        EXPECT_LE(host::ErrorBoxLineWidth(c.line), c.atLeast * 13 / 10) << "not so wide that lines wrap early";
    }
    // Two characters of three bytes each make 36, so each counts 18: the width goes by characters,
    // not by bytes.
    EXPECT_EQ(host::ErrorBoxLineWidth("\xE6\xBC\xA2\xE5\xAD\x97"), 36)
        << "a character of another script, a whole height";
}

TEST(ErrorBoxFit, WordsBreakAtSpacesWhereAnyFits)
{
    const std::string line = Repeated("alpha beta gamma delta ", 20);
    // The text has no line break of its own, and the wrapped rows are then expected to be joined
    // by a plain "\n". A "\r" left at a row's end would fail the word check below.
    const std::vector<std::string> rows = Rows(host::FitErrorBoxText(line, 800, 2000), "\n");
    // With a single row the loop below would check nothing and still pass.
    ASSERT_GT(rows.size(), 1u);
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]);
        EXPECT_NE(rows[i].back(), ' ');
        EXPECT_NE(rows[i + 1].front(), ' ');
        // In a row without a space rfind gives npos, and npos + 1 wraps to 0, so the whole row is
        // taken as the word.
        const std::string last = rows[i].substr(rows[i].rfind(' ') + 1);
        EXPECT_TRUE(last == "alpha" || last == "beta" || last == "gamma" || last == "delta") << "no word is split";
    }
}

TEST(ErrorBoxFit, RulesAreCutNotWrapped)
{
    for (const char mark : {'#', '_', '='}) {
        SCOPED_TRACE(mark);
        const std::string rule(92, mark);
        const std::string text = rule + "\nERROR in\n" + rule + "\n";
        const std::vector<std::string> rows = Rows(host::FitErrorBoxText(text, 640, 600), "\n");
        // Rule, message, rule and the empty row after the closing break. A wrapped rule would add
        // rows.
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_LT(rows[0].size(), rule.size());
        EXPECT_GT(rows[0].size(), 40u) << "the rule still spans the box";
        EXPECT_EQ(rows[0].find_first_not_of(mark), std::string::npos);
        EXPECT_EQ(rows[1], "ERROR in");
        EXPECT_EQ(rows[2], rows[0]);
        EXPECT_EQ(rows[3], "");
    }
    // The same length as the rules above, but a letter counts as text, so the part that does not
    // fit goes to a second row instead of being dropped.
    const std::vector<std::string> word = Rows(host::FitErrorBoxText(std::string(92, 'x'), 640, 600), "\n");
    EXPECT_EQ(word.size(), 2u) << "a word of one letter is wrapped whole";
}

TEST(ErrorBoxFit, LinesPastTheHeightAreCounted)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "frame " + std::to_string(i) + "\r\n";
    // At 24 pixels a row and 120 kept free, a height of 600 allows at most 20 rows and 1080 at
    // most 40, so 100 frames overflow both.
    for (const int32_t height : {600, 1080}) {
        SCOPED_TRACE(height);
        std::vector<std::string> rows = Rows(host::FitErrorBoxText(text, 1024, height), "\r\n");
        ASSERT_EQ(rows.back(), "") << "the text's last line break is kept";
        rows.pop_back();
        ASSERT_GT(rows.size(), 4u);
        // The box's lines (at most 24 pixels each) leave room for its margins and buttons.
        EXPECT_LE(rows.size() * 24, size_t(height) - 120);
        // The last row is the count, the others are frames. With 20 rows, 19 frames are kept, the
        // last of them "frame 18", and the count says 81.
        const size_t kept = rows.size() - 1;
        EXPECT_EQ(rows[0], "frame 0");
        EXPECT_EQ(rows[kept - 1], "frame " + std::to_string(kept - 1));
        EXPECT_EQ(rows.back(), "... and " + std::to_string(100 - kept) + " more lines (\"Copy\" takes the whole text)");
    }
    EXPECT_EQ(host::FitErrorBoxText(text, 1024, 4000), text) << "a screen tall enough shows every line";
}
