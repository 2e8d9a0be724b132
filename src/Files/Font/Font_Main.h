#pragma once
// Fonts: every font of the game (from the game file's "FONT" chunk, built into the program, made
// at run time from a font file, or made from a sprite) is one CFontZV in the font table, addressed
// by its index. Text layout sees only the glyph records and a few font-wide values.

#include "Files/Font/Font_GlyphCache.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ByteReader;
struct FormChunk;
struct FontSource;
struct TexturePageEntry;

struct KerningPair {
    int16_t other;  // the preceding character
    int16_t amount; // pixels added to the pen before this glyph
};
static_assert(sizeof(KerningPair) == 4);

// A 16-byte header followed by its kerning pairs: both the memory and the file layout, because
// the glyphs of fonts from the game file are used in place.
struct GlyphRecord {
    uint16_t ch;
    int16_t x, y;   // the image on the page (0xFFFF in both: a run-time glyph not in the cache)
    int16_t w, h;   // w is the frame index in a sprite font; h counts from the line top
    int16_t shift;  // pen advance
    int16_t offset; // pen to image left
    int16_t kerningCount;

    KerningPair* Pairs() { return reinterpret_cast<KerningPair*>(this + 1); }
    const KerningPair* Pairs() const { return reinterpret_cast<const KerningPair*>(this + 1); }
    bool NotCached() const { return x == -1 && y == -1; }
};
static_assert(sizeof(GlyphRecord) == 16);

// The glyph table of the built-in font as the program carries it.
struct FontDescriptorGlyph {
    GlyphRecord header;
    const KerningPair* pairs;
};
struct FontDescriptor {
    const char* assetName;
    const char* faceName;
    int32_t size;
    int32_t bold, italic;
    uint32_t firstWord; // first character, charset and antialias + 1 as in a font record
    int32_t last;
    float scaleX, scaleY;
    int32_t glyphCount;
    const FontDescriptorGlyph* glyphs;
    const uint8_t* png;
    uint32_t pngSize;
};

// Extra advance of a spaced line: after every character, and after each space besides.
struct LineSpacing {
    float character = 0.0f;
    float word = 0.0f;
};

class CFontZV {
public:
    CFontZV();
    // The built-in font.
    explicit CFontZV(const FontDescriptor& descriptor);
    // A run-time font from a font file found in the save area, the game bundle or the system fonts.
    CFontZV(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last);
    // A sprite font: the characters (UTF-8) drawn with frames 0, 1, 2, ... of the sprite.
    CFontZV(int32_t sprite, const char* characters, bool proportional, int32_t separation);
    virtual ~CFontZV();
    CFontZV(const CFontZV&) = delete;
    CFontZV& operator=(const CFontZV&) = delete;

    // Fills the record from a font record at an offset of the game file; false (with a load error)
    // when the record, its glyphs or their kerning pairs do not fit the file.
    bool LoadFromChunk(const ByteReader& gameFile, uint32_t recordOffset);
    void Clear();

    // The glyph of a code point, U+25AF when it has none, else null. A run-time glyph not yet
    // cached is rasterised first, and its cell is stamped with the current frame.
    const GlyphRecord* GetGlyph(uint32_t codePoint);
    static const KerningPair* FindKerning(uint32_t preceding, const GlyphRecord* glyph);
    int32_t GetGlyphShift(uint32_t codePoint);
    int32_t TextHeight(const char* text) const;
    int32_t TextWidth(const uint32_t* codePoints, float spacing);
    float TextWidthN(const uint32_t* codePoints, int32_t n, float spacing);
    // The page entry when there is one, else the texture id.
    uintptr_t GetTexture() const;
    void FreeTexture();

    // Line renderers: the start point and a zero-terminated code-point line.
    void Draw(float x, float y, const uint32_t* line, uint32_t colour, float alpha);
    void DrawColour(float x, float y, const uint32_t* line, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                    float alpha);
    void DrawTransformed(float x, float y, const uint32_t* line, float xScale, float yScale, float angle,
                         uint32_t colour, float alpha);
    void DrawTransformedColour(float x, float y, const uint32_t* line, float xScale, float yScale, float angle,
                               uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    // A line of sequence text: laid out from the line's top, with character and word spacing.
    void DrawSpaced(float x, float y, const uint32_t* line, uint32_t colour, float alpha, float characterSpacing,
                    float wordSpacing);

    const char* GetName() const { return m_name.c_str(); }
    float GetSize() const { return m_size; }
    bool GetBold() const { return m_bold != 0; }
    bool GetItalic() const { return m_italic != 0; }
    int32_t GetFirst() const { return m_first; }
    int32_t GetLast() const { return m_last; }
    bool IsValid() const { return m_valid != 0; }
    bool IsRunTime() const { return !m_cacheSlots.empty(); }

    std::string m_name;
    TexturePageEntry* m_pageEntry = nullptr;
    std::vector<GlyphRecord*> m_glyphs; // ascending by character
    std::vector<uint8_t> m_fileBytes;
    GlyphCache m_cache;
    std::vector<GlyphCacheSlot*> m_cacheSlots; // run-time fonts only: one per glyph
    float m_size = 12.0f;
    int32_t m_ascenderOffset = 0;
    int32_t m_ascender = 0;
    int32_t m_charset = 0;
    int32_t m_antialias = 0;
    int32_t m_first = 32, m_last = 128;
    int32_t m_sprite = -1;
    int32_t m_textureWidth = 0, m_textureHeight = 0;
    int32_t m_lineHeight = 0;
    int32_t m_texture = -1;
    float m_scaleX = 1.0f, m_scaleY = 1.0f;
    float m_edgeMargin = 0.0f;
    uint8_t m_bold = 0, m_italic = 0;
    uint8_t m_valid = 1;

private:
    enum class Owner : uint8_t { GameFile, OneBlock, EachRecord };
    Owner m_glyphOwner = Owner::GameFile;
    uint8_t* m_glyphBlock = nullptr; // the built-in font's copied records
    void* m_face = nullptr;          // FT_Face of a run-time font
    TexturePageEntry* m_ownEntry = nullptr;

    void LoadFreeType();
    bool BuildFromFace();
    // A line of a sprite font: frames placed by their origin (no corner colours) or by their
    // top-left corner with the four corner colours of the line's gradient. Each character with a
    // frame widens its advance by the spacing.
    void DrawSpriteLine(float x, float y, const uint32_t* line, float xScale, float yScale, float angle,
                        const uint32_t* corners, uint32_t colour, float alpha, LineSpacing spacing);
    // The one-colour unturned line from its pen start (the start point with the ascent applied).
    void DrawFromPen(float x, float y, const uint32_t* line, uint32_t colour, float alpha, LineSpacing spacing);
    GlyphRecord* Lookup(uint32_t codePoint);
    void SetLineHeight();
    // The texture page, the source rectangle's origin and texel size the glyph quads sample from;
    // false when the font has nothing to draw from.
    bool Source(FontSource& source) const;
    // A sprite font's line goes to DrawSpriteLine; another font's glyphs to drawGlyphs(source) when
    // it has a source to draw from.
    template <typename DrawGlyphs>
    void DrawLine(float x, float y, const uint32_t* line, float xScale, float yScale, float angle,
                  const uint32_t* corners, uint32_t colour, float alpha, LineSpacing spacing, DrawGlyphs&& drawGlyphs);
};

// Table operations. Indices are the font ids of the scripts.
void Font_Init();
bool Font_Load(const FormChunk& chunk);
void Font_Shutdown();
bool Font_Exists(int32_t index);
CFontZV* Font_Data(int32_t index);
const char* Font_GetName(int32_t index);
int32_t Font_Find(const char* name);
bool Font_Delete(int32_t index);
int32_t Font_CountUsed();
// Slots in the table, empty ones included.
int32_t Font_Count();
// A run-time font in a new slot named "__newfont<index>"; -1 when it could not be made.
int32_t Font_Add(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last);
// Sprite fonts in a new slot (-1 when the sprite is missing or has no frames), or in place of the
// font of a slot of the table, which keeps its name (false when the index is outside the table or
// the font could not be made). The plain forms map the frames to first, first + 1, ...
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
// A valid font made elsewhere put into a new slot named "__newfont<index>"; its index.
int32_t Font_AddMade(CFontZV* font);
// A valid font made elsewhere put into slot index in place of the slot's font.
bool Font_ReplaceMade(int32_t index, CFontZV* font);

// font_add_enable_aa: on by default; read when a run-time font is made.
extern bool g_FontAddAntialias;
// font_texture_page_size: the side of the page a run-time font's glyphs are baked into, before it
// is fitted to the font and the device; read when one is made.
constexpr int32_t FONT_TEXTURE_PAGE_SIZE_DEFAULT = 1024;
extern int32_t g_FontTexturePageSize;
