#pragma once
// Renders the glyphs of a TrueType or OpenType font into one texture page at build time (FreeType),
// with the metrics and kerning pairs that a font record of the game file carries: the pre-rendered
// fonts of test games and the program's built-in font are made this way, never taken from elsewhere.

#include <cstdint>
#include <string>
#include <vector>

struct RenderedKerning {
    int16_t other;  // the preceding character
    int16_t amount; // pixels
};

struct RenderedGlyph {
    uint16_t ch = 0;
    int16_t x = 0, y = 0, w = 0, h = 0; // on the page; h counts from the line top
    int16_t shift = 0, offset = 0;
    std::vector<RenderedKerning> kerning; // ascending by other
};

struct RenderedFont {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> texels; // 0xAABBGGRR: white, the coverage in the alpha
    std::vector<RenderedGlyph> glyphs;
    int32_t lineHeight = 0; // the largest h
    int32_t ascender = 0;   // pixels
};

struct FontRenderRequest {
    std::string file;   // the font file
    float size = 12.0f; // points at 96 dpi
    uint32_t first = 32, last = 127;
    std::vector<uint32_t> extra; // further characters (U+25AF for instance) when the face has them
    bool antialias = true;
    uint32_t pageWidth = 256;
};

// False, with the reason, when the file cannot be read or FreeType refuses it.
bool RenderFontPage(const FontRenderRequest& request, RenderedFont& out, std::string& error);
