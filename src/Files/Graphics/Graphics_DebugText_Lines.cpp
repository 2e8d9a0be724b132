// Formatted, centred and wrapped lines of the debug font.

#include "Files/Graphics/Graphics_DebugText.h"

#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {
constexpr size_t kScrambledBytes = 2048;

int32_t CentredX(int32_t width)
{
    // A back buffer of 1280 and a width of 101 give 590; text wider than the window gets a
    // negative x and overhangs both sides.
    return (GR_Display_GetBackBufferWidth() - width + 1) / 2;
}

// The length of the next line of the text: up to a line break, else as many characters as fit,
// cut at the last blank among them (or at a blank just past them) when there is one; at least one
// character. The caller skips the blank or line break found at the cut.
size_t NextLineLength(const char* text, size_t length, int32_t room)
{
    int32_t width = 0;
    // 0 means no blank yet. A blank at the very start is therefore no place to cut, which would
    // give an empty line.
    size_t lastBlank = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n')
            return i;
        width += GR_Debug_TextWidth(text + i, 1);
        // With 8-pixel glyphs and room for 40, "abc defg" overflows at 'e' and is cut at index 3,
        // leaving "defg" for the next line. The test on i lets a first glyph wider than the room
        // through, so the caller's loop always moves on.
        if (width > room && i > 0) {
            if (text[i] == ' ')
                return i;
            return lastBlank > 0 ? lastBlank : i;
        }
        if (text[i] == ' ')
            lastBlank = i;
    }
    return length;
}

int32_t DrawWrapped(int32_t x, int32_t y, uint32_t outline, uint32_t colour, const char* text, size_t length)
{
    const int32_t room = GR_Display_GetBackBufferWidth() - 4;
    int32_t lastWidth = 0;
    size_t at = 0;
    // The body runs once even for empty text, which then answers 0.
    do {
        const size_t lineLength = NextLineLength(text + at, length - at, room);
        const std::string line(text + at, lineLength);
        at += lineLength;
        // Just one blank or break is skipped, so two breaks in a row leave an empty line between,
        // while a single break at the end of the text adds none.
        if (at < length && (text[at] == '\n' || text[at] == ' '))
            ++at;
        const auto n = static_cast<int32_t>(line.size());
        lastWidth = GR_Debug_TextWidth(line.c_str(), n);
        // Each line is centred by its own width, not by that of the widest.
        const int32_t left = x == GR_DEBUG_TEXT_CENTRED ? CentredX(lastWidth) : x;
        const auto fx = static_cast<float>(left), fy = static_cast<float>(y);
        if (outline != 0) {
            for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 2}})
                GR_Debug_DrawText(fx + dx, fy + dy, 1, 1, outline, line.c_str(), n);
        }
        GR_Debug_DrawText(fx, fy, 1, 1, colour, line.c_str(), n);
        y += GR_Debug_LineHeight();
    } while (at < length);
    return lastWidth;
}
} // namespace

void GR_Debug_Print(int32_t x, int32_t y, uint32_t colour, const char* format, ...)
{
    // The size must match the 1024 bytes that GR_Debug_FormatText may write.
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    const int32_t length = GR_Debug_FormatText(text, format, arguments);
    va_end(arguments);
    if (length >= 0)
        GR_Debug_DrawText(static_cast<float>(x), static_cast<float>(y), 1, 1, colour, text, length);
}

int32_t GR_Debug_DrawTextCentred(int32_t y, uint32_t outline, uint32_t colour, const char* text)
{
    if (text == nullptr)
        return 0;
    const auto length = static_cast<int32_t>(std::strlen(text));
    // Passing the text through "%s" keeps a percent sign in it from being read as a conversion.
    return GR_Debug_DrawTextOutlined(CentredX(GR_Debug_TextWidth(text, length)), y, outline, colour, "%s", text);
}

int32_t GR_Debug_DrawTextWrapped(int32_t x, int32_t y, uint32_t outline, uint32_t colour, const char* format, ...)
{
    if (format == nullptr)
        return 0;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    const int32_t length = GR_Debug_FormatText(text, format, arguments);
    va_end(arguments);
    return length < 0 ? 0 : DrawWrapped(x, y, outline, colour, text, static_cast<size_t>(length));
}

int32_t GR_Debug_DrawTextWrappedScrambled(int32_t x, int32_t y, uint32_t outline, uint32_t colour,
                                          const char* scrambledFormat, ...)
{
    if (scrambledFormat == nullptr)
        return 0;
    char format[kScrambledBytes];
    size_t n = 0;
    // The bound keeps one byte free for the terminator, so at most 2047 characters are decoded.
    // Decoding stops at a source byte equal to the key, as that gives 0.
    for (; n + 1 < sizeof format; ++n) {
        format[n] = static_cast<char>(static_cast<uint8_t>(scrambledFormat[n]) ^ GR_DEBUG_TEXT_KEY);
        if (format[n] == '\0')
            break;
    }
    format[n] = '\0';
    char text[kScrambledBytes];
    va_list arguments;
    va_start(arguments, scrambledFormat);
    // Formatted here directly because GR_Debug_FormatText would cut the text at 1024 bytes. The
    // variable arguments must suit the decoded format.
    const int written = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (written < 0)
        return 0;
    // The length is held to what was stored: 3000 characters wanted gives 2047.
    const size_t length = static_cast<size_t>(written) < sizeof text ? static_cast<size_t>(written) : sizeof text - 1;
    return DrawWrapped(x, y, outline, colour, text, length);
}
