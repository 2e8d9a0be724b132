// Nine-slice drawing: the corners keep their pixel size, the edges and the centre fill the rest of
// the drawn size by their tile mode. All-stretch settings draw nine quads directly; any tiled
// region builds a vertex layout once per size, frame and sprite and replays it.

#include "Files/Graphics_API/Graphics_Support_Vertices.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/Graphics_TextureDraw_Colours.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Asset/Sprite_NineSliceData.h"
#include "Files/Sprite/Sprite_Draw.h"

#include <algorithm>
#include <cmath>

namespace {
// Splits the frame and the drawn size into three spans per axis, then turns the nine regions into
// textured triangles. NineSlice_Draw picks the path: DrawDirect writes straight into the batch,
// while ComputeLayout fills the vertex list in the settings object and DrawLayout replays it.
// Layout vertices are kept unplaced, with the flip applied but without position, angle, colour or
// depth, so only a change of size, frame, sprite or setting forces a rebuild. Both paths share
// SourceOf for the pixels, Slice for the edges and Placement for the origin and rotation.
constexpr float DEGREES_TO_RADIANS = 3.1415927f / 180.0f;
// Nine quads of two triangles, 9 * 6 vertices.
constexpr int32_t DIRECT_VERTICES = 54;
// A layout stops growing here (about 24 MB of vertices): a huge drawn size over a small tiled
// slice would otherwise ask for more tiles than memory holds.
constexpr uint32_t MAX_LAYOUT_VERTICES = 6u << 18;
// Bounds the tile count as a float, before it is converted to int32_t, so a huge quotient cannot
// overflow the conversion.
constexpr float MAX_TILES_ACROSS = 65536.0f;

// Where a frame's pixels are: the visible (cropped) size, the crop offset inside the full frame, the
// position on the page and the page's texel size.
struct FrameSource {
    TextureEntry* texture = nullptr;
    float cw = 0, ch = 0, ox = 0, oy = 0, px = 0, py = 0;
};

// Fills s from the frame's texture page entry when the sprite has entries, otherwise from its one
// texture per frame. In the second case nothing is cropped, so the offsets and the page position
// stay 0. False means there is nothing to draw: a frame out of range, an empty entry, or a texture
// without a page.
bool SourceOf(const CSprite* sprite, int32_t frame, FrameSource& s)
{
    // A negative frame becomes a huge unsigned value and fails the range tests below.
    const auto at = static_cast<size_t>(frame);
    if (!sprite->m_frameEntries.empty()) {
        if (at >= sprite->m_frameEntries.size() || sprite->m_frameEntries[at] == nullptr)
            return false;
        const TexturePageEntry e = TexturePageEntry_Read(sprite->m_frameEntries[at]);
        s.texture = GR_Texture_Get(e.texture);
        s.cw = e.cropWidth;
        s.ch = e.cropHeight;
        s.ox = e.xOffset;
        s.oy = e.yOffset;
        s.px = e.x;
        s.py = e.y;
    } else {
        if (at >= sprite->m_textureIds.size())
            return false;
        s.texture = GR_Texture_Get(sprite->m_textureIds[at]);
        s.cw = static_cast<float>(sprite->m_width);
        s.ch = static_cast<float>(sprite->m_height);
    }
    return s.texture != nullptr && s.texture->page != nullptr;
}

// One axis of the guide arithmetic: source edges U (pixels of the full frame), drawn edges X
// (unsigned), the middle stretch factor, the flip sign and the origin offset.
struct Axis {
    float u[4], x[4];
    float scale, sign, offset;
};

// Guides keep their pixel size and the middle takes the rest. For size 200, full 64 and guides of
// 16, the scale is (200 - 32) / 32 = 5.25, u is 0, 16, 48, 64 and x is 0, 16, 184, 200. A negative
// size gives the same edges with sign -1, which callers multiply in later. The full size must not
// be 0, as the offset divides by it.
Axis Slice(float size, float full, float nearGuide, float farGuide, float origin)
{
    Axis a{};
    a.sign = 1.0f;
    if (size < 0) {
        a.sign = -1.0f;
        size = -size;
    }
    const float sourceMiddle = full - farGuide - nearGuide;
    // Guides that leave no middle have nothing to stretch: the middle stays empty.
    a.scale = sourceMiddle > 0 ? (size - nearGuide - farGuide) / sourceMiddle : 0.0f;
    float nearPart = nearGuide, farPart = farGuide;
    // When the guides do not fit, the near one wins and the middle collapses. With guides of 16,
    // size 20 leaves the far part 4 pixels (x is 0, 16, 16, 20), and size 10 cuts the near part to
    // 10 and drops the far one.
    if (nearGuide > size) {
        nearPart = size;
        farPart = 0;
        a.scale = 0;
    } else if (nearGuide + farGuide > size) {
        farPart = size - nearGuide;
        a.scale = 0;
    }
    a.u[0] = 0;
    a.u[1] = nearPart;
    a.u[2] = nearPart + sourceMiddle;
    a.u[3] = a.u[2] + farPart;
    a.x[0] = 0;
    a.x[1] = nearPart;
    a.x[2] = nearPart + sourceMiddle * a.scale;
    a.x[3] = a.x[2] + farPart;
    // The origin scales with the whole drawn size, not with the slice it lies in: origin 32 of 64
    // drawn at 200 gives 100, and at -200 gives -100.
    a.offset = size / full * origin * a.sign;
    return a;
}

// Moves a vertex so that the origin lies on (x, y), then rotates it around that point. At 90
// degrees a vertex 10 to the right of the origin ends up at (x, y - 10).
struct Placement {
    float x, y, offsetX, offsetY, c, s;
    bool turned;

    void Place(float vx, float vy, float& outX, float& outY) const
    {
        const float lx = vx - offsetX, ly = vy - offsetY;
        // With no angle the sine and cosine are skipped and the result is a plain addition.
        if (!turned) {
            outX = x + lx;
            outY = y + ly;
            return;
        }
        outX = x + c * lx + s * ly;
        outY = y - s * lx + c * ly;
    }
};

Placement PlacementOf(float x, float y, float offsetX, float offsetY, float angle)
{
    const float radians = angle * DEGREES_TO_RADIANS;
    return {x, y, offsetX, offsetY, std::cos(radians), std::sin(radians), angle != 0.0f};
}

// The six corners of a quad as two triangles; a single flip reverses the winding.
struct Corner {
    float x, y, u, v;
};
void QuadOrder(const Corner& tl, const Corner& tr, const Corner& bl, const Corner& br, bool sameSigns,
               const Corner* out[6])
{
    // Flips on both axes cancel out, so only differing signs need the reversed order to keep the
    // triangles facing the same way.
    if (sameSigns) {
        const Corner* order[6] = {&tl, &tr, &bl, &bl, &tr, &br};
        std::copy(order, order + 6, out);
    } else {
        const Corner* order[6] = {&bl, &tr, &tl, &br, &tr, &bl};
        std::copy(order, order + 6, out);
    }
}

// Takes unsigned drawn edges and source edges relative to the visible area. The signs fx and fy
// flip the positions only; the page position and texel size turn the source edges into texture
// coordinates.
void AddQuad(NineSliceQuadList& list, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
             const FrameSource& s, float fx, float fy)
{
    const float tw = s.texture->texelWidth, th = s.texture->texelHeight;
    const float left = x0 * fx, right = x1 * fx, top = y0 * fy, bottom = y1 * fy;
    const float uL = (s.px + u0) * tw, uR = (s.px + u1) * tw, vT = (s.py + v0) * th, vB = (s.py + v1) * th;
    const Corner tl{left, top, uL, vT}, tr{right, top, uR, vT}, bl{left, bottom, uL, vB}, br{right, bottom, uR, vB};
    const Corner* order[6];
    QuadOrder(tl, tr, bl, br, fx == fy, order);
    for (const Corner* c : order)
        list.AddVertex(c->x, c->y, c->u, c->v);
}

// Region modes in grid order, row by row from the top.
int32_t RegionMode(const CNineSliceData& n, int32_t column, int32_t row)
{
    if (row == 1) {
        const int32_t middle[3] = {NINE_SLICE_LEFT, NINE_SLICE_CENTRE, NINE_SLICE_RIGHT};
        return n.m_tileModes[middle[column]];
    }
    // Corners have no mode of their own. Their drawn and source sizes are equal, so stretch draws
    // them pixel for pixel.
    if (column != 1)
        return NINE_SLICE_STRETCH;
    return n.m_tileModes[row == 0 ? NINE_SLICE_TOP : NINE_SLICE_BOTTOM];
}

// A region [u0, u1] x [v0, v1] of the full frame drawn over [x0, x1] x [y0, y1].
struct Region {
    float u0, u1, v0, v1, x0, x1, y0, y1;
};

// A stretched region cut to the frame's visible area; false when nothing of it is visible.
bool CutStretched(Region& r, const FrameSource& s)
{
    // The drawn edge moves by the same fraction as the source edge. A region 0..16 drawn over
    // 0..16 with a crop offset of 4 starts at 4 in both. The caller has already dropped empty
    // regions, so the divisor is above 0.
    if (s.ox > r.u0) {
        r.x0 += (s.ox - r.u0) / (r.u1 - r.u0) * (r.x1 - r.x0);
        if (r.x0 >= r.x1)
            return false;
        r.u0 = s.ox;
    }
    if (s.oy > r.v0) {
        r.y0 += (s.oy - r.v0) / (r.v1 - r.v0) * (r.y1 - r.y0);
        if (r.y0 >= r.y1)
            return false;
        r.v0 = s.oy;
    }
    // From here on the source edges count from the visible area, as AddQuad expects, and no longer
    // from the full frame.
    r.u0 -= s.ox;
    r.u1 -= s.ox;
    r.v0 -= s.oy;
    r.v1 -= s.oy;
    if (r.u0 > s.cw || r.v0 > s.ch)
        return false;
    if (r.u1 > s.cw) {
        // The drawn end is worked out while u1 still holds the uncut edge; cutting u1 first would
        // make the fraction 1.
        r.x1 = r.x0 + (s.cw - r.u0) / (r.u1 - r.u0) * (r.x1 - r.x0);
        if (r.x0 >= r.x1)
            return false;
        r.u1 = s.cw;
    }
    if (r.v1 > s.ch) {
        r.y1 = r.y0 + (s.ch - r.v0) / (r.v1 - r.v0) * (r.y1 - r.y0);
        if (r.y0 >= r.y1)
            return false;
        r.v1 = s.ch;
    }
    return true;
}

// One tile axis: the visible part [t0, t1] of a tile of size `size` whose source starts at `start`,
// after cutting to the visible area [offset, offset + visible]. False when nothing is visible.
bool CutTileAxis(float& start, float& end, float offset, float visible, float size, float& t0, float& t1)
{
    // Example: a tile of size 32 running 16..48, with offset 20 and 20 visible pixels. The start
    // is cut by 4, so t0 is 4 and the source becomes 0..28; the end is then cut to 20 and t1 is 4
    // + 20 / 28 * 28 = 24.
    t0 = 0;
    t1 = size;
    if (offset > start) {
        t0 = offset - start;
        if (t0 >= size)
            return false;
        start = offset;
    }
    start -= offset;
    end -= offset;
    if (start > visible)
        return false;
    if (end > visible) {
        t1 = t0 + (visible - start) / (end - start) * (size - t0);
        if (t0 >= t1)
            return false;
        end = visible;
    }
    return true;
}

// Tile k of an axis: its drawn extent [d0, d1] and texture run [s0, s1], cut at the region's end.
// False when the tile starts at or past the end.
bool TileSpan(int32_t k, bool mirrored, float regionStart, float regionEnd, float size, float t0, float t1,
              float sourceStart, float sourceEnd, float& d0, float& d1, float& s0, float& s1)
{
    // Tiles are spaced by their uncut size, so cropped borders stay as gaps between them.
    const float origin = regionStart + static_cast<float>(k) * size;
    if (mirrored) {
        // Mirroring swaps the gaps as well as the texture run: visible part 4..24 of a 32-pixel
        // tile is drawn at 8..28, from source end to source start.
        d0 = origin + size - t1;
        d1 = origin + size - t0;
        s0 = sourceEnd;
        s1 = sourceStart;
    } else {
        d0 = origin + t0;
        d1 = origin + t1;
        s0 = sourceStart;
        s1 = sourceEnd;
    }
    if (d0 >= regionEnd)
        return false;
    if (d1 > regionEnd) {
        // The texture run shrinks by the same share as the drawn run. The signed difference makes
        // this hold for mirrored tiles too, and it must use d1 before the next line cuts it.
        s1 = s0 + (s1 - s0) * (regionEnd - d0) / (d1 - d0);
        d1 = regionEnd;
    }
    return true;
}

void AddTiles(NineSliceQuadList& list, Region r, int32_t mode, const FrameSource& s, float fx, float fy)
{
    // Tile size is taken before CutTileAxis narrows the region's source edges; spacing and count
    // depend on the full size.
    const float sw = r.u1 - r.u0, sh = r.v1 - r.v0;
    int32_t nx = 1, ny = 1;
    // Once keeps a single tile at the region's start and leaves the rest empty. Otherwise a middle
    // of 168 over a 32-pixel source gives ceil(5.25) = 6 tiles, and TileSpan cuts the last to 8
    // pixels.
    if (mode != NINE_SLICE_ONCE) {
        nx = static_cast<int32_t>(std::clamp(std::ceil((r.x1 - r.x0) / sw), 0.0f, MAX_TILES_ACROSS));
        ny = static_cast<int32_t>(std::clamp(std::ceil((r.y1 - r.y0) / sh), 0.0f, MAX_TILES_ACROSS));
    }
    float tu0, tu1, tv0, tv1;
    if (!CutTileAxis(r.u0, r.u1, s.ox, s.cw, sw, tu0, tu1) || !CutTileAxis(r.v0, r.v1, s.oy, s.ch, sh, tv0, tv1))
        return;
    // Vertices are added six at a time and the limit is a multiple of six, so growth stops on a
    // whole quad.
    for (int32_t row = 0; row < ny && list.count < MAX_LAYOUT_VERTICES; ++row) {
        float y0, y1, v0, v1;
        if (!TileSpan(row, mode == NINE_SLICE_MIRROR && (row & 1) != 0, r.y0, r.y1, sh, tv0, tv1, r.v0, r.v1, y0, y1,
                      v0, v1))
            continue;
        for (int32_t column = 0; column < nx && list.count < MAX_LAYOUT_VERTICES; ++column) {
            float x0, x1, u0, u1;
            if (!TileSpan(column, mode == NINE_SLICE_MIRROR && (column & 1) != 0, r.x0, r.x1, sw, tu0, tu1, r.u0, r.u1,
                          x0, x1, u0, u1))
                continue;
            AddQuad(list, x0, y0, x1, y1, u0, v0, u1, v1, s, fx, fy);
        }
    }
}

// Any nonzero mode counts, hide included, because DrawDirect does not look at the modes at all.
bool AnyTiled(const CNineSliceData& n)
{
    return std::any_of(std::begin(n.m_tileModes), std::end(n.m_tileModes), [](int32_t m) { return m != 0; });
}

// Nine stretched quads straight into the batch, the visible area clamped first.
void DrawDirect(const CNineSliceData& n, float x, float y, float width, float height, float angle, uint32_t colour,
                float alpha, int32_t frame, const CSprite* sprite, bool ignoreOrigin)
{
    FrameSource s;
    if (!SourceOf(sprite, frame, s))
        return;
    const Axis h = Slice(width, static_cast<float>(sprite->m_width), static_cast<float>(n.m_left),
                         static_cast<float>(n.m_right), static_cast<float>(sprite->m_xOrigin));
    const Axis v = Slice(height, static_cast<float>(sprite->m_height), static_cast<float>(n.m_top),
                         static_cast<float>(n.m_bottom), static_cast<float>(sprite->m_yOrigin));
    float us[4], vs[4], xs[4], ys[4];
    for (int32_t i = 0; i < 4; ++i) {
        // Edges outside the visible area collapse onto its border, so the slices there get no area
        // instead of sampling neighbouring images on the page.
        us[i] = std::clamp(h.u[i], s.ox, s.ox + s.cw);
        vs[i] = std::clamp(v.u[i], s.oy, s.oy + s.ch);
    }
    // Drawn edges are rebuilt from the clamped source edges instead of taken from Slice, which
    // knows nothing of the crop. With a crop offset of 4 and a near guide of 16, the first two are
    // 4 and 16.
    xs[0] = us[0];
    xs[1] = us[1];
    xs[2] = us[1] + (us[2] - us[1]) * h.scale;
    xs[3] = xs[2] + (us[3] - us[2]);
    ys[0] = vs[0];
    ys[1] = vs[1];
    ys[2] = vs[1] + (vs[2] - vs[1]) * v.scale;
    ys[3] = ys[2] + (vs[3] - vs[2]);

    const Placement at = ignoreOrigin ? PlacementOf(x, y, 0, 0, angle) : PlacementOf(x, y, h.offset, v.offset, angle);
    const uint32_t c = GR_TextureColour(colour, alpha, false);
    const float z = GR_GetDepth();
    // The 16 corners are computed once and shared, so adjacent quads meet on exactly equal
    // coordinates.
    TexturedVertex grid[4][4];
    for (int32_t j = 0; j < 4; ++j) {
        for (int32_t i = 0; i < 4; ++i) {
            TexturedVertex& p = grid[j][i];
            at.Place(xs[i] * h.sign, ys[j] * v.sign, p.x, p.y);
            p.z = z;
            p.colour = c;
            p.u = (us[i] - s.ox + s.px) * s.texture->texelWidth;
            p.v = (vs[j] - s.oy + s.py) * s.texture->texelHeight;
        }
    }
    // Space for all nine quads is taken at once, and the loops below fill all of it, collapsed
    // slices included.
    auto* out = reinterpret_cast<TexturedVertex*>(
        GR_D3D_AllocVerts(PR_TRIANGLELIST, s.texture->page, sizeof(TexturedVertex), DIRECT_VERTICES));
    if (out == nullptr)
        return;
    const bool sameSigns = h.sign == v.sign;
    for (int32_t j = 0; j < 3; ++j) {
        for (int32_t i = 0; i < 3; ++i) {
            const TexturedVertex &tl = grid[j][i], &tr = grid[j][i + 1], &bl = grid[j + 1][i], &br = grid[j + 1][i + 1];
            if (sameSigns) {
                *out++ = tl, *out++ = tr, *out++ = bl, *out++ = bl, *out++ = tr, *out++ = br;
            } else {
                *out++ = bl, *out++ = tr, *out++ = tl, *out++ = br, *out++ = tr, *out++ = bl;
            }
        }
    }
}
// The tiled layout of a frame for a drawn size, kept until a key or a setting changes.
void ComputeLayout(CNineSliceData& nineSlice, float width, float height, int32_t frame, const CSprite* sprite)
{
    nineSlice.m_layout.width = width;
    nineSlice.m_layout.height = height;
    nineSlice.m_layout.sprite = sprite->m_index;
    nineSlice.m_layout.frame = frame;
    // Only the count is reset; the storage stays for the rebuild, which often needs a similar
    // amount.
    nineSlice.m_layout.vertices.count = 0;
    nineSlice.m_layout.stale = false;
    FrameSource s;
    if (!SourceOf(sprite, frame, s))
        return;
    const Axis h = Slice(width, static_cast<float>(sprite->m_width), static_cast<float>(nineSlice.m_left),
                         static_cast<float>(nineSlice.m_right), static_cast<float>(sprite->m_xOrigin));
    const Axis v = Slice(height, static_cast<float>(sprite->m_height), static_cast<float>(nineSlice.m_top),
                         static_cast<float>(nineSlice.m_bottom), static_cast<float>(sprite->m_yOrigin));
    // The scaled origin is stored because DrawLayout is not given the drawn size.
    nineSlice.m_layout.originX = h.offset;
    nineSlice.m_layout.originY = v.offset;
    for (int32_t row = 0; row < 3; ++row) {
        for (int32_t column = 0; column < 3; ++column) {
            const int32_t mode = RegionMode(nineSlice, column, row);
            Region r{h.u[column], h.u[column + 1], v.u[row], v.u[row + 1],
                     h.x[column], h.x[column + 1], v.x[row], v.x[row + 1]};
            // Dropping regions without source pixels here also protects the divisions by source
            // width and height in CutStretched and AddTiles.
            if (mode == NINE_SLICE_HIDE || r.u0 >= r.u1 || r.v0 >= r.v1 || s.ox > r.u1 || s.oy > r.v1)
                continue;
            if (mode == NINE_SLICE_STRETCH) {
                if (CutStretched(r, s))
                    AddQuad(nineSlice.m_layout.vertices, r.x0, r.y0, r.x1, r.y1, r.u0, r.v0, r.u1, r.v1, s, h.sign,
                            v.sign);
            } else if (mode == NINE_SLICE_REPEAT || mode == NINE_SLICE_MIRROR || mode == NINE_SLICE_ONCE) {
                AddTiles(nineSlice.m_layout.vertices, r, mode, s, h.sign, v.sign);
            }
        }
    }
}

void DrawLayout(const CNineSliceData& nineSlice, float x, float y, float angle, uint32_t colour, float alpha,
                const CSprite* sprite, bool ignoreOrigin)
{
    FrameSource s;
    const NineSliceQuadList& list = nineSlice.m_layout.vertices;
    // The layout stores coordinates but no texture, so the page is looked up again on each draw.
    if (!SourceOf(sprite, nineSlice.m_layout.frame, s) || list.count < 3)
        return;
    const uint32_t c = GR_TextureColour(colour, alpha, false);
    const Placement at = ignoreOrigin
                             ? PlacementOf(x, y, 0, 0, angle)
                             : PlacementOf(x, y, nineSlice.m_layout.originX, nineSlice.m_layout.originY, angle);
    const float z = GR_GetDepth();
    const uint32_t triangles = list.count / 3;
    // Batches are counted in whole triangles so that none is split between two: a limit of 1000
    // vertices gives 333 triangles, or 999 vertices.
    const auto chunk = static_cast<uint32_t>(GR_D3D_GetMaxBatchVerts() / 3);
    for (uint32_t first = 0; first < triangles; first += chunk) {
        const uint32_t count = std::min(chunk, triangles - first) * 3;
        auto* out = reinterpret_cast<TexturedVertex*>(
            GR_D3D_AllocVerts(PR_TRIANGLELIST, s.texture->page, sizeof(TexturedVertex), static_cast<int32_t>(count)));
        if (out == nullptr)
            return;
        for (uint32_t i = first * 3; i < first * 3 + count; ++i, ++out) {
            // Placement, colour and depth are applied at replay, so a moving, turning or fading
            // sprite reuses its layout.
            at.Place(list.positions[size_t(i) * 2], list.positions[size_t(i) * 2 + 1], out->x, out->y);
            out->z = z;
            out->colour = c;
            out->u = list.texCoords[size_t(i) * 2];
            out->v = list.texCoords[size_t(i) * 2 + 1];
        }
    }
}
} // namespace

// Draws the frame at the given size, by the direct path when all modes are stretch and through the
// cached layout otherwise. It does not read m_enabled; that test belongs to the caller.
void NineSlice_Draw(CNineSliceData& nineSlice, float x, float y, float width, float height, float angle,
                    uint32_t colour, float alpha, int32_t frame, const CSprite* sprite, bool ignoreOrigin)
{
    // A sprite size of at least 1 keeps the division in Slice valid, and a finite drawn size keeps
    // the edges and tile counts finite.
    if (sprite == nullptr || sprite->m_type != SPRITE_TYPE_BITMAP || sprite->m_numFrames < 1 || sprite->m_width < 1 ||
        sprite->m_height < 1 || !std::isfinite(width) || !std::isfinite(height))
        return;
    // Wrapped before the comparison below, so the layout key holds the frame that is really looked
    // up.
    frame = Sprite_WrapFrame(frame, sprite->m_numFrames);
    if (!AnyTiled(nineSlice)) {
        DrawDirect(nineSlice, x, y, width, height, angle, colour, alpha, frame, sprite, ignoreOrigin);
        return;
    }
    // The settings hold one layout, so draws that alternate between two sizes or frames rebuild it
    // each time.
    if (nineSlice.m_layout.stale || nineSlice.m_layout.width != width || nineSlice.m_layout.height != height ||
        nineSlice.m_layout.frame != frame || nineSlice.m_layout.sprite != sprite->m_index)
        ComputeLayout(nineSlice, width, height, frame, sprite);
    DrawLayout(nineSlice, x, y, angle, colour, alpha, sprite, ignoreOrigin);
}
