#pragma once
// Text layout and drawing: the text state of the draw functions (font and alignments), the default
// font, the splitting of a UTF-8 string into lines, and the drawing and measuring of the lines in
// the render font. Texts are converted in place (old games' '#' line breaks), so callers pass a copy.

#include <cstdint>
#include <vector>

class CFontZV;

struct TextLine {
    const uint32_t* text = nullptr; // zero-terminated, inside the list's buffer
    float x = 0, y = 0;
    float wordSpacing = 0;
    float width = 0;
    uint8_t lastLine = 0; // of its paragraph
    int32_t wordCount = 0;
};

struct TStringList {
    std::vector<TextLine> lines;
    std::vector<uint32_t> buffer; // every line's code points; breaks are zeros written into it
    void Clear()
    {
        lines.clear();
        buffer.clear();
    }
};

// The "no wrapping" width.
constexpr int32_t TEXT_NO_WRAP = 10000000;

void GR_Text_Draw(float x, float y, char* text, int32_t separation, int32_t width);
void GR_Text_DrawColour(float x, float y, char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2,
                        uint32_t c3, uint32_t c4, float alpha);
void GR_Text_DrawTransformed(float x, float y, char* text, int32_t separation, int32_t width, float xScale,
                             float yScale, float angle);
void GR_Text_DrawTransformedColour(float x, float y, char* text, int32_t separation, int32_t width, float xScale,
                                   float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                   float alpha);
int32_t GR_Text_Width(char* text, int32_t separation, int32_t width);
int32_t GR_Text_Height(char* text, int32_t separation, int32_t width);

void GR_Text_SetFont(int32_t font);
int32_t GR_Text_GetFont();
void GR_Text_SetHAlign(int32_t align);
int32_t GR_Text_GetHAlign();
void GR_Text_SetVAlign(int32_t align);
int32_t GR_Text_GetVAlign();
// Makes the render font the draw font, or the default font when the draw font does not exist.
CFontZV* GR_Text_SelectFont();
void GR_Text_ResetState();
// Destroys the default font, then resets the state (shutdown).
void GR_Text_Shutdown();

// Splits a text into lines at CR, LF, CR LF and LF CR and, with a width of 0 or more, where a line
// would grow wider than the width in the render font. A null text leaves the list as it was.
void Text_SplitLines(char* text, int32_t width, TStringList& list);
int32_t UTF32_Strlen(const uint32_t* text);
bool Text_IsWhitespace(uint32_t c);
