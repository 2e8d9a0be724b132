/*
 * Tests a placed sprite against a point, rectangle, ellipse, line or second sprite. Each test
 * comes down to CollisionPoint, which carries a room point back into the unturned, unscaled frame
 * and asks MaskSolid about the pixel there. The area tests first cut the placement's box with the
 * other shape, turn the overlap into a range of room pixels and stop at the first hit. The box in
 * the placement must therefore already enclose the turned and scaled frame, because pixels outside
 * it are not tried.
 */
#include "Files/Code/Code_RotatedBox.h"
#include "Files/Sprite/Sprite_Class.h"

#include <algorithm>
#include <cmath>

// A room pixel is solid for a placed frame when the frame's pixel under its centre is solid. The
// tests walk the room pixels whose centres lie in both the frame's box and the shape.

namespace {
constexpr float kPi = 3.1415927f;

// Room pixels (i, j) whose centres lie within [left, right] × [top, bottom], or, for whole-pixel
// boxes, whose index does.
struct PixelRange {
    // Both ends are included, so i0 equal to i1 means one column.
    int64_t i0, i1, j0, j1;
};

// For a box from 10 to 12, the centre rule gives pixels 10 and 11, whose centres are 10.5 and
// 11.5. The whole-pixel rule gives 10, 11 and 12.
PixelRange Range(float left, float top, float right, float bottom, bool wholePixels)
{
    if (wholePixels)
        return {static_cast<int64_t>(std::ceil(left)), static_cast<int64_t>(std::floor(right)),
                static_cast<int64_t>(std::ceil(top)), static_cast<int64_t>(std::floor(bottom))};
    return {static_cast<int64_t>(std::ceil(left - 0.5f)), static_cast<int64_t>(std::floor(right - 0.5f)),
            static_cast<int64_t>(std::ceil(top - 0.5f)), static_cast<int64_t>(std::floor(bottom - 0.5f))};
}

bool Usable(const PixelRange& r)
{
    return r.i0 <= r.i1 && r.j0 <= r.j1;
}

// The overlap of two boxes takes the larger left and top and the smaller right and bottom. Boxes
// that lie apart come out crossed over, which Usable then rejects.
PixelRange Clip(const SpritePlacement& at, float left, float top, float right, float bottom, bool wholePixels)
{
    return Range(std::max(at.left, left), std::max(at.top, top), std::min(at.right, right), std::min(at.bottom, bottom),
                 wholePixels);
}
} // namespace

// Takes a pixel of the unscaled frame. The bounding box counts on both edges and limits even a
// precise mask.
bool CSprite::MaskSolid(int32_t frame, int32_t px, int32_t py) const
{
    if (px < 0 || py < 0 || px >= m_width || py >= m_height)
        return false;
    if (px < m_bboxLeft || px > m_bboxRight || py < m_bboxTop || py > m_bboxBottom)
        return false;
    // Without precise masks, the whole bounding box is solid.
    if (!m_precise || m_masks.empty())
        return true;
    // The frame wraps over the masks, so a single mask serves all frames; with three masks, frame
    // 7 uses mask 1. Negative frames use the first.
    const std::vector<uint8_t>& mask = m_masks[static_cast<size_t>(std::max(frame, 0)) % m_masks.size()];
    // Masks hold one byte per pixel, row by row: in a frame 16 wide, pixel (3, 2) is at 2 * 16 + 3
    // = 35.
    const size_t at = static_cast<size_t>(py) * static_cast<size_t>(m_width) + static_cast<size_t>(px);
    return at < mask.size() && mask[at] != 0;
}

// Undoes the placement in reverse: move to the origin, turn back, divide by the scale, add the
// sprite's origin. At 90 degrees and scale 1, a point 10 above the position (dx 0, dy -10) gives
// lx = 10 and ly = 0 from the origin, so positive angles turn counter-clockwise on screen.
bool CSprite::CollisionPoint(const SpritePlacement& at, float x, float y) const
{
    const float radians = at.angle * kPi / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float dx = x - at.x;
    const float dy = y - at.y;
    // A sprite scaled to nothing covers no pixels, and dividing by the zero scale would give
    // infinity or NaN.
    if (at.xscale == 0.0f || at.yscale == 0.0f)
        return false;
    const float lx = (c * dx - s * dy) / at.xscale + static_cast<float>(m_xOrigin);
    const float ly = (s * dx + c * dy) / at.yscale + static_cast<float>(m_yOrigin);
    // Written as a negated comparison so that NaN is rejected too. The limit keeps the casts to
    // int32_t below within range.
    if (!(std::fabs(lx) < 1e9f && std::fabs(ly) < 1e9f))
        return false;
    // Floor, not truncation: -0.5 must become -1, outside the frame, while a plain cast would make
    // it 0 and hit the first column.
    return MaskSolid(at.frame, static_cast<int32_t>(std::floor(lx)), static_cast<int32_t>(std::floor(ly)));
}

// The corners may come in any order. The work grows with the overlapping area, since each pixel
// centre in it may be tested.
bool CSprite::CollisionRectangle(const SpritePlacement& at, float x1, float y1, float x2, float y2) const
{
    const PixelRange r = Clip(at, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), false);
    if (!Usable(r))
        return false;
    for (int64_t j = r.j0; j <= r.j1; ++j)
        for (int64_t i = r.i0; i <= r.i1; ++i)
            if (CollisionPoint(at, static_cast<float>(i) + 0.5f, static_cast<float>(j) + 0.5f))
                return true;
    return false;
}

bool CSprite::CollisionEllipse(const SpritePlacement& at, float x1, float y1, float x2, float y2) const
{
    const float left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
    const PixelRange r = Clip(at, left, top, right, bottom, false);
    if (!Usable(r))
        return false;
    for (int64_t j = r.j0; j <= r.j1; ++j)
        for (int64_t i = r.i0; i <= r.i1; ++i) {
            const float cx = static_cast<float>(i) + 0.5f;
            const float cy = static_cast<float>(j) + 0.5f;
            // The ellipse is that of the full shape, not of the clipped range, so clipping does
            // not change its outline.
            if (Ellipse_ContainsPoint(left, top, right, bottom, cx, cy) && CollisionPoint(at, cx, cy))
                return true;
        }
    return false;
}

bool CSprite::CollisionLine(const SpritePlacement& at, float x1, float y1, float x2, float y2) const
{
    // Clip the line to the box, then sample it every half pixel.
    float t0 = 0.0f;
    float t1 = 1.0f;
    const float d[2] = {x2 - x1, y2 - y1};
    const float start[2] = {x1, y1};
    const float lo[2] = {at.left, at.top};
    const float hi[2] = {at.right, at.bottom};
    for (int axis = 0; axis < 2; ++axis) {
        // A line that runs along the other axis cannot be divided by its zero step; it either lies
        // between these two edges throughout or misses the box.
        if (d[axis] == 0.0f) {
            if (start[axis] < lo[axis] || start[axis] > hi[axis])
                return false;
            continue;
        }
        float a = (lo[axis] - start[axis]) / d[axis];
        float b = (hi[axis] - start[axis]) / d[axis];
        // A line running towards smaller coordinates meets the far edge first, so the two
        // crossings are put in order.
        if (a > b)
            std::swap(a, b);
        // Keeps the part inside both pairs of edges. A line from x = 0 to 100 against a box from
        // 20 to 60 keeps t from 0.2 to 0.6.
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    if (!(t0 <= t1))
        return false;
    const float length = std::hypot(d[0] * (t1 - t0), d[1] * (t1 - t0));
    // A clipped length of 10 gives 21 steps. The extra one keeps the divisor above zero when the
    // line is a single point.
    const int64_t steps = static_cast<int64_t>(std::ceil(length * 2.0f)) + 1;
    for (int64_t k = 0; k <= steps; ++k) {
        const float t = t0 + (t1 - t0) * static_cast<float>(k) / static_cast<float>(steps);
        // Samples snap to the centre of their room pixel, 12.3 to 12.5, so lines follow the same
        // pixel rule as the other shapes.
        const float px = std::floor(x1 + d[0] * t) + 0.5f;
        const float py = std::floor(y1 + d[1] * t) + 0.5f;
        if (CollisionPoint(at, px, py))
            return true;
    }
    return false;
}

namespace {
// Two sprites meet when one room pixel in the overlap of their boxes is solid in both. Neither
// pointer may be null.
bool SpritesMeet(const CSprite* a, const SpritePlacement& at, const CSprite* b, const SpritePlacement& bt,
                 bool wholePixels)
{
    const PixelRange r = Range(std::max(at.left, bt.left), std::max(at.top, bt.top), std::min(at.right, bt.right),
                               std::min(at.bottom, bt.bottom), wholePixels);
    if (!Usable(r))
        return false;
    for (int64_t j = r.j0; j <= r.j1; ++j)
        for (int64_t i = r.i0; i <= r.i1; ++i) {
            const float cx = static_cast<float>(i) + 0.5f;
            const float cy = static_cast<float>(j) + 0.5f;
            if (a->CollisionPoint(at, cx, cy) && b->CollisionPoint(bt, cx, cy))
                return true;
        }
    return false;
}
} // namespace

bool CSprite::CollisionSprite(const SpritePlacement& at, const CSprite* other, const SpritePlacement& otherAt) const
{
    return SpritesMeet(this, at, other, otherAt, false);
}

// Box edges count as pixel indices here, so boxes 0 to 15 and 15 to 30 share column 15;
// CollisionSprite finds no common centre there. The masks are still read at pixel centres.
bool CSprite::CollisionSpriteInt(const SpritePlacement& at, const CSprite* other, const SpritePlacement& otherAt) const
{
    return SpritesMeet(this, at, other, otherAt, true);
}
