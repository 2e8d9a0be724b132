#pragma once
// The glyph cache of a run-time font: one RGBA texture cut into equal cells, refilled oldest-filled
// first. A glyph is rasterised into a cell the first time it is looked up; looking it up again only
// stamps its cell with the frame.

#include <cstdint>

struct GlyphRecord;
struct TexturePage;

struct GlyphCacheSlot {
    GlyphCacheSlot* next = nullptr;
    GlyphCacheSlot* previous = nullptr;
    GlyphRecord* glyph = nullptr;
    int32_t x = 0, y = 0;
    uint32_t frame = 0; // the frame in which a glyph of the cell was last looked up
};

struct GlyphCache {
    GlyphCacheSlot* head = nullptr; // most recently filled
    GlyphCacheSlot* tail = nullptr;
    TexturePage* page = nullptr;
    void* face = nullptr; // FT_Face
    int32_t texture = -1;
    int32_t slotCount = 0;
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t pageWidth = 0, pageHeight = 0;
    int32_t spacingX = 2, spacingY = 2;
    int32_t ascender = 0; // of the face's size, in pixels

    // Makes the texture and the cells; false when no texture could be made.
    bool Init(int32_t pageWidth, int32_t pageHeight, void* face, int32_t glyphTotal);
    GlyphCacheSlot* Insert(GlyphRecord* glyph, uint32_t frame, bool antialiased);
    // Frees every slot and forgets the texture (the font frees it).
    void Free();
};

// The frame number that stamps cache cells.
uint32_t GlyphCache_CurrentFrame();
