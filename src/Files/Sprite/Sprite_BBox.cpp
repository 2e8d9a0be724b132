// Bounding boxes by mode and the masks built at run time from frame bitmaps.

#include "Files/Graphics_API/Graphics_Bitmap32.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Vector.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {
constexpr int32_t SHAPE_PRECISE = 0;
constexpr int32_t SHAPE_ELLIPSE = 2;
constexpr int32_t SHAPE_DIAMOND = 3;

uint32_t PixelAlpha(uint32_t pixel)
{
    return pixel >> 24;
}

// Pixels are packed eight to a byte, leftmost in the top bit. With 4-byte rows, x 10 and y 2 give
// byte 2 * 4 + 1 = 9 and bit 0x80 >> 2 = 0x20. Coordinates must not be negative; a byte past the
// end of the mask is dropped.
void SetMaskBit(SpriteBuiltMask& mask, uint32_t rowBytes, int32_t x, int32_t y)
{
    const size_t at = static_cast<size_t>(y) * rowBytes + static_cast<uint32_t>(x >> 3);
    if (at < mask.bits.size())
        mask.bits[at] |= static_cast<uint8_t>(0x80u >> (x & 7));
}

// {left, top, right, bottom} of the pixels whose alpha word (alpha in the top byte) is above the
// tolerance; false when there is none.
bool AlphaBounds(const CBitmap32& bitmap, uint32_t tolerance, int32_t bounds[4])
{
    const uint32_t* pixels = bitmap.GetData().second;
    // The edges start inverted, so the first pixel found sets all four. With no such pixel the
    // right edge stays -1, which the return value tests, and the left and top hold INT32_MAX and
    // must not be used.
    bounds[0] = bounds[1] = INT32_MAX;
    bounds[2] = bounds[3] = -1;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x)
            if ((pixels[static_cast<size_t>(y) * bitmap.GetWidth() + x] & 0xFF000000u) > tolerance) {
                bounds[0] = std::min(bounds[0], x);
                bounds[1] = std::min(bounds[1], y);
                bounds[2] = std::max(bounds[2], x);
                bounds[3] = std::max(bounds[3], y);
            }
    return bounds[2] >= 0;
}

float Clamp(float value, int32_t limit)
{
    return value < 0.0f ? 0.0f : std::min(value, static_cast<float>(limit));
}
} // namespace

// The list and its flag are reset together, so the flag is not left set over an empty list.
void CSprite::FreeBuiltMasks()
{
    m_builtMasks.clear();
    m_masksBuilt = false;
}

// Rows take whole bytes, so the size is row bytes times height rather than pixels divided by
// eight. All bits start clear.
SpriteBuiltMask CSprite::NewMask() const
{
    SpriteBuiltMask mask;
    mask.size = MaskRowBytes() * static_cast<uint32_t>(m_height);
    mask.bits.assign(mask.size, 0);
    return mask;
}

// Old masks go first, even when the sprite then turns out not to qualify for new ones.
void CSprite::CreateMasks()
{
    FreeBuiltMasks();
    if (!m_precise || !m_transparent || m_type != SPRITE_TYPE_BITMAP || m_numFrames < 1 || UsesGameDataEntries())
        return;
    for (const CBitmap32* bitmap : m_bitmaps) {
        SpriteBuiltMask mask = NewMask();
        if (bitmap != nullptr)
            BuildShapeMask(nullptr, mask, bitmap, SHAPE_PRECISE);
        // A missing bitmap still adds its blank mask, which keeps mask indices in step with frame
        // indices.
        m_builtMasks.push_back(std::move(mask));
    }
    m_masksBuilt = true;
}

// Takes the distance from the origin to the farthest corner, rounded up. A 32 x 32 sprite with its
// origin at 16, 16 gets sqrt(512) = 22.6, so 23.
void CSprite::ComputeBoundingRadius()
{
    const int64_t w = m_width, h = m_height, ox = m_xOrigin, oy = m_yOrigin;
    const int64_t corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    // Sizes and origins from the file may be huge: the sum is taken in double and the radius capped.
    float radius = 0.0f;
    for (const auto& corner : corners) {
        const auto dx = static_cast<double>(corner[0] - ox), dy = static_cast<double>(corner[1] - oy);
        radius = std::max(radius, std::ceil(std::sqrt(static_cast<float>(dx * dx + dy * dy))));
    }
    // 2147483520 is the largest float below 2^31. Anything at or above it is replaced by
    // INT32_MAX, because converting a float outside the int32_t range is undefined.
    m_boundingRadius = radius < 2147483520.0f ? static_cast<int32_t>(radius) : INT32_MAX;
}

void CSprite::ComputeBoundingBox()
{
    // The radius depends on size and origin, not on the box mode, so it is refreshed before any of
    // the early returns below.
    ComputeBoundingRadius();
    if (m_bboxMode == SPRITE_BBOX_MANUAL)
        return;
    if (!m_transparent || m_bboxMode == SPRITE_BBOX_FULL) {
        // Box edges are inclusive pixel positions: a width of 32 gives a right edge of 31.
        SetBoxEdges(0.0f, 0.0f, static_cast<float>(m_width - 1), static_cast<float>(m_height - 1));
        return;
    }
    if (m_numFrames < 1) {
        SetBoxEdges(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    if (m_type == SPRITE_TYPE_VECTOR) {
        if (m_vector != nullptr && m_vector->timeline != nullptr) {
            const VectorTimeline& t = *m_vector->timeline;
            SetBoxEdges(t.left, t.top, t.right, t.bottom);
        }
        return;
    }
    if (m_bboxMode != SPRITE_BBOX_AUTOMATIC)
        return;
    // Sprites of the game file keep the box stored with them: their pixels stay on the pages.
    if (m_bitmaps.empty())
        return;
    // Starts inverted, with left and top at their largest and right and bottom at 0, so that the
    // union with each bitmap's opaque bounds can only widen it.
    float box[4] = {static_cast<float>(m_width - 1), static_cast<float>(m_height - 1), 0.0f, 0.0f};
    for (const CBitmap32* bitmap : m_bitmaps) {
        if (bitmap == nullptr)
            continue;
        const std::array<float, 4> bounds = bitmap->GetOpaqueBounds();
        box[0] = std::min(box[0], bounds[0]);
        box[1] = std::min(box[1], bounds[1]);
        box[2] = std::max(box[2], bounds[2]);
        box[3] = std::max(box[3], bounds[3]);
    }
    SetBoxEdges(box[0], box[1], box[2], box[3]);
}

void CSprite::SetBoxEdges(float left, float top, float right, float bottom)
{
    m_bboxLeft = left;
    m_bboxTop = top;
    m_bboxRight = right;
    m_bboxBottom = bottom;
}

// Takes effect in manual mode only; in the other modes the edges are left to ComputeBoundingBox.
void CSprite::SetBBox(float left, float top, float right, float bottom)
{
    if (m_bboxMode == SPRITE_BBOX_MANUAL)
        SetBoxEdges(left, top, right, bottom);
}

void CSprite::SetBBoxMode(int32_t mode)
{
    // Modes outside 0 to 2 and the mode already set are ignored. Switching to manual keeps the
    // present edges, since ComputeBoundingBox then updates only the radius.
    if (mode < 0 || mode >= 3 || static_cast<uint32_t>(mode) == m_bboxMode)
        return;
    m_bboxMode = static_cast<uint32_t>(mode);
    ComputeBoundingBox();
}

// Clears the mask, draws the shape into it and last merges in the other mask, if given. The mask
// must already have its size, as from NewMask. Ellipse and diamond are drawn from the sprite's
// current box and ignore the bitmap.
void CSprite::BuildShapeMask(const SpriteBuiltMask* other, SpriteBuiltMask& mask, const CBitmap32* bitmap,
                             int32_t shape) const
{
    const uint32_t rowBytes = MaskRowBytes();
    std::fill(mask.bits.begin(), mask.bits.end(), uint8_t{0});
    if (shape == SHAPE_PRECISE) {
        if (bitmap != nullptr) {
            const uint32_t* pixels = bitmap->GetData().second;
            // The bitmap may differ in size from the sprite, so only the area they share is read;
            // the rest of the mask stays clear.
            const int32_t width = std::min(m_width, bitmap->GetWidth());
            const int32_t height = std::min(m_height, bitmap->GetHeight());
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    if (PixelAlpha(pixels[static_cast<size_t>(y) * bitmap->GetWidth() + x]) != 0)
                        SetMaskBit(mask, rowBytes, x, y);
        }
    } else if (shape == SHAPE_ELLIPSE || shape == SHAPE_DIAMOND) {
        const float cx = (m_bboxLeft + m_bboxRight) / 2.0f, cy = (m_bboxTop + m_bboxBottom) / 2.0f;
        // The half pixel carries the radius from the centre of the edge pixel to its outer side. A
        // box from 0 to 31 has centre 15.5 and radius 16, and a box one pixel wide still has
        // radius 0.5. An inverted box can give zero or less, which the test below keeps out of the
        // division.
        const float rx = cx - m_bboxLeft + 0.5f, ry = cy - m_bboxTop + 0.5f;
        if (rx > 0.0f && ry > 0.0f) {
            const auto top = static_cast<int32_t>(m_bboxTop), bottom = static_cast<int32_t>(m_bboxBottom);
            const auto left = static_cast<int32_t>(m_bboxLeft), right = static_cast<int32_t>(m_bboxRight);
            for (int32_t y = top; y <= bottom; ++y)
                for (int32_t x = left; x <= right; ++x) {
                    // Offsets are scaled so that the outline lies at 1. In a 0 to 31 box, pixel 0,
                    // 15 gives -0.96875 and -0.03125: the ellipse sum is about 0.94, inside, while
                    // the diamond sum is exactly 1, outside.
                    const float dx = (static_cast<float>(x) - cx) / rx, dy = (static_cast<float>(y) - cy) / ry;
                    const bool inside =
                        shape == SHAPE_ELLIPSE ? dx * dx + dy * dy < 1.0f : std::fabs(dx) + std::fabs(dy) < 1.0f;
                    if (inside && x >= 0 && y >= 0)
                        SetMaskBit(mask, rowBytes, x, y);
                }
        }
    }
    if (other != nullptr)
        for (size_t i = 0; i < mask.bits.size() && i < other->bits.size(); ++i)
            mask.bits[i] |= other->bits[i];
}

// Shrinks each frame's page entry to the pixels that have any alpha and records the trimmed margin
// as its offset. Bitmaps and entries are paired by index; a pair with either one missing is
// skipped.
void CSprite::CropEntriesToAlpha()
{
    for (size_t i = 0; i < m_bitmaps.size() && i < m_frameEntries.size(); ++i) {
        const CBitmap32* bitmap = m_bitmaps[i];
        TexturePageEntry* stored = m_frameEntries[i];
        if (bitmap == nullptr || stored == nullptr)
            continue;
        TexturePageEntry entry = TexturePageEntry_Read(stored);
        int32_t bounds[4];
        // The tolerance here is 0, whatever CollisionMask was given, so faint pixels that do not
        // count for collisions remain in the entry.
        const bool empty = !AlphaBounds(*bitmap, 0, bounds);
        const auto left = static_cast<int16_t>(bounds[0]), top = static_cast<int16_t>(bounds[1]);
        if (empty) {
            entry.xOffset = entry.yOffset = 0;
            entry.cropWidth = entry.cropHeight = 1;
        } else {
            // Position and offset move by the same amount. Opaque columns 8 to 23 in an entry at x
            // 100 give x 108, width 16 and x offset 8.
            entry.x = static_cast<int16_t>(entry.x + left);
            entry.y = static_cast<int16_t>(entry.y + top);
            entry.width = entry.cropWidth = static_cast<int16_t>(bounds[2] - bounds[0] + 1);
            entry.height = entry.cropHeight = static_cast<int16_t>(bounds[3] - bounds[1] + 1);
            entry.xOffset = left;
            entry.yOffset = top;
        }
        TexturePageEntry_Write(stored, entry);
    }
}

void CSprite::CollisionMask(bool separateMasks, int32_t mode, float left, float top, float right, float bottom,
                            int32_t shape, uint32_t tolerance)
{
    if (m_type != SPRITE_TYPE_BITMAP)
        return;
    // The old masks are dropped before the next test, so a sprite using game data entries loses
    // them and gets no new ones here.
    FreeBuiltMasks();
    if (UsesGameDataEntries())
        return;
    // The mode is stored directly rather than through SetBBoxMode, because the box worked out
    // below depends on the tolerance or the given edges.
    m_bboxMode = static_cast<uint32_t>(mode);
    if (mode == static_cast<int32_t>(SPRITE_BBOX_AUTOMATIC)) {
        float box[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (const CBitmap32* bitmap : m_bitmaps) {
            int32_t bounds[4];
            if (bitmap == nullptr || !AlphaBounds(*bitmap, tolerance, bounds))
                continue;
            box[0] = std::min(box[0], static_cast<float>(bounds[0]));
            box[1] = std::min(box[1], static_cast<float>(bounds[1]));
            box[2] = std::max(box[2], static_cast<float>(bounds[2]));
            box[3] = std::max(box[3], static_cast<float>(bounds[3]));
        }
        if (m_ownsEntries)
            CropEntriesToAlpha();
        // Left is still above right only when no bitmap had a pixel over the tolerance; the box
        // then collapses to the single pixel 0, 0.
        if (box[0] > box[2])
            SetBoxEdges(0.0f, 0.0f, 0.0f, 0.0f);
        else
            SetBoxEdges(box[0], box[1], box[2], box[3]);
    } else if (mode == static_cast<int32_t>(SPRITE_BBOX_FULL)) {
        SetBoxEdges(0.0f, 0.0f, static_cast<float>(m_width - 1), static_cast<float>(m_height - 1));
    } else if (mode == static_cast<int32_t>(SPRITE_BBOX_MANUAL)) {
        // Edges are held within the sprite: for a width of 32, a right edge of 40 becomes 31 and a
        // left edge of -5 becomes 0.
        SetBoxEdges(Clamp(left, m_width - 1), Clamp(top, m_height - 1), Clamp(right, m_width - 1),
                    Clamp(bottom, m_height - 1));
    }
    // Shape 1 needs no masks: the list stays empty and the built flag stays false.
    if (shape == 1)
        return;
    // The masks come after the box because ellipse and diamond read its edges.
    for (size_t i = 0; i < static_cast<size_t>(m_numFrames); ++i) {
        const CBitmap32* bitmap = i < m_bitmaps.size() ? m_bitmaps[i] : nullptr;
        SpriteBuiltMask mask = NewMask();
        // The pointer is taken afresh for each frame, since adding a mask to the list can move its
        // elements. It is used only before that frame's push_back.
        const SpriteBuiltMask* first = separateMasks || i == 0 ? nullptr : &m_builtMasks[0];
        BuildShapeMask(first, mask, bitmap, shape);
        m_builtMasks.push_back(std::move(mask));
    }
    m_masksBuilt = true;
}
