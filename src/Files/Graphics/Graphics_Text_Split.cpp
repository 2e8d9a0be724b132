// Splitting a text into lines: one buffer of code points, lines broken by writing zeros into it.

#include "Files/Graphics/Graphics_Text.h"

#include "Files/Base/Console.h"
#include "Files/Code/VM_Call.h"
#include "Files/Font/Font_Main.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Support/Support_UTF8.h"
#include "Platform/MemoryManager.h"

namespace {
constexpr uint32_t CR = 13, LF = 10, SPACE = 32;

bool IsBreak(uint32_t c)
{
    return c == CR || c == LF;
}

// A break right after another break of the other kind completes it.
bool CompletesPair(uint32_t previous, uint32_t c)
{
    // Text "a\r\nb" ends its first line at CR, then finds LF at the start of the next and skips
    // it, giving two lines. LF LF is no pair, so "a\n\nb" keeps its empty line.
    return (previous == LF && c == CR) || (previous == CR && c == LF);
}

void Append(TStringList& list, int32_t start)
{
    TextLine line;
    // The line points into the list's buffer, so the buffer must have its final size before the
    // first call; resizing it later would leave the pointers dangling.
    line.text = list.buffer.data() + start;
    list.lines.push_back(line);
}

void ReportUnableToFit(const char* text, int32_t width)
{
    char* callstack = GetCallstackString();
    OutputConsole.Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, width,
                         callstack != nullptr ? callstack : "");
    MemoryManager::Free(callstack);
}
} // namespace

int32_t UTF32_Strlen(const uint32_t* text)
{
    int32_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

bool Text_IsWhitespace(uint32_t c)
{
    // Zero counts as whitespace here. U+00A0 and U+2007, the no-break spaces, are left out, so a
    // line is not broken at them.
    return c == 0 || (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D) || c == 0x2028 || c == 0x2029 || c == 0x205F ||
           c == 0x3000;
}

void Text_SplitLines(char* text, int32_t width, TStringList& list)
{
    // Tested before the list is cleared: a null text keeps the old lines, while an empty one
    // leaves the list empty.
    if (text == nullptr)
        return;
    list.Clear();
    if (width < 0)
        width = TEXT_NO_WRAP;
    const int32_t n = Text_HashToNewline(text, Runner_IsNewerGame());
    if (n < 1)
        return;
    // The extra slot holds a closing zero, so buf[i] can be read and written when i has reached n.
    list.buffer.resize(static_cast<size_t>(n) + 1);
    uint32_t* buf = list.buffer.data();
    const char* at = text;
    for (int32_t k = 0; k < n; ++k)
        buf[k] = UTF8_ExtractChar(&at);
    buf[n] = 0;

    CFontZV* font = GR_Text_SelectFont();
    const bool wrapping = width != TEXT_NO_WRAP;
    int32_t s = 0, i = 0;
    uint32_t c = buf[0];
    while (s < n) {
        if (!wrapping) {
            while (i < n && !IsBreak(buf[i]))
                ++i;
            if (i == s && CompletesPair(c, buf[i])) {
                // Forgetting the break stops a third one from pairing up: in CR LF CR LF the
                // second CR starts an empty line.
                c = 0;
            } else {
                if (i < n)
                    c = buf[i];
                buf[i] = 0;
                Append(list, s);
            }
        } else {
            // Leading spaces are not measured, but s stays put, so they remain part of the line.
            while (i < n && buf[i] == SPACE)
                ++i;
            const int32_t measured = i;
            int32_t sum = 0;
            while (i < n && !IsBreak(buf[i]) && sum < width)
                sum += font->GetGlyphShift(buf[i++]);
            if (i == s && CompletesPair(c, buf[i])) {
                c = 0;
                s = i + 1;
                i = s;
                continue;
            }
            // The sum may overshoot by one glyph, which is given back. With glyphs of 10 and width
            // 35, "ab cd" stops after c at 40, steps back to c, then retreats to the space and
            // yields "ab".
            if (sum > width && i > measured)
                --i;
            if (IsBreak(buf[i])) {
                c = buf[i];
                buf[i] = 0;
                // Reached with width 0, or when the first glyph alone is too wide. Splitting ends,
                // keeping the lines appended so far.
                Append(list, s);
            } else if (i == s) {
                ReportUnableToFit(text, width);
                return;
            } else {
                if (i != n && !Text_IsWhitespace(buf[i])) {
                    int32_t space = i;
                    while (space > s && buf[space] != SPACE)
                        --space;
                    if (space > s) {
                        i = space;
                    } else {
                        // With no space after the line's start, the word is kept whole and runs
                        // past the width.
                        while (i < n && !Text_IsWhitespace(buf[i]))
                            ++i;
                    }
                }
                if (i < n && IsBreak(buf[i]))
                    c = buf[i];
                int32_t end = i;
                while (end > s && Text_IsWhitespace(buf[end - 1]))
                    --end;
                buf[end] = 0;
                buf[i] = 0;
                Append(list, s);
            }
        }
        // Steps over the character that ended the line. A break at the very end of the text
        // therefore adds no empty line.
        s = i + 1;
        i = s;
    }
}
