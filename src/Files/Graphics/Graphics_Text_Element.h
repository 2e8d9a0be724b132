#pragma once
// Text of sequence text tracks: laid out inside a frame (width and height, -1 where the track sets
// none) into paragraphs and positioned lines, with optional word wrap, character, line and
// paragraph spacing, horizontal alignment with justification and vertical alignment, then drawn
// line by line in the render font.

#include "Files/Graphics/Graphics_Text.h"

#include <cstdint>

// Alignment: bits 0-7 horizontal (0 left, 1 centre, 2 right, 3 justify), bits 8 and up vertical
// (0 top, 1 middle, 2 bottom).
enum : int32_t {
    TEXT_ALIGN_CENTRE = 1,
    TEXT_ALIGN_RIGHT = 2,
    TEXT_ALIGN_JUSTIFY = 3,
    TEXT_ALIGN_MIDDLE = 1 << 8,
    TEXT_ALIGN_BOTTOM = 2 << 8,
};

// Fills the list from the text (UTF-8, converted in place) and writes the widest line's width and
// the block's height where the pointers are not null. A null text changes nothing.
void Text_LayoutElement(char* text, TStringList& list, int32_t frameWidth, int32_t frameHeight, int32_t alignment,
                        bool wrap, float characterSpacing, float lineSpacing, float paragraphSpacing, float* outWidth,
                        float* outHeight);
// Draws every line that is not empty in the render font, the draw colour and the draw alpha, the
// list placed at (x, y).
void Text_DrawLines(float x, float y, const TStringList& list, float characterSpacing);
