/*
 * Turns draw requests for texture ids or page entries into textured triangles, written as 24-byte
 * vertices into space taken from GR_D3D_AllocVerts. The id routes look the texture up in the
 * texture table; the TPE routes copy the entry, find its texture and allow for the trimmed border
 * where they need it. Both then work out corners, texture coordinates and colours, and most end in
 * PutQuad, while the tiled and list routes write whole tiles or runs themselves. The depth comes
 * from GR_GetDepth at the time of the call. A missing texture yields false, and nothing is drawn.
 */
#include "Files/Graphics_API/Graphics_TextureDraw.h"

#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw_Colours.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// In radians. Turning by 0.001 moves a corner 1000 units from the pivot by about one unit, so
// smaller angles skip the sine and cosine; the general routes use the finer limit, a tenth of
// that.
constexpr float kAngleThreshold = 0.001f;
constexpr float kFineAngleThreshold = 0.0001f;
// Tiled entries below this scale are refused: the tile step shrinks with the scale, so the number
// of tiles needed to fill a view would soar.
constexpr float kSmallestScale = 0.0001f;

// Copied byte for byte into the batch, so the order and size of the fields are the vertex format;
// 24 is also the stride given to GR_D3D_AllocVerts.
struct Vertex24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(Vertex24) == 24);

struct Point {
    float x, y;
};

// A corner relative to the pivot, turned by the angle unless it is below the threshold.
Point Turn(float px, float py, float rx, float ry, float angle, float threshold)
{
    if (std::fabs(angle) < threshold)
        return {px + rx, py + ry};
    const float c = std::cos(angle), s = std::sin(angle);
    // With y growing downward a positive angle turns anticlockwise on screen: the corner (10, 0)
    // turned by a quarter circle has c = 0 and s = 1 and lands at (px, py - 10).
    return {px + c * rx + s * ry, py - s * rx + c * ry};
}

// Six vertices of two triangles at out: top-left, top-right, bottom-right, bottom-right, bottom-left,
// top-left.
void WriteQuad(uint8_t* out, const Point corners[4], float uL, float vT, float uR, float vB, const uint32_t colours[4],
               float z)
{
    const Vertex24 v[4] = {{uL, vT, colours[0], corners[0].x, corners[0].y, z},
                           {uR, vT, colours[1], corners[1].x, corners[1].y, z},
                           {uR, vB, colours[2], corners[2].x, corners[2].y, z},
                           {uL, vB, colours[3], corners[3].x, corners[3].y, z}};
    const Vertex24 list[6] = {v[0], v[1], v[2], v[2], v[3], v[0]};
    std::memcpy(out, list, sizeof list);
}

void PutQuad(TexturePage* page, const Point corners[4], float uL, float vT, float uR, float vB,
             const uint32_t colours[4])
{
    WriteQuad(GR_D3D_AllocVerts(PR_TRIANGLELIST, page, 24, 6), corners, uL, vT, uR, vB, colours, GR_GetDepth());
}

// The quad (left, top) to (right, bottom) about the pivot.
void PutTurnedQuad(TexturePage* page, float px, float py, float left, float top, float right, float bottom, float angle,
                   float threshold, float uL, float vT, float uR, float vB, const uint32_t colours[4])
{
    // A negative scale puts right to the left of left, and since each texture coordinate stays
    // with its corner the image comes out mirrored.
    const Point corners[4] = {Turn(px, py, left, top, angle, threshold), Turn(px, py, right, top, angle, threshold),
                              Turn(px, py, right, bottom, angle, threshold),
                              Turn(px, py, left, bottom, angle, threshold)};
    PutQuad(page, corners, uL, vT, uR, vB, colours);
}

void Single(uint32_t colour, float alpha, bool rounded, uint32_t out[4])
{
    const uint32_t c = GR_TextureColour(colour, alpha, rounded);
    out[0] = out[1] = out[2] = out[3] = c;
}

// The texture table entry behind an id, or null.
TextureEntry* Entry(int32_t id)
{
    return GR_Texture_Get(id);
}

// The entry to draw whole; one without a size yet draws as 8 x 8 texels.
TextureEntry* DrawableEntry(int32_t id)
{
    TextureEntry* entry = Entry(id);
    if (entry != nullptr && (entry->width == 0 || entry->height == 0)) {
        // Written into the table itself, so later lookups of this id see 8 x 8 too. 0.125 is 1/8,
        // which makes the image span the whole page, 0 to 1.
        entry->width = entry->height = 8;
        entry->texelWidth = entry->texelHeight = 0.125f;
    }
    return entry;
}

// A page entry and the texture it draws from; false when the entry names no loaded texture.
struct PageEntry {
    TexturePageEntry e;
    TextureEntry* texture;
};
// On false the caller must stop, since out may still be uninitialised.
bool ReadEntry(const void* entry, PageEntry& out)
{
    if (entry == nullptr)
        return false;
    out.e = TexturePageEntry_Read(entry);
    out.texture = Entry(out.e.texture);
    return out.texture != nullptr;
}

// A crop size of 0 becomes 1, in the entry too.
void FixCrop(void* entry, PageEntry& p)
{
    if (p.e.cropWidth != 0 && p.e.cropHeight != 0)
        return;
    if (p.e.cropWidth == 0)
        p.e.cropWidth = 1;
    if (p.e.cropHeight == 0)
        p.e.cropHeight = 1;
    // Written back, so the next draw of this entry leaves at the first test; a crop of 0 x 20 is
    // stored as 1 x 20.
    TexturePageEntry_Write(entry, p.e);
}

// The entry's source rectangle in texture coordinates.
void SourceRect(const PageEntry& p, float& uL, float& vT, float& uR, float& vB)
{
    // Texels times the reciprocal page size: x 64 and width 32 on a page 256 wide give 0.25 to
    // 0.375. This is the stored size, while GR_Texture_DrawTPE draws at the crop size, so an image
    // stored smaller than its crop is stretched.
    uL = p.e.x * p.texture->texelWidth;
    vT = p.e.y * p.texture->texelHeight;
    uR = (p.e.x + p.e.width) * p.texture->texelWidth;
    vB = (p.e.y + p.e.height) * p.texture->texelHeight;
}

// Steps 1 to 3 of a part of an entry: the part's start inside the trimmed image, its shrunk size
// and the pivot moved by what the trim cut off.
struct TrimmedPart {
    float startX, startY, width, height, x, y;
};
// Cuts only at the left and top; the callers limit the far sides. With xOffset 10, left 4, width
// 20, xScale 2 and no angle, d is 6: the width becomes 14 and x moves right by 12. With left 15
// the part starts 5 texels inside the trimmed image and keeps its width. A part wholly inside the
// cut-off left or top border comes out with a size of zero or less.
TrimmedPart TrimPart(const PageEntry& p, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, float angle)
{
    const float s = std::sin(angle), c = std::cos(angle);
    TrimmedPart part{0, 0, width, height, x, y};
    if (p.e.xOffset > left) {
        const float d = p.e.xOffset - left;
        part.width -= d;
        // The signs follow Turn: a step to the right moves by the cosine in x and minus the sine
        // in y, a step down by the sine in x and the cosine in y.
        part.x += d * c * xScale;
        part.y -= d * s * yScale;
    } else {
        part.startX = left - p.e.xOffset;
    }
    if (p.e.yOffset > top) {
        const float d = p.e.yOffset - top;
        part.height -= d;
        part.x += d * s * xScale;
        part.y += d * c * yScale;
    } else {
        part.startY = top - p.e.yOffset;
    }
    return part;
}

// The grid start of a tiled direction: the position rounded, brought to the left of the view by
// whole tiles.
float TileStart(float position, int32_t tile, bool tiled, float viewStart)
{
    float start = std::nearbyint(position);
    if (!tiled)
        return start;
    // tile must be at least 1, or the loop below could not advance. With position 70, tile 32 and
    // a view from 100, the remainder 6 goes back to -26, then steps of 32 reach 70, whose tile
    // spans 70 to 102 and so holds the view's left edge.
    start = std::fmod(start, static_cast<float>(tile));
    if (start >= 1)
        start -= static_cast<float>(tile);
    while (viewStart > start + static_cast<float>(tile))
        start += static_cast<float>(tile);
    return start;
}
} // namespace

TexturePageEntry TexturePageEntry_Read(const void* entry)
{
    TexturePageEntry value;
    // Copying bytes lets entry have any alignment; it must hold a full TexturePageEntry.
    std::memcpy(&value, entry, sizeof value);
    return value;
}

void TexturePageEntry_Write(void* entry, const TexturePageEntry& value)
{
    std::memcpy(entry, &value, sizeof value);
}

bool GR_Texture_Draw(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha)
{
    TextureEntry* entry = DrawableEntry(id);
    if (entry == nullptr)
        return false;
    // Puts the origin on (x, y), which is also the pivot: with a width of 32, an origin of 16 and
    // a scale of 2 the edges lie at -32 and 32.
    const float left = -xScale * xOrigin, top = -yScale * yOrigin;
    uint32_t colours[4];
    Single(colour, alpha, false, colours);
    PutTurnedQuad(entry->page, x, y, left, top, left + entry->width * xScale, top + entry->height * yScale, angle,
                  kAngleThreshold, 0, 0, entry->width * entry->texelWidth, entry->height * entry->texelHeight, colours);
    return true;
}

bool GR_Texture_DrawTPE(void* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                        float angle, uint32_t colour, float alpha)
{
    PageEntry p;
    if (!ReadEntry(entry, p))
        return false;
    FixCrop(entry, p);
    // The stored image starts xOffset texels into the full one, and the origin counts from the
    // full image: xOffset 5, origin 16 and scale 2 put the left edge at -22.
    const float left = (p.e.xOffset - xOrigin) * xScale, top = (p.e.yOffset - yOrigin) * yScale;
    float uL, vT, uR, vB;
    SourceRect(p, uL, vT, uR, vB);
    uint32_t colours[4];
    GR_TextureCornerColours(colour, alpha, colours);
    PutTurnedQuad(p.texture->page, x, y, left, top, left + p.e.cropWidth * xScale, top + p.e.cropHeight * yScale, angle,
                  kAngleThreshold, uL, vT, uR, vB, colours);
    return true;
}

bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t colour, float alpha)
{
    TextureEntry* entry = Entry(id);
    if (entry == nullptr)
        return false;
    uint32_t colours[4];
    Single(colour, alpha, false, colours);
    // (x, y) is both the top-left corner and the pivot. The rectangle is not clipped to the image,
    // so one that reaches past it samples coordinates beyond.
    PutTurnedQuad(entry->page, x, y, 0, 0, width * xScale, height * yScale, angle, kAngleThreshold,
                  left * entry->texelWidth, top * entry->texelHeight, (left + width) * entry->texelWidth,
                  (top + height) * entry->texelHeight, colours);
    return true;
}

bool GR_Texture_DrawPartTPE(void* entry, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour, float alpha)
{
    PageEntry p;
    if (!ReadEntry(entry, p))
        return false;
    TrimmedPart part = TrimPart(p, left, top, width, height, x, y, xScale, yScale, angle);
    // Cuts the far sides: a start of 40 and a width of 20 in a crop of 50 leave 10.
    if (part.startX + part.width > p.e.cropWidth)
        part.width = p.e.cropWidth - part.startX;
    if (part.startY + part.height > p.e.cropHeight)
        part.height = p.e.cropHeight - part.startY;
    // A part with nothing left to show counts as drawn.
    if (part.width <= 0 || part.height <= 0)
        return true;
    // Texel offsets scale by the stored size over the drawn size of the trimmed image.
    const float kx = p.e.cropWidth != 0 ? static_cast<float>(p.e.width) / p.e.cropWidth : 0.0f;
    const float ky = p.e.cropHeight != 0 ? static_cast<float>(p.e.height) / p.e.cropHeight : 0.0f;
    // With 32 texels stored for a crop of 64, kx is 0.5: a start of 10 in an entry at x 100 gives
    // u = 105, and a width of 20 then ends at 115.
    const float u = p.e.x + part.startX * kx, v = p.e.y + part.startY * ky;
    uint32_t colours[4];
    GR_TextureCornerColours(colour, alpha, colours);
    PutTurnedQuad(p.texture->page, part.x, part.y, 0, 0, part.width * xScale, part.height * yScale, angle,
                  kAngleThreshold, u * p.texture->texelWidth, v * p.texture->texelHeight,
                  (u + part.width * kx) * p.texture->texelWidth, (v + part.height * ky) * p.texture->texelHeight,
                  colours);
    return true;
}

bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            float alpha)
{
    TextureEntry* entry = Entry(id);
    if (entry == nullptr)
        return false;
    // c1 to c4 run clockwise from the top-left, as the corners do.
    const uint32_t colours[4] = {GR_TextureColour(c1, alpha, false), GR_TextureColour(c2, alpha, false),
                                 GR_TextureColour(c3, alpha, false), GR_TextureColour(c4, alpha, false)};
    PutTurnedQuad(entry->page, x, y, 0, 0, width * xScale, height * yScale, angle, kFineAngleThreshold,
                  left * entry->texelWidth, top * entry->texelHeight, (left + width) * entry->texelWidth,
                  (top + height) * entry->texelHeight, colours);
    return true;
}

bool GR_Texture_DrawGeneralTPE(void* entry, float left, float top, float width, float height, float x, float y,
                               float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                               uint32_t c4, float alpha)
{
    PageEntry p;
    if (!ReadEntry(entry, p))
        return false;
    TrimmedPart part = TrimPart(p, left, top, width, height, x, y, xScale, yScale, angle);
    part.width = std::min<float>(p.e.cropWidth, part.width);
    part.height = std::min<float>(p.e.cropHeight, part.height);
    uint32_t colours[4];
    GR_TextureGivenCornerColours(c1, c2, c3, c4, alpha, colours);
    const float right = part.width * xScale, bottom = part.height * yScale;
    const Point corners[4] = {Turn(part.x, part.y, 0, 0, angle, kFineAngleThreshold),
                              Turn(part.x, part.y, right, 0, angle, kFineAngleThreshold),
                              Turn(part.x, part.y, right, bottom, angle, kFineAngleThreshold),
                              Turn(part.x, part.y, 0, bottom, angle, kFineAngleThreshold)};
    const float u = p.e.x + part.startX, v = p.e.y + part.startY;
    GR_Texture_DrawQuad(p.texture->page, corners[0].x, corners[0].y, corners[1].x, corners[1].y, corners[2].x,
                        corners[2].y, corners[3].x, corners[3].y, u * p.texture->texelWidth, v * p.texture->texelHeight,
                        (u + part.width) * p.texture->texelWidth, (v + part.height) * p.texture->texelHeight, colours);
    return true;
}

bool GR_Texture_DrawPosTPE(void* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                           uint32_t colour, float alpha)
{
    PageEntry p;
    if (!ReadEntry(entry, p))
        return false;
    float uL, vT, uR, vB;
    SourceRect(p, uL, vT, uR, vB);
    uint32_t colours[4];
    GR_TextureCornerColours(colour, alpha, colours);
    // The points are taken clockwise from the top-left; crop size and offsets play no part. The
    // quad is split from corner 1 to corner 3, so in a shape that is no parallelogram the image
    // bends along that line.
    const Point corners[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    PutQuad(p.texture->page, corners, uL, vT, uR, vB, colours);
    return true;
}

bool GR_Texture_DrawPosTPEList(void* entry, std::span<const TextureQuadCorners> quads,
                               std::span<const uint32_t> colours)
{
    PageEntry p;
    if (!ReadEntry(entry, p))
        return false;
    float uL, vT, uR, vB;
    SourceRect(p, uL, vT, uR, vB);
    const float z = GR_GetDepth();
    // Whole quads only, so no triangle is split between two runs. If the limit were 600 vertices,
    // 250 quads would go out as runs of 100, 100 and 50.
    constexpr size_t kQuadsPerRun = GR_D3D_GetMaxBatchVerts() / 6;
    // The shorter span sets the count; at zero nothing is allocated and the result is still true.
    const size_t count = std::min(quads.size(), colours.size());
    for (size_t first = 0; first < count; first += kQuadsPerRun) {
        const size_t run = std::min(kQuadsPerRun, count - first);
        uint8_t* out = GR_D3D_AllocVerts(PR_TRIANGLELIST, p.texture->page, 24, static_cast<int32_t>(run * 6));
        for (size_t i = first; i < first + run; ++i, out += 6 * sizeof(Vertex24)) {
            const TextureQuadCorners& q = quads[i];
            const Point corners[4] = {{q.x[0], q.y[0]}, {q.x[1], q.y[1]}, {q.x[2], q.y[2]}, {q.x[3], q.y[3]}};
            uint32_t cornerColours[4];
            GR_TextureWordCornerColours(colours[i], cornerColours);
            WriteQuad(out, corners, uL, vT, uR, vB, cornerColours, z);
        }
    }
    return true;
}

bool GR_Texture_DrawSimple(int32_t id, float x, float y)
{
    TextureEntry* entry = DrawableEntry(id);
    if (entry == nullptr)
        return false;
    uint32_t colours[4];
    GR_TextureWhiteCornerColours(colours);
    const float right = x + entry->width, bottom = y + entry->height;
    const Point corners[4] = {{x, y}, {right, y}, {right, bottom}, {x, bottom}};
    PutQuad(entry->page, corners, 0, 0, entry->width * entry->texelWidth, entry->height * entry->texelHeight, colours);
    return true;
}

bool GR_Texture_DrawSimpleTPE(void* entry, float x, float y)
{
    PageEntry p;
    if (!ReadEntry(entry, p))
        return false;
    FixCrop(entry, p);
    float uL, vT, uR, vB;
    SourceRect(p, uL, vT, uR, vB);
    uint32_t colours[4];
    GR_TextureWhiteCornerColours(colours);
    // (x, y) stands for the top-left of the untrimmed image: x 100 with xOffset 5 starts drawing
    // at 105.
    const float left = x + p.e.xOffset, top = y + p.e.yOffset;
    const float right = left + p.e.cropWidth, bottom = top + p.e.cropHeight;
    const Point corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    PutQuad(p.texture->page, corners, uL, vT, uR, vB, colours);
    return true;
}

bool GR_Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool horizontal, bool vertical, float viewX, float viewY, float viewWidth, float viewHeight,
                          uint32_t colour, float alpha)
{
    TextureEntry* entry = Entry(id);
    if (entry == nullptr)
        return false;
    // The step between tiles is cut to whole units while each tile is drawn at its full scaled
    // size: 33 x 1.5 = 49.5 gives a step of 49.
    const auto tileWidth = static_cast<int32_t>(entry->width * xScale);
    const auto tileHeight = static_cast<int32_t>(entry->height * yScale);
    // Also turns away negative scales, and keeps the loops below and in TileStart moving forward.
    if (tileWidth < 1 || tileHeight < 1)
        return false;
    const float columnStart = TileStart(x, tileWidth, horizontal, viewX);
    if (!(viewX + viewWidth > columnStart))
        return true;
    const uint32_t c = GR_TextureColour(colour, alpha, true);
    const float z = GR_GetDepth();
    const float uR = entry->width * entry->texelWidth, vB = entry->height * entry->texelHeight;
    const float rowStart = TileStart(y, tileHeight, vertical, viewY);
    float column = columnStart;
    // first lets an untiled direction draw once; a tiled one stops at the view's edge. With a view
    // from 0 to 100, a step of 32 and a start of 0 the columns are at 0, 32, 64 and 96.
    for (bool first = true; first || (horizontal && viewX + viewWidth > column); first = false) {
        float row = rowStart;
        for (bool firstRow = true; vertical ? viewY + viewHeight > row : firstRow; firstRow = false) {
            const float left = column - xScale * xOrigin, top = row - yScale * yOrigin;
            const float right = left + entry->width * xScale, bottom = top + entry->height * yScale;
            // Two triangles a tile, so that the tiles of a view share one batch.
            const Vertex24 tile[6] = {{0, 0, c, left, top, z},       {uR, 0, c, right, top, z},
                                      {uR, vB, c, right, bottom, z}, {0, 0, c, left, top, z},
                                      {uR, vB, c, right, bottom, z}, {0, vB, c, left, bottom, z}};
            std::memcpy(GR_D3D_AllocVerts(PR_TRIANGLELIST, entry->page, 24, 6), tile, sizeof tile);
            row += static_cast<float>(tileHeight);
        }
        column += static_cast<float>(tileWidth);
    }
    return true;
}

bool GR_Texture_DrawTiledTPE(void* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                             bool horizontal, bool vertical, float, float, float, float, uint32_t colour, float alpha)
{
    PageEntry p;
    if (std::fabs(xScale) < kSmallestScale || std::fabs(yScale) < kSmallestScale || !ReadEntry(entry, p))
        return false;
    if (!horizontal && !vertical)
        return GR_Texture_DrawTPE(entry, xOrigin, yOrigin, x, y, xScale, yScale, 0, colour, alpha);
    const ViewAreaBounds view = GR_GetViewAreaBounds();
    // The step is the full size, so the trimmed border stays as a gap between tiles, and the
    // absolute value keeps the grid advancing for mirrored scales.
    const float stepWidth = p.e.fullWidth * std::fabs(xScale), stepHeight = p.e.fullHeight * std::fabs(yScale);
    // An entry of no full size has no step to tile by.
    if ((horizontal && !(stepWidth > 0)) || (vertical && !(stepHeight > 0)))
        return false;
    int64_t columns = 1, rows = 1;
    float firstColumn = x, firstRow = y;
    if (horizontal) {
        // With a view from 0 to 320, a step of 64 and x = 10, 383 / 64 + 2 = 7.98 gives 7 columns,
        // starting at 10 - 64 = -54 and reaching 394. The remainder of fmod can be negative, which
        // starts the grid up to two steps before the view; the two extra columns make up for that.
        columns = static_cast<int64_t>(((view.right - view.left) + (stepWidth - 1)) / stepWidth + 2);
        firstColumn = std::fmod(x - view.left, stepWidth) + view.left - stepWidth;
    }
    if (vertical) {
        rows = static_cast<int64_t>(((view.bottom - view.top) + (stepHeight - 1)) / stepHeight + 2);
        firstRow = std::fmod(y - view.top, stepHeight) + view.top - stepHeight;
    }
    if (rows < 1 || columns < 1)
        return true;
    // A view that would need more vertices than a count can hold is not tiled.
    if (rows * columns > INT32_MAX / 6)
        return false;
    float uL, vT, uR, vB;
    SourceRect(p, uL, vT, uR, vB);
    uint32_t colours[4];
    GR_TextureCornerColours(colour, alpha, colours);
    const float z = GR_GetDepth();
    int64_t remaining = rows * columns * 6;
    Vertex24* out = nullptr;
    int64_t room = 0;
    for (int64_t r = 0; r < rows; r++) {
        // Computed from the index rather than summed, so rounding errors do not pile up over many
        // rows.
        const float top = firstRow + static_cast<float>(r) * stepHeight + p.e.yOffset * std::fabs(yScale);
        const float bottom = top + p.e.cropHeight * yScale;
        for (int64_t k = 0; k < columns; k++) {
            if (room == 0) {
                // Space is taken for as many whole tiles as one batch holds, and for exactly the
                // vertices that will be written. If the limit were 100, the 120 vertices of 20
                // tiles would go out as 96 and then 24. Since each tile takes 6, room comes down
                // to 0 just when the next piece is due.
                room = std::min<int64_t>(remaining, GR_D3D_GetMaxBatchVerts());
                if (room > 6)
                    room -= room % 6;
                out = reinterpret_cast<Vertex24*>(
                    GR_D3D_AllocVerts(PR_TRIANGLELIST, p.texture->page, 24, static_cast<int32_t>(room)));
            }
            const float left = firstColumn + static_cast<float>(k) * stepWidth + p.e.xOffset * std::fabs(xScale);
            const float right = left + p.e.cropWidth * xScale;
            // Starts at the bottom-left and goes clockwise, and the colours go with it: colours[0]
            // lies at the bottom-left here, but at the top-left in WriteQuad.
            const Vertex24 tile[6] = {{uL, vB, colours[0], left, bottom, z},  {uL, vT, colours[1], left, top, z},
                                      {uR, vT, colours[2], right, top, z},    {uR, vT, colours[2], right, top, z},
                                      {uR, vB, colours[3], right, bottom, z}, {uL, vB, colours[0], left, bottom, z}};
            std::memcpy(out, tile, sizeof tile);
            out += 6;
            room -= 6;
            remaining -= 6;
        }
    }
    return true;
}

void GR_Texture_DrawQuad(TexturePage* page, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, float uL, float vT, float uR, float vB, const uint32_t colours[4])
{
    // The page comes straight from the caller, with no table lookup, and the texture coordinates
    // are already fractions of it.
    const Point corners[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    PutQuad(page, corners, uL, vT, uR, vB, colours);
}
