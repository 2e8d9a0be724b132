// Layout of sequence text: paragraphs at runs of CR and LF, words wrapped to the frame width, lines
// placed from the top of the block and aligned inside the frame; and the drawing of the lines.

#include "Files/Graphics/Graphics_Text_Element.h"

#include "Files/Font/Font_Main.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Support/Support_UTF8.h"

#include <algorithm>
#include <vector>

namespace {
constexpr uint32_t CR = 13, LF = 10, SPACE = 32;

struct Paragraph {
    int32_t start, length;
};

// Every run of CR and LF ends a paragraph and is zeroed; the text after the last run is one when
// it is not empty.
std::vector<Paragraph> SplitParagraphs(uint32_t* buf, int32_t n)
{
    std::vector<Paragraph> paragraphs;
    int32_t start = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (buf[i] != CR && buf[i] != LF)
            continue;
        paragraphs.push_back({start, i - start});
        while (i < n && (buf[i] == CR || buf[i] == LF))
            buf[i++] = 0;
        start = i--;
    }
    if (start < n)
        paragraphs.push_back({start, n - start});
    return paragraphs;
}

int32_t CountWords(const uint32_t* text)
{
    int32_t words = 0;
    for (const uint32_t* c = text; *c != 0; ++c)
        words += *c != SPACE && (c == text || c[-1] == SPACE);
    return words;
}

int32_t CountSpaces(const uint32_t* text)
{
    int32_t spaces = 0;
    for (const uint32_t* c = text; *c != 0; ++c)
        spaces += *c == SPACE;
    return spaces;
}

class ElementLayout {
public:
    ElementLayout(TStringList& list, CFontZV& font, int32_t frameWidth, float characterSpacing, float lineSpacing)
        : m_list(list), m_font(font), m_frameWidth(static_cast<float>(frameWidth)),
          m_characterSpacing(characterSpacing), m_lineSpacing(lineSpacing),
          m_lineHeight(static_cast<float>(font.m_lineHeight)),
          m_spaceWidth(static_cast<float>(font.GetGlyphShift(SPACE)) + characterSpacing)
    {
    }

    // A paragraph's words, wrapped to the frame width; runs of spaces become one space. False when
    // the paragraph holds nothing but spaces and makes no line.
    bool Wrapped(Paragraph paragraph)
    {
        uint32_t* buf = m_list.buffer.data();
        int32_t i = paragraph.start, end = paragraph.start + paragraph.length;
        while (i < end && buf[i] == SPACE)
            ++i;
        if (i == end)
            return false;
        int32_t lineStart = i, words = 0;
        float lineWidth = 0.0f;
        while (i < end) {
            const int32_t wordStart = i;
            while (i < end && buf[i] != SPACE)
                ++i;
            const int32_t wordEnd = i;
            end = CollapseSpaces(wordEnd, end);
            const float wordWidth = m_font.TextWidthN(buf + wordStart, wordEnd - wordStart, m_characterSpacing);
            // The space before the word is not part of the test: a word that passes may overrun by it.
            if (wordWidth + lineWidth > m_frameWidth) {
                if (words > 0) {
                    // The closed line is measured as it is drawn, not by the running sum of the test.
                    buf[wordStart - 1] = 0;
                    Append(lineStart, Measure(lineStart, wordStart - 1), words);
                    lineStart = wordStart;
                    lineWidth = wordWidth;
                    words = 1;
                } else {
                    // Wider than the frame on its own: a line of its own.
                    buf[wordEnd] = 0;
                    Append(lineStart, wordWidth, 1);
                    lineStart = wordEnd + 1;
                    lineWidth = 0.0f;
                    words = 0;
                }
            } else {
                lineWidth += (words > 0 ? m_spaceWidth : 0.0f) + wordWidth;
                ++words;
            }
            i = std::min(wordEnd + 1, end);
        }
        if (lineStart >= end)
            return true;
        // The paragraph's last line, without the space that may end it.
        while (end > lineStart && buf[end - 1] == SPACE)
            buf[--end] = 0;
        Append(lineStart, Measure(lineStart, end), words);
        return true;
    }

    // A paragraph as one line, spaces and all.
    void Unwrapped(Paragraph paragraph)
    {
        const uint32_t* text = m_list.buffer.data() + paragraph.start;
        Append(paragraph.start, static_cast<float>(m_font.TextWidth(text, m_characterSpacing)), CountWords(text));
    }

    float y = 0.0f;
    float widest = 0.0f;

private:
    // Reduces the run of spaces at `at` to one space by moving the rest of the paragraph left; the
    // paragraph's new end.
    int32_t CollapseSpaces(int32_t at, int32_t end)
    {
        uint32_t* buf = m_list.buffer.data();
        int32_t after = at;
        while (after < end && buf[after] == SPACE)
            ++after;
        if (after - at < 2)
            return end;
        std::copy(buf + after, buf + end, buf + at + 1);
        const int32_t newEnd = end - (after - at - 1);
        std::fill(buf + newEnd, buf + end, 0u);
        return newEnd;
    }

    // A line's width as it is drawn: every character's advance and the spacing between characters.
    float Measure(int32_t start, int32_t end)
    {
        return m_font.TextWidthN(m_list.buffer.data() + start, end - start, m_characterSpacing);
    }

    void Append(int32_t start, float width, int32_t words)
    {
        TextLine line;
        line.text = m_list.buffer.data() + start;
        line.y = y;
        line.width = width;
        line.wordCount = words;
        m_list.lines.push_back(line);
        widest = std::max(widest, width);
        y += m_lineHeight + m_lineSpacing;
    }

    TStringList& m_list;
    CFontZV& m_font;
    float m_frameWidth;
    float m_characterSpacing, m_lineSpacing;
    float m_lineHeight;
    float m_spaceWidth;
};

void AlignVertically(TStringList& list, int32_t alignment, int32_t frameHeight, float height)
{
    const int32_t vertical = alignment & ~0xFF;
    float move = 0.0f;
    if (vertical == TEXT_ALIGN_MIDDLE)
        move = (static_cast<float>(frameHeight) - height) * 0.5f;
    else if (vertical == TEXT_ALIGN_BOTTOM)
        move = static_cast<float>(frameHeight) - height;
    if (move == 0.0f)
        return;
    for (TextLine& line : list.lines)
        line.y += move;
}

// Justified lines share the spare width among the spaces the drawing widens: one between each two
// words of a wrapped line.
void AlignHorizontally(TStringList& list, int32_t alignment, float target)
{
    const int32_t horizontal = alignment & 0xFF;
    for (TextLine& line : list.lines) {
        if (horizontal == TEXT_ALIGN_JUSTIFY) {
            if (line.lastLine == 0 && line.wordCount > 1)
                line.wordSpacing = (target - line.width) / static_cast<float>(CountSpaces(line.text));
        } else if (horizontal == TEXT_ALIGN_RIGHT) {
            line.x = target - line.width;
        } else if (horizontal == TEXT_ALIGN_CENTRE) {
            line.x = (target - line.width) * 0.5f;
        }
    }
}
} // namespace

void Text_LayoutElement(char* text, TStringList& list, int32_t frameWidth, int32_t frameHeight, int32_t alignment,
                        bool wrap, float characterSpacing, float lineSpacing, float paragraphSpacing, float* outWidth,
                        float* outHeight)
{
    if (text == nullptr)
        return;
    list.Clear();
    const int32_t n = std::max(Text_HashToNewline(text, Runner_IsNewerGame()), 0);
    list.buffer.resize(static_cast<size_t>(n) + 1);
    const char* at = text;
    for (int32_t k = 0; k < n; ++k)
        list.buffer[static_cast<size_t>(k)] = UTF8_ExtractChar(&at);
    list.buffer[static_cast<size_t>(n)] = 0;
    const std::vector<Paragraph> paragraphs = SplitParagraphs(list.buffer.data(), n);

    CFontZV& font = *GR_Text_SelectFont();
    ElementLayout layout(list, font, frameWidth, characterSpacing, lineSpacing);
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        const size_t before = list.lines.size();
        if (wrap) {
            if (!layout.Wrapped(paragraphs[p]))
                layout.y += static_cast<float>(font.m_lineHeight) + lineSpacing + paragraphSpacing;
        } else {
            layout.Unwrapped(paragraphs[p]);
        }
        if (list.lines.size() > before && (wrap || p + 1 == paragraphs.size())) {
            list.lines.back().lastLine = 1;
            layout.y += paragraphSpacing;
        }
    }
    // No paragraph at all is an empty block.
    const float height = paragraphs.empty() ? 0.0f : layout.y - lineSpacing - paragraphSpacing;
    if (wrap)
        AlignVertically(list, alignment, frameHeight, height);
    if ((alignment & 0xFF) != 0)
        AlignHorizontally(list, alignment, wrap ? static_cast<float>(frameWidth) : layout.widest);
    if (outWidth != nullptr)
        *outWidth = layout.widest;
    if (outHeight != nullptr)
        *outHeight = height;
}

void Text_DrawLines(float x, float y, const TStringList& list, float characterSpacing)
{
    CFontZV* font = GR_Text_SelectFont();
    const uint32_t colour = GR_GetColour();
    const auto alpha = static_cast<float>(GR_GetAlpha());
    for (const TextLine& line : list.lines)
        if (line.text[0] != 0)
            font->DrawSpaced(x + line.x, y + line.y, line.text, colour, alpha, characterSpacing, line.wordSpacing);
}
