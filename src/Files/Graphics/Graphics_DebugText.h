#pragma once
// The debug overlay's own small bitmap font (built-in image 15, 256 x 128 texels, with a glyph
// table of the codes 32 to 136) and the text drawing that the overlay does with it, in screen
// space over the finished frame. The page is made when the first text is drawn.

#include <cstdarg>
#include <cstdint>

// Glyph quads from (x, y), scaled, at depth 0.7, up to limit characters; a tab moves to the next
// multiple of 64. Answers the width advanced.
int32_t GR_Debug_DrawText(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                          int32_t limit);
// The formatted text four times in the outline colour one pixel off each diagonal, then once in the
// text colour; answers its width + 2 (0 for a null format).
int32_t GR_Debug_DrawTextOutlined(int32_t x, int32_t y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// The formatted text centred in width at y.
void GR_Debug_PrintCentred(int32_t y, int32_t width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The formatted text at (x, y), unscaled.
void GR_Debug_Print(int32_t x, int32_t y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The text outlined and centred across the back buffer at y; answers as GR_Debug_DrawTextOutlined.
int32_t GR_Debug_DrawTextCentred(int32_t y, uint32_t outline, uint32_t colour, const char* text);

// x for GR_Debug_DrawTextWrapped: centre each line across the back buffer.
constexpr int32_t GR_DEBUG_TEXT_CENTRED = static_cast<int32_t>(0x81234567u);
// The formatted text broken into lines that fit the back buffer's width less 4 (at a blank where
// one fits, at a line break always), one line height apart from y down. An outline colour other
// than 0 draws the outline copies first. Answers the width of the last line.
int32_t GR_Debug_DrawTextWrapped(int32_t x, int32_t y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// The same for a format kept scrambled in the program (each byte exclusive-or the key, up to the
// byte that gives 0), so that it does not stand in the binary as text; at most 2048 bytes formatted.
constexpr uint8_t GR_DEBUG_TEXT_KEY = 0xA5;
int32_t GR_Debug_DrawTextWrappedScrambled(int32_t x, int32_t y, uint32_t outline, uint32_t colour,
                                          const char* scrambledFormat, ...);

// The summed glyph widths of the first n characters.
int32_t GR_Debug_TextWidth(const char* text, int32_t n);
// The height of glyph '@' and 2: the distance between lines.
int32_t GR_Debug_LineHeight();
// The formatted length, -1 on failure; the text is cut to fit the buffer of 1024 bytes.
int32_t GR_Debug_FormatText(char* buffer, const char* format, va_list arguments);
