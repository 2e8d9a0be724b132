/*
 * Loads a font file into memory, opens it with FreeType, and works in two passes. The first
 * renders each wanted character, gives it a place on the page and keeps a copy of its coverage.
 * The second runs once the page height is known and writes the kept coverage into the texels.
 * Glyph records and kept images share one index, so both lists must grow together.
 */
#include "support/GameFileBuilder_FontRender.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {
// Rounds a 26.6 fixed-point value up to whole pixels: 64 gives 1, 65 gives 2, -65 gives -1.
int32_t Pixels(FT_Pos value)
{
    return static_cast<int32_t>((value + 63) >> 6);
}

struct Library {
    FT_Library handle = nullptr;
    FT_Face face = nullptr;
    // The face goes first: FT_Done_FreeType also destroys the faces of its library, so the other
    // order would release the face twice.
    ~Library()
    {
        if (face != nullptr)
            FT_Done_Face(face);
        if (handle != nullptr)
            FT_Done_FreeType(handle);
    }
};

// Coverage of one texel, 0 to 255. The pitch is signed, so the row is multiplied as a signed
// value. Monochrome rows hold eight texels a byte, leftmost in the top bit: column 10 is byte 1,
// mask 0x20.
uint8_t Alpha(const FT_Bitmap& bitmap, uint32_t column, uint32_t row)
{
    const unsigned char* line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        return (line[column >> 3] & (0x80 >> (column & 7))) != 0 ? 255 : 0;
    return line[column];
}
} // namespace

bool RenderFontPage(const FontRenderRequest& request, RenderedFont& out, std::string& error)
{
    std::ifstream in(request.file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A failed open sets the fail bit without the end-of-file bit. The buffer iterators leave the
    // stream state alone, so an empty file is caught by the next test.
    if (!in && !in.eof()) {
        error = "cannot read " + request.file;
        return false;
    }
    if (bytes.empty()) {
        error = "cannot read " + request.file;
        return false;
    }
    // Declared after bytes and so destroyed before it: FreeType reads from the caller's buffer for
    // as long as the face is open.
    Library ft;
    // Each call needs the handle or face made by the one before, and the chain stops at the first
    // failure. The size is passed in 1/64 point: 12 points become 768, which is 16 pixels per em
    // at 96 dpi.
    if (FT_Init_FreeType(&ft.handle) != 0 ||
        FT_New_Memory_Face(ft.handle, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &ft.face) != 0 ||
        FT_Set_Char_Size(ft.face, 0, static_cast<FT_F26Dot6>(request.size * 64.0f), 96, 96) != 0 ||
        FT_Select_Charmap(ft.face, FT_ENCODING_UNICODE) != 0) {
        error = "FreeType cannot open " + request.file + " as a Unicode font";
        return false;
    }
    std::vector<uint32_t> codes;
    for (uint32_t c = request.first; c <= request.last; ++c)
        codes.push_back(c);
    codes.insert(codes.end(), request.extra.begin(), request.extra.end());
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    // Drops characters that do not fit the 16-bit ch and those the face maps to glyph 0, its
    // missing glyph.
    std::erase_if(codes, [&](uint32_t c) { return c > 0xFFFF || FT_Get_Char_Index(ft.face, c) == 0; });

    const FT_Size_Metrics& size = ft.face->size->metrics;
    out = {};
    out.width = request.pageWidth;
    out.ascender = Pixels(size.ascender);
    struct Image {
        int32_t top;
        FT_Bitmap bitmap;
        std::vector<uint8_t> alpha;
    };
    std::vector<Image> images;
    // Shelf packing with two clear texels around every glyph: quads sample one texel of border.
    constexpr int32_t kGap = 2;
    int32_t x = kGap, y = kGap, shelf = 0;
    for (uint32_t c : codes) {
        const FT_UInt index = FT_Get_Char_Index(ft.face, c);
        if (FT_Load_Glyph(ft.face, index, 0) != 0 ||
            FT_Render_Glyph(ft.face->glyph, request.antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) {
            error = "FreeType cannot render character " + std::to_string(c);
            return false;
        }
        const FT_GlyphSlot slot = ft.face->glyph;
        RenderedGlyph glyph;
        glyph.ch = static_cast<uint16_t>(c);
        // Empty rows between the line top and the glyph's own bitmap. With an ascender of 960 and
        // a bearing of 704 (both in 1/64 pixel) this is 4. A glyph that rises above the ascender
        // is held at 0, so its rows stay inside its rectangle.
        const int32_t top = std::max(0, Pixels(size.ascender - slot->metrics.horiBearingY));
        glyph.w = static_cast<int16_t>(slot->bitmap.width);
        glyph.h = static_cast<int16_t>(top + static_cast<int32_t>(slot->bitmap.rows));
        glyph.shift = static_cast<int16_t>(Pixels(slot->metrics.horiAdvance));
        glyph.offset = static_cast<int16_t>(Pixels(slot->metrics.horiBearingX));
        // Starts a new shelf when the glyph and its gap would pass the right edge: at x 240, a
        // width of 15 needs 257 of 256 texels. The tallest glyph so far sets the distance to the
        // next shelf.
        if (x + glyph.w + kGap > static_cast<int32_t>(out.width)) {
            x = kGap;
            y += shelf + kGap;
            shelf = 0;
        }
        glyph.x = static_cast<int16_t>(x);
        glyph.y = static_cast<int16_t>(y);
        x += glyph.w + kGap;
        shelf = std::max<int32_t>(shelf, glyph.h);
        // The copied FT_Bitmap still points into the glyph slot, which the next load overwrites.
        // The coverage is therefore copied now, and later code takes just the rows and width from
        // the bitmap.
        Image image{top, slot->bitmap, {}};
        for (uint32_t row = 0; row < slot->bitmap.rows; ++row)
            for (uint32_t column = 0; column < slot->bitmap.width; ++column)
                image.alpha.push_back(Alpha(slot->bitmap, column, row));
        images.push_back(std::move(image));
        out.glyphs.push_back(glyph);
        out.lineHeight = std::max<int32_t>(out.lineHeight, glyph.h);
    }
    // The smallest power of two that holds the last shelf and its gap: y 40 with a shelf of 18
    // needs 60 and gives 64.
    uint32_t height = 1;
    while (height < static_cast<uint32_t>(y + shelf + kGap))
        height *= 2;
    out.height = height;
    // Empty texels are white with alpha 0, so filtering at a glyph's edge does not blend in a dark
    // colour.
    out.texels.assign(size_t{out.width} * out.height, 0x00FFFFFFu);
    for (size_t i = 0; i < out.glyphs.size(); ++i) {
        const RenderedGlyph& glyph = out.glyphs[i];
        const Image& image = images[i];
        for (uint32_t row = 0; row < image.bitmap.rows; ++row)
            for (uint32_t column = 0; column < image.bitmap.width; ++column) {
                const uint32_t alpha = image.alpha[size_t{row} * image.bitmap.width + column];
                out.texels[size_t(glyph.y + image.top + int32_t(row)) * out.width + size_t(glyph.x) + column] =
                    0x00FFFFFFu | alpha << 24;
            }
    }
    // Tries every ordered pair, with other on the left. The glyphs are in ascending order, so each
    // kerning list is too. Left characters from 0x8000 up are skipped because the record stores
    // them as int16_t.
    if (FT_HAS_KERNING(ft.face))
        for (RenderedGlyph& glyph : out.glyphs)
            for (const RenderedGlyph& other : out.glyphs) {
                FT_Vector amount{};
                if (FT_Get_Kerning(ft.face, FT_Get_Char_Index(ft.face, other.ch), FT_Get_Char_Index(ft.face, glyph.ch),
                                   FT_KERNING_DEFAULT, &amount) == 0 &&
                    amount.x != 0 && other.ch < 0x8000)
                    glyph.kerning.push_back({static_cast<int16_t>(other.ch), static_cast<int16_t>(Pixels(amount.x))});
            }
    return true;
}
