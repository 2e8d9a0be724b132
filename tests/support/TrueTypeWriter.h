#pragma once
// TrueType font files written from a few hand-made glyphs, for the run-time font tests and the font
// file fuzz target's seeds: the tables FreeType needs to open a face, map characters, load and
// render outlines (simple and composite) and read kerning ("head", "hhea", "maxp", "OS/2", "hmtx",
// "cmap", "loca", "glyf", "kern", "name", "post").

#include <cstdint>
#include <string>
#include <vector>

struct TrueTypePoint {
    int16_t x = 0, y = 0;
    bool onCurve = true; // else a quadratic control point
};

// Another glyph drawn moved by (dx, dy).
struct TrueTypeComponent {
    uint16_t glyph = 0;
    int16_t dx = 0, dy = 0;
};

// A simple glyph has contours; a composite one has components instead. Neither: an empty glyph.
struct TrueTypeGlyph {
    std::vector<std::vector<TrueTypePoint>> contours;
    std::vector<TrueTypeComponent> components;
    uint16_t advance = 500;
};

struct TrueTypeCharacter {
    uint32_t code = 0; // above U+FFFF goes to the 32-bit map only
    uint16_t glyph = 0;
};

struct TrueTypeKerning {
    uint16_t left = 0, right = 0; // glyph indices, left before right
    int16_t amount = 0;
};

struct TrueTypeFont {
    std::string family = "Zorvane Test";
    uint16_t unitsPerEm = 1000;
    int16_t ascender = 800, descender = -200;
    bool longOffsets = false;          // 32-bit "loca" entries, else 16-bit halves
    std::vector<TrueTypeGlyph> glyphs; // glyph 0 is the missing-character glyph
    std::vector<TrueTypeCharacter> characters;
    std::vector<TrueTypeKerning> kerning; // none: no "kern" table
};

// The font as a file.
std::vector<uint8_t> TrueTypeImage(const TrueTypeFont& font);

// A box for missing characters, an empty space, "A" and "V" as triangles kerned -120 units when
// "A" precedes "V" (-80 the other way), "o" as a curved ring of two contours, "W" as two "V"s in a
// composite glyph, and U+25AF and U+1F600 (beyond 16 bits) as a composite glyph of the box.
TrueTypeFont SampleTrueTypeFont();
