/*
 * Turns tile cells into textured geometry. Both entry points first let MapTexture check the tile
 * set and fill a TileMapping, and draw nothing when it fails. ImageTile then masks a cell and
 * separates its flags from the image tile to show. With an exact mapping, TileCorners and
 * WriteQuad fill six vertices reserved from the vertex builder; otherwise DrawCellGeneral derives
 * a source rectangle, scales and an angle for an image draw. Nothing is kept between calls, but
 * the global tile mask is read on each draw.
 */
#include "Files/Graphics/Graphics_TilemapDraw.h"

#include "Files/Background/Asset/Background_Class.h"
#include "Files/Background/Background_Draw.h"
#include "Files/Background/Background_Main.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Room/Room_Layers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// The low 19 bits of a cell are its tile index, up to 524287. The three flags sit in bits 28 to
// 30, and the remaining bits are ignored here.
constexpr uint32_t kIndexMask = 0x7FFFF;
constexpr uint32_t kMirror = 0x10000000;
constexpr uint32_t kFlip = 0x20000000;
constexpr uint32_t kRotate = 0x40000000;
constexpr uint32_t kFlags = kMirror | kFlip | kRotate;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kTexturedFormat = 24;

struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
// Reserved vertex memory is cast to Vertex and stepped through by pointer, with kTexturedFormat
// passed as its format. A new field or padding would break that match.
static_assert(sizeof(Vertex) == 24);

// Where the tile set's image tiles lie in texture space. Exact: quads can be written directly from
// (u0, v0), one tile plus its borders apart; else the image is a cropped entry drawn cell by cell.
struct TileMapping {
    bool exact = false;
    TexturePage* page = nullptr;
    // In texture coordinates: tu and tv are the size of a tile without borders, u0 and v0 the
    // top-left of tile 0 inside its border, su and sv the step from one tile to the next. They are
    // meaningful only when exact is set.
    float tu = 0, tv = 0, u0 = 0, v0 = 0, su = 0, sv = 0;
    // Stored size over cropped size of a page entry; stays 1 for a whole texture.
    float rw = 1, rh = 1;
};

// Returns false, and the callers draw nothing, when the set has no usable grid or its texture is
// not loaded.
bool MapTexture(const CBackground* set, TileMapping& m)
{
    // Tile sizes and the column count are divisors later on, in the culling and in finding a
    // tile's column and row.
    if (set->m_tileWidth == 0 || set->m_tileHeight == 0 || set->m_tileColumns == 0)
        return false;
    const auto bx = static_cast<float>(set->m_tileBorderX), by = static_cast<float>(set->m_tileBorderY);
    const auto tw = static_cast<float>(set->m_tileWidth), th = static_cast<float>(set->m_tileHeight);
    const BackgroundTexture texture = Background_GetTexture(set);
    float bu = 0, bv = 0;
    if (texture.entry == nullptr) {
        const TextureEntry* whole = GR_Texture_Get(texture.textureId);
        if (whole == nullptr || whole->loaded == 0 || set->GetWidth() <= 0 || set->GetHeight() <= 0)
            return false;
        // The image fills the whole texture, so dividing by its size gives texture coordinates.
        // For a 256 wide image with tiles of 16 and borders of 2, tu is 16/256 and su is 20/256;
        // tile 3 then starts at 2/256 + 3 * 20/256 = 62/256.
        const auto width = static_cast<float>(set->GetWidth()), height = static_cast<float>(set->GetHeight());
        m.exact = true;
        m.page = whole->page;
        bu = bx / width;
        bv = by / height;
        m.tu = tw / width;
        m.tv = th / height;
        m.u0 = bu;
        m.v0 = bv;
    } else {
        const TexturePageEntry e = TexturePageEntry_Read(texture.entry);
        const TextureEntry* page = GR_Texture_Get(e.texture);
        if (page == nullptr || page->loaded == 0 || e.cropWidth <= 0 || e.cropHeight <= 0)
            return false;
        m.page = page->page;
        // The page's scale of the image: stored size over cropped size. (Over the full size it would
        // shrink every tile of a trimmed image; for an untrimmed one the two are the same.)
        m.rw = static_cast<float>(e.width) / static_cast<float>(e.cropWidth);
        m.rh = static_cast<float>(e.height) / static_cast<float>(e.cropHeight);
        // Trimming moves the image's origin or cuts off its margins, so a grid counted from the
        // full image no longer starts at the stored corner. Only an entry with no offset and
        // nothing cut away can use direct coordinates.
        m.exact = e.xOffset == 0 && e.yOffset == 0 && e.cropWidth == e.fullWidth && e.cropHeight == e.fullHeight;
        if (m.exact) {
            // Sizes in image pixels are first scaled to stored pixels, then to texture
            // coordinates. With rw at 0.5, a tile of 16 covers 8 texels of the page. The entry's
            // own x and y are already page positions and take no such scale.
            const float pw = page->texelWidth, ph = page->texelHeight;
            bu = bx * pw * m.rw;
            bv = by * ph * m.rh;
            m.tu = tw * pw * m.rw;
            m.tv = th * ph * m.rh;
            m.u0 = static_cast<float>(e.x) * pw + bu;
            m.v0 = static_cast<float>(e.y) * ph + bv;
        }
    }
    // Every tile has a border on both sides, so neighbouring tiles lie two borders and one tile
    // apart.
    m.su = 2 * bu + m.tu;
    m.sv = 2 * bv + m.tv;
    return true;
}

// The image tile a cell shows (0: nothing), after the mask; the cell's flags come back in flags.
uint32_t ImageTile(const CBackground* set, uint32_t cell, uint32_t mask, int64_t frame, uint32_t& flags)
{
    // The mask acts on the flags as well as the index: a mask without the mirror bit draws the
    // tile unmirrored.
    const uint32_t masked = cell & mask;
    flags = masked & kFlags;
    const uint32_t index = masked & kIndexMask;
    // Index 0 is an empty cell and is never looked up. Other indices go through the set, which
    // picks the image tile for the animation frame.
    return index == 0 ? 0 : set->TileId(index, frame);
}

struct Corners {
    float u[4], v[4]; // top-left, top-right, bottom-left, bottom-right
};

Corners TileCorners(const CBackground* set, const TileMapping& m, uint32_t tile, uint32_t flags)
{
    // Tiles are numbered row by row: with 4 columns, tile 6 lies in column 2 of row 1.
    const float a0 = m.u0 + static_cast<float>(tile % set->m_tileColumns) * m.su;
    const float c0 = m.v0 + static_cast<float>(tile / set->m_tileColumns) * m.sv;
    float a = a0, b = a0 + m.tu, c = c0, d = c0 + m.tv;
    // Mirror and flip swap the edges before the corners are turned, so they act on the upright
    // image. Turning first would give a different picture when only one of the two is set.
    if ((flags & kMirror) != 0)
        std::swap(a, b);
    if ((flags & kFlip) != 0)
        std::swap(c, d);
    Corners k{{a, b, a, b}, {c, c, d, d}};
    if ((flags & kRotate) != 0) {
        // Each corner's pair moves one corner clockwise.
        const Corners old = k;
        const int from[4] = {2, 0, 3, 1}; // TL <- BL, TR <- TL, BL <- BR, BR <- TR
        for (int i = 0; i < 4; ++i) {
            k.u[i] = old.u[from[i]];
            k.v[i] = old.v[from[i]];
        }
    }
    return k;
}

// Two triangles: (top-left, top-right, bottom-left) and (bottom-left, top-right, bottom-right).
void WriteQuad(Vertex* out, const Corners& k, float x0, float y0, float x1, float y1, float z, uint32_t colour)
{
    const Vertex tl{k.u[0], k.v[0], colour, x0, y0, z}, tr{k.u[1], k.v[1], colour, x1, y0, z};
    const Vertex bl{k.u[2], k.v[2], colour, x0, y1, z}, br{k.u[3], k.v[3], colour, x1, y1, z};
    out[0] = tl;
    out[1] = tr;
    out[2] = bl;
    out[3] = bl;
    out[4] = tr;
    out[5] = br;
}

// One cell of a cropped tile set: a general image draw of its source rectangle, mirrored, flipped
// and turned by scales and angle about the cell.
void DrawCellGeneral(const CBackground* set, const TileMapping& m, uint32_t tile, uint32_t flags, float x, float y,
                     uint32_t colour, float alpha)
{
    const auto tw = static_cast<float>(set->m_tileWidth), th = static_cast<float>(set->m_tileHeight);
    const auto bx = static_cast<float>(set->m_tileBorderX), by = static_cast<float>(set->m_tileBorderY);
    const auto ec = static_cast<float>(tile % set->m_tileColumns), er = static_cast<float>(tile / set->m_tileColumns);
    const float sx = (flags & kMirror) != 0 ? -1.0f : 1.0f, sy = (flags & kFlip) != 0 ? -1.0f : 1.0f;
    const bool rotate = (flags & kRotate) != 0;
    const float hw = tw / 2, hh = th / 2;
    // Scaling and turning happen about the draw position, so the offset brings the result back
    // over the cell. A mirrored tile 16 wide is drawn leftwards from x + 16. Turned by -90
    // degrees, the image's height runs leftwards, so an unflipped tile starts at x + th instead.
    const float ox = rotate ? hh + sy * hh : hw - sx * hw;
    const float oy = rotate ? hw - sx * hw : hh - sy * hh;
    // The source rectangle is in stored pixels, and dividing the scales by rw and rh restores the
    // tile's size. With tiles of 16, borders of 2 and rw 0.5, column 3 starts at 20 * 0.5 * 3 + 1
    // = 31, is 8 wide and is drawn at scale 2.
    Background_DrawGeneral(*set, (2 * bx * m.rw + tw * m.rw) * ec + bx * m.rw,
                           (2 * by * m.rh + th * m.rh) * er + by * m.rh, tw * m.rw, th * m.rh, x + ox, y + oy,
                           sx / m.rw, sy / m.rh, rotate ? -90.0f : 0.0f, colour, colour, colour, colour, alpha);
}

int32_t Truncate(float value)
{
    // Converting a float outside the int32_t range is undefined in C++, so such values are
    // clamped. NaN fails both comparisons and ends up as INT32_MIN.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return value > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<int32_t>(value);
}

void DrawBatched(const ViewAreaBounds& view, const CBackground* set, const TileMapping& m,
                 const CLayerTilemapElement* map, uint32_t mask, int64_t frame, float originX, float originY, float z)
{
    const auto tw = static_cast<float>(set->m_tileWidth), th = static_cast<float>(set->m_tileHeight);
    const auto X = static_cast<float>(Truncate(originX)), Y = static_cast<float>(Truncate(originY));
    // Cell ranges are half open and clamped to the map. With the origin at 0, tiles of 16 and a
    // view from 100 to 420, c0 is 6 and c1 is 436 / 16 = 27, so columns 6 to 26 are drawn, the
    // last covering 416 to 432.
    const int32_t c0 = std::max(0, Truncate((view.left - X) / tw));
    const int32_t c1 = std::min(map->m_mapWidth, Truncate((view.right - X + tw) / tw));
    const int32_t r0 = std::max(0, Truncate((view.top - Y) / th));
    const int32_t r1 = std::min(map->m_mapHeight, Truncate((view.bottom - Y + th) / th));
    if (r0 >= r1 || c0 >= c1)
        return;
    const int32_t perBatch = GR_D3D_GetMaxBatchVerts() / 6;
    // Counts the cells still to visit, the current one included, and caps each reservation. The
    // product is taken in 64 bits because it can exceed 32. The loop header lowers it, so empty
    // cells skipped by continue count too.
    int64_t remaining = int64_t{r1 - r0} * (c1 - c0);
    Vertex* out = nullptr;
    int32_t reserved = 0;
    for (int32_t row = r0; row < r1; ++row) {
        const uint32_t* cells = map->m_pTiles + static_cast<size_t>(row) * static_cast<size_t>(map->m_mapWidth);
        for (int32_t col = c0; col < c1; ++col, --remaining) {
            uint32_t flags = 0;
            const uint32_t tile = ImageTile(set, cells[col], mask, frame, flags);
            if (tile == 0)
                continue;
            // Space is reserved only on meeting a cell to draw, so an empty area takes none. With
            // 1000 cells left and room for 400 quads, 400 are reserved, and the next reservation
            // waits until those are used up.
            if (reserved == 0) {
                const auto n = static_cast<int32_t>(std::min<int64_t>(perBatch, remaining));
                out = reinterpret_cast<Vertex*>(GR_D3D_AllocVerts(PR_TRIANGLELIST, m.page, kTexturedFormat, 6 * n));
                if (out == nullptr)
                    return;
                reserved = n;
            }
            const float x0 = static_cast<float>(col) * tw + originX, y0 = static_cast<float>(row) * th + originY;
            WriteQuad(out, TileCorners(set, m, tile, flags), x0, y0, x0 + tw, y0 + th, z, kWhite);
            out += 6;
            --reserved;
        }
    }
    // Empty cells leave the tail of the last reservation unwritten. If 10 quads were reserved and
    // 7 written, 18 vertices are handed back; otherwise stale data would be left in the batch.
    if (reserved > 0)
        GR_D3D_UnallocVerts(6 * reserved);
}

// Walks the whole map without culling to the view. No depth is passed on, unlike in DrawBatched.
void DrawPerCell(const CBackground* set, const TileMapping& m, const CLayerTilemapElement* map, uint32_t mask,
                 int64_t frame, float originX, float originY)
{
    const auto tw = static_cast<float>(set->m_tileWidth), th = static_cast<float>(set->m_tileHeight);
    for (int32_t row = 0; row < map->m_mapHeight; ++row)
        for (int32_t col = 0; col < map->m_mapWidth; ++col) {
            uint32_t flags = 0;
            const uint32_t cell = map->m_pTiles[static_cast<size_t>(row) * static_cast<size_t>(map->m_mapWidth) +
                                                static_cast<size_t>(col)];
            const uint32_t tile = ImageTile(set, cell, mask, frame, flags);
            if (tile != 0)
                DrawCellGeneral(set, m, tile, flags, static_cast<float>(col) * tw + originX,
                                static_cast<float>(row) * th + originY, kWhite, 1.0f);
        }
}
} // namespace

void Draw_Tilemap(const ViewAreaBounds& view, const CLayer* layer, const CLayerTilemapElement* map, float x, float y,
                  float depth)
{
    const CBackground* set = map != nullptr ? Background_Data(map->m_backgroundIndex) : nullptr;
    TileMapping m;
    // A null map also leaves the set null, so testing the set first keeps the map from being
    // dereferenced.
    if (set == nullptr || map->m_pTiles == nullptr || !MapTexture(set, m))
        return;
    float originX = x, originY = y, z = depth;
    if (layer != nullptr) {
        originX = map->m_x + layer->m_xoffset;
        originY = map->m_y + layer->m_yoffset;
        z = GR_GetDepth();
    }
    // A cell bit survives only if both the map's mask and the global one have it set.
    const uint32_t mask = map->m_tiles_mask & CLayerManager::GetGlobalTileMask();
    // The fraction is dropped, so 3.9 shows frame 3. Infinity and NaN have no integer value and
    // fall back to frame 0.
    const int64_t frame = std::isfinite(map->m_animationFrame) ? static_cast<int64_t>(map->m_animationFrame) : 0;
    if (m.exact)
        DrawBatched(view, set, m, map, mask, frame, originX, originY, z);
    else
        DrawPerCell(set, m, map, mask, frame, originX, originY);
}

void Draw_Tile(const ViewAreaBounds* view, const CBackground* set, uint32_t cell, int32_t frame, float x, float y,
               float depth)
{
    TileMapping m;
    // The frame count is a divisor below, so a set without frames is turned away here. The view
    // need only be non-null: a single tile is not culled.
    if (view == nullptr || set == nullptr || set->m_framesPerTile == 0 || !MapTexture(set, m))
        return;
    uint32_t flags = 0;
    // Frames wrap around: with 4 frames per tile, frame 5 shows frame 1. A single cell has no map,
    // so only the global mask applies.
    const int64_t shown = int64_t{frame} % int64_t{set->m_framesPerTile};
    const uint32_t tile = ImageTile(set, cell, CLayerManager::GetGlobalTileMask(), shown, flags);
    if (tile == 0)
        return;
    if (!m.exact) {
        // The general draw takes alpha as its own argument, so the colour's top byte is cleared.
        // The quad below passes the draw colour whole.
        DrawCellGeneral(set, m, tile, flags, x, y, GR_GetColour() & 0xFFFFFFu, static_cast<float>(GR_GetAlpha()));
        return;
    }
    auto* out = reinterpret_cast<Vertex*>(GR_D3D_AllocVerts(PR_TRIANGLELIST, m.page, kTexturedFormat, 6));
    if (out != nullptr)
        WriteQuad(out, TileCorners(set, m, tile, flags), x, y, x + static_cast<float>(set->m_tileWidth),
                  y + static_cast<float>(set->m_tileHeight), depth, GR_GetColour());
}
