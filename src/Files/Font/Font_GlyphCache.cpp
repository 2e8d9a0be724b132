/*
 * Draws glyphs on demand into the cells of one texture and reuses the cells when they run out.
 * Init measures a cell from the face, clears the page and links the slots into a list; Insert
 * takes the slot at the tail, moves it to the head and draws there. A record learns that it lost
 * its cell when its x and y turn to -1, which makes CFontZV::Lookup insert it again. Looking up a
 * cached glyph does not move its slot. The face must stay open at the same size, because Insert
 * loads from it and measures by it.
 */
#include "Files/Font/Font_GlyphCache.h"

#include "Files/Font/Font_Main.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Host/Font/FreeTypeLibrary.h"

#include <ft2build.h>
#include <freetype/freetype.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// White even where transparent, so that filtering at a glyph's edge mixes alpha alone and draws no
// dark fringe.
constexpr uint8_t kClearTexel[4] = {0xFF, 0xFF, 0xFF, 0x00};

int32_t Pixels(FT_Pos value)
{
    return static_cast<int32_t>((value + 63) >> 6);
}

// Four bytes per texel and no bounds check, so callers clip first. On a page 256 wide, (3, 2) lies
// at byte (2 * 256 + 3) * 4 = 2060.
uint8_t* Texel(TexturePage* page, int32_t x, int32_t y)
{
    return page->pixelBuffer + (static_cast<size_t>(y) * static_cast<size_t>(page->width) + x) * 4;
}

// The coverage of bitmap texel (column, row) as an alpha byte, per pixel mode.
bool Coverage(const FT_Bitmap& bitmap, uint32_t column, uint32_t row, uint8_t& alpha)
{
    // The pitch is negative in bitmaps stored bottom row first, so the product has to be signed.
    const unsigned char* line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
        // Eight texels per byte, the leftmost in the top bit: column 10 is byte 1, mask 0x20.
        alpha = (line[column >> 3] & (0x80 >> (column & 7))) != 0 ? 255 : 0;
        return true;
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_LCD:
    case FT_PIXEL_MODE_LCD_V:
        alpha = line[column];
        return true;
    case FT_PIXEL_MODE_GRAY2:
        // Four texels per byte, the leftmost in the top two bits: column 5 is byte 1, shifted
        // right by 4.
        alpha = static_cast<uint8_t>(((line[column >> 2] >> (6 - 2 * (column & 3))) & 3) * 63);
        return true;
    case FT_PIXEL_MODE_GRAY4:
        // Two texels per byte, the left one in the upper half: column 5 is the lower half of byte
        // 2.
        alpha = static_cast<uint8_t>(((line[column >> 1] >> (4 - 4 * (column & 1))) & 15) * 7);
        return true;
    default:
        return false;
    }
}
} // namespace

uint32_t GlyphCache_CurrentFrame()
{
    // Insert compares frame stamps for equality alone, so wrapping around does no harm to their
    // order.
    return static_cast<uint32_t>(GR_D3D_BatchFrameNumber());
}

bool GlyphCache::Init(int32_t width, int32_t height, void* ftFace, int32_t glyphTotal)
{
    auto ft = static_cast<FT_Face>(ftFace);
    face = ftFace;
    pageWidth = width;
    pageHeight = height;
    cellWidth = std::max(1, Pixels(ft->size->metrics.max_advance));
    // An extra eighth of the line height leaves room for glyphs that reach below it: 16 pixels
    // become 18.
    cellHeight = std::max(1, Pixels(ft->size->metrics.height * 9 / 8));
    const int32_t rows = (height - 4) / (cellHeight + spacingY), columns = (width - 4) / (cellWidth + spacingX);
    // On a page of 256 with cells of 12 by 18, 252 / 20 = 12 rows and 252 / 14 = 18 columns give
    // 216 cells, cut to glyphTotal if that is less. At least one slot is made even when a cell
    // outgrows the page; Insert clips it.
    slotCount = std::max(1, std::min(std::max(rows, 0) * std::max(columns, 0), glyphTotal));

    std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < texels.size(); i += 4)
        std::memcpy(&texels[i], kClearTexel, 4);
    texture = GR_Texture_CreateFromData(width, height, texels.data(), static_cast<uint32_t>(texels.size()));
    page = GR_Texture_GetTexture(texture);
    // The pixel buffer in memory is required as well as the texture, since Insert writes glyphs
    // there.
    if (page == nullptr || page->pixelBuffer == nullptr)
        return false;

    int32_t x = spacingX, y = spacingY;
    for (int32_t i = 0; i < slotCount; ++i) {
        auto* slot = new GlyphCacheSlot;
        slot->x = x;
        slot->y = y;
        slot->previous = tail;
        // Slots are appended in page order, so the last cell is at the tail and is the first one
        // filled.
        if (tail != nullptr)
            tail->next = slot;
        else
            head = slot;
        tail = slot;
        x += cellWidth + spacingX;
        // Starts a new row when a whole cell no longer fits: at width 256 and cell width 12, x may
        // reach 244, so 240 is the last column.
        if (x > pageWidth - cellWidth) {
            x = spacingX;
            y += cellHeight + spacingY;
        }
    }
    return true;
}

GlyphCacheSlot* GlyphCache::Insert(GlyphRecord* glyph, uint32_t frame, bool antialiased)
{
    GlyphCacheSlot* slot = tail;
    if (slot == nullptr || page == nullptr)
        return nullptr;
    // With a single slot head and tail are the same and the list is left as it is; unlinking would
    // leave it without a tail.
    if (slot != head) {
        tail = slot->previous;
        tail->next = nullptr;
        slot->previous = nullptr;
        slot->next = head;
        head->previous = slot;
        head = slot;
    }
    if (slot->glyph != nullptr) {
        // Quads queued this frame may still sample the cell.
        if (slot->frame == frame)
            GR_D3D_Flush();
        // The owner of the old glyph may still hold this slot in m_cacheSlots, but these -1 values
        // make Lookup replace that entry before using it.
        slot->glyph->x = slot->glyph->y = -1;
    }
    slot->glyph = glyph;
    // Set before rasterising, so a glyph that fails to load or render counts as cached with a
    // blank cell and is not tried again on each lookup.
    glyph->x = static_cast<int16_t>(slot->x);
    glyph->y = static_cast<int16_t>(slot->y);

    // Cells lie inside the page: clip anyway, the page may be smaller than asked.
    const int32_t width = std::min(cellWidth, page->width - slot->x),
                  height = std::min(cellHeight, page->height - slot->y);
    // The whole cell is cleared because the new image may be smaller than the one it replaces.
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            std::memcpy(Texel(page, slot->x + column, slot->y + row), kClearTexel, 4);

    auto ft = static_cast<FT_Face>(face);
    if (host::FreeType().Load_Glyph(ft, host::FreeType().Get_Char_Index(ft, glyph->ch), 0) == 0 &&
        host::FreeType().Render_Glyph(ft->glyph, antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
        const FT_GlyphSlot rendered = ft->glyph;
        const FT_Bitmap& bitmap = rendered->bitmap;
        // Blank rows above the image, so that all cells share a baseline: an ascender of 15 pixels
        // and a rise of 10 give 5. Glyphs rising above the ascender start at row 0.
        const int32_t top = std::max(0, Pixels(ft->size->metrics.ascender - rendered->metrics.horiBearingY));
        glyph->w = static_cast<int16_t>(bitmap.width);
        glyph->shift = static_cast<int16_t>(Pixels(rendered->metrics.horiAdvance));
        glyph->offset = static_cast<int16_t>(Pixels(rendered->metrics.horiBearingX));
        glyph->h = static_cast<int16_t>(top + static_cast<int32_t>(bitmap.rows));
        // An image larger than its cell is cropped, which keeps it out of the neighbouring cells.
        for (uint32_t row = 0; row < bitmap.rows && top + static_cast<int32_t>(row) < height; ++row)
            for (uint32_t column = 0; column < bitmap.width && static_cast<int32_t>(column) < width; ++column) {
                uint8_t alpha = 0;
                if (!Coverage(bitmap, column, row, alpha))
                    break;
                uint8_t* texel =
                    Texel(page, slot->x + static_cast<int32_t>(column), slot->y + top + static_cast<int32_t>(row));
                texel[0] = texel[1] = texel[2] = 0xFF;
                texel[3] = alpha;
            }
    }
    // Must follow the writes above; it passes on this one cell, not the whole page.
    GR_D3D_UpdateTextureRect(page, slot->x, slot->y, cellWidth, cellHeight);
    // The slot's frame is not set here: Lookup stamps it after the call.
    return slot;
}

// Does not follow slot->glyph, since the destructor of CFontZV has freed the records by then.
void GlyphCache::Free()
{
    for (GlyphCacheSlot* slot = head; slot != nullptr;) {
        GlyphCacheSlot* next = slot->next;
        delete slot;
        slot = next;
    }
    head = tail = nullptr;
    page = nullptr;
    texture = -1;
    slotCount = 0;
}
