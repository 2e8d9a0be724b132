// Pixel tests of a placed sprite frame against a point, a rectangle, an ellipse, a line and another
// placed frame. A room position maps to a frame pixel through the instance's position, scales and
// angle (turned by minus the angle); a pixel outside the frame is never solid. Inside it, the frame's
// mask decides; a precise vector sprite without masks uses the mask of the pixels whose centres its
// fill triangles cover (asking the triangles at each pixel when the frames are too large for
// masks); with neither, every pixel of the frame is solid.

#include "Files/Code/VM_DebugHooks.h"
#include "Files/Sprite/Asset/Sprite_Class.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kPi = 3.1415927f;
constexpr uint32_t kProfileKind = 6;
constexpr uint32_t kProfileSpriteTest = 3;

// The turn of an instance: θ = -angle in radians, with its sine and cosine.
struct Turn {
    float c, s;
    explicit Turn(float degrees)
    {
        const float theta = -degrees * kPi / 180.0f;
        c = std::cos(theta);
        s = std::sin(theta);
    }
};

// A float pixel coordinate as an integer pixel, or -1 (outside every frame) when it is not finite
// or too large to be one.
int32_t PixelOf(float value)
{
    return value >= 0.0f && value < 2147483520.0f ? static_cast<int32_t>(value) : -1;
}

// A room coordinate truncated to a whole pixel. Boxes come from script-set positions and scales:
// a coordinate that is not a number, or lies beyond any room, is held at a far bound so that the
// conversion stays defined.
constexpr float kFarPixel = 1099511627776.0f; // 2^40

int64_t Truncated(float value)
{
    if (!(value > -kFarPixel))
        return -static_cast<int64_t>(kFarPixel);
    return value < kFarPixel ? static_cast<int64_t>(value) : static_cast<int64_t>(kFarPixel);
}

float FloorThrough(float value)
{
    return static_cast<float>(Truncated(value + 32768.0f)) - 32768.0f;
}

float CeilThrough(float value)
{
    return -FloorThrough(-value);
}

// What makes the pixels of one frame solid.
struct FrameShape {
    const uint8_t* mask;
    int32_t frame;
    bool byTriangles; // the frame's fill triangles decide, asked at each pixel

    FrameShape(const CSprite& sprite, int32_t f) : mask(sprite.GetMask(f)), frame(f), byTriangles(false)
    {
        if (mask == nullptr && sprite.m_precise && sprite.m_type == SPRITE_TYPE_VECTOR && sprite.m_vector != nullptr) {
            mask = sprite.VectorFrameMask(frame);
            byTriangles = mask == nullptr;
        }
    }
    // Every pixel of the frame is solid.
    bool Whole() const { return mask == nullptr && !byTriangles; }
};

bool Solid(const CSprite& sprite, const FrameShape& shape, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= sprite.m_width || y >= sprite.m_height)
        return false;
    if (shape.byTriangles)
        return sprite.VectorFrameHolds(shape.frame, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    return sprite.MaskBitSet(x, y, shape.mask);
}

// The local pixel of a room position (dx, dy from the instance's half-pixel corner) by the rotated
// form, which is also exact for an unrotated frame.
bool SolidAt(const CSprite& sprite, const SpritePlacement& at, const FrameShape& shape, const Turn& turn, float dx,
             float dy)
{
    const float lx = std::floor((dx * turn.c + dy * turn.s) / at.xscale + static_cast<float>(sprite.m_xOrigin));
    const float ly = std::floor((dy * turn.c - dx * turn.s) / at.yscale + static_cast<float>(sprite.m_yOrigin));
    return Solid(sprite, shape, PixelOf(lx), PixelOf(ly));
}

// Integer pixel range [first, last] of the overlap of the instance box and a shape box.
struct Span {
    int64_t x0, x1, y0, y1;
};

Span Overlap(const SpritePlacement& at, float left, float top, float right, float bottom)
{
    return {Truncated(std::max(at.left, left)), Truncated(std::min(at.right, right)), Truncated(std::max(at.top, top)),
            Truncated(std::min(at.bottom, bottom))};
}

// Whether a solid pixel of the placed frame stands at a whole room point of the span that the shape
// holds. An unscaled, unturned frame reads the pixel straight: the point less the instance's whole
// position, plus shift and the origin.
template <typename ShapeHolds>
bool AnySolidIn(const CSprite& sprite, const SpritePlacement& at, const FrameShape& shape, const Span& span,
                float shift, ShapeHolds&& holds)
{
    const float ix = std::trunc(at.x), iy = std::trunc(at.y);
    const bool plain = at.xscale == 1.0f && at.yscale == 1.0f && std::fabs(at.angle) < 0.0001f;
    const Turn turn(at.angle);
    for (int64_t y = span.y0; y <= span.y1; ++y)
        for (int64_t x = span.x0; x <= span.x1; ++x) {
            const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
            if (!holds(fx, fy))
                continue;
            if (plain ? Solid(sprite, shape, PixelOf(fx - ix + shift + static_cast<float>(sprite.m_xOrigin)),
                              PixelOf(fy - iy + shift + static_cast<float>(sprite.m_yOrigin)))
                      : SolidAt(sprite, at, shape, turn, fx - (ix - 0.5f), fy - (iy - 0.5f)))
                return true;
        }
    return false;
}
} // namespace

bool CSprite::CollisionPoint(const SpritePlacement& at, int32_t px, int32_t py) const
{
    if (m_numFrames <= 0)
        return false;
    const FrameShape shape(*this, at.frame);
    const float dx = static_cast<float>(px) - (std::trunc(at.x) - 0.5f);
    const float dy = static_cast<float>(py) - (std::trunc(at.y) - 0.5f);
    if (std::fabs(at.angle) < 0.0001f) {
        const float lx = std::floor(dx / at.xscale + static_cast<float>(m_xOrigin));
        const float ly = std::floor(dy / at.yscale + static_cast<float>(m_yOrigin));
        return Solid(*this, shape, PixelOf(lx), PixelOf(ly));
    }
    return SolidAt(*this, at, shape, Turn(at.angle), dx, dy);
}

bool CSprite::CollisionRectangle(const SpritePlacement& at, float x1, float y1, float x2, float y2) const
{
    if (m_numFrames <= 0)
        return false;
    const FrameShape shape(*this, at.frame);
    if (shape.Whole())
        return true;
    const Span span = Overlap(at, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    return AnySolidIn(*this, at, shape, span, 0.5f, [](float, float) { return true; });
}

bool CSprite::CollisionEllipse(const SpritePlacement& at, float x1, float y1, float x2, float y2) const
{
    if (m_numFrames <= 0)
        return false;
    const FrameShape shape(*this, at.frame);
    if (shape.Whole())
        return true;
    const float left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
    const float cx = (left + right) / 2.0f, cy = (top + bottom) / 2.0f;
    const float rx = (right - left) / 2.0f, ry = (bottom - top) / 2.0f;
    const Span span = Overlap(at, left, top, right, bottom);
    return AnySolidIn(*this, at, shape, span, 0.0f, [&](float fx, float fy) {
        const float ex = (fx - cx) / rx, ey = (fy - cy) / ry;
        return ex * ex + ey * ey <= 1.0f;
    });
}

bool CSprite::CollisionLine(const SpritePlacement& at, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    if (m_numFrames <= 0)
        return false;
    const FrameShape shape(*this, at.frame);
    if (shape.Whole())
        return true;
    if (x1 == x2 || y1 == y2)
        return CollisionRectangle(at, static_cast<float>(std::min(x1, x2)), static_cast<float>(std::min(y1, y2)),
                                  static_cast<float>(std::max(x1, x2)), static_cast<float>(std::max(y1, y2)));
    const Turn turn(at.angle);
    const float cornerX = at.x - 0.5f, cornerY = at.y - 0.5f;
    const auto dxLine = static_cast<float>(int64_t{x2} - x1), dyLine = static_cast<float>(int64_t{y2} - y1);
    const bool steep = std::fabs(dxLine) < std::fabs(dyLine);
    // Step along the major axis from the end point with the smaller coordinate on it.
    const bool swap = steep ? y2 < y1 : x2 < x1;
    const auto sx = static_cast<float>(swap ? x2 : x1), sy = static_cast<float>(swap ? y2 : y1);
    int64_t first, last;
    if (steep) {
        first = std::max(Truncated(at.top), int64_t{std::min(y1, y2)});
        last = std::min(Truncated(at.bottom), int64_t{std::max(y1, y2)});
    } else {
        first = std::max(Truncated(at.left), int64_t{std::min(x1, x2)});
        last = std::min(Truncated(at.right), int64_t{std::max(x1, x2)});
    }
    for (int64_t step = first; step <= last; ++step) {
        const auto major = static_cast<float>(step);
        const float x = steep ? sx + (major - sy) * (dxLine / dyLine) : major;
        const float y = steep ? major : sy + (major - sx) * (dyLine / dxLine);
        if (SolidAt(*this, at, shape, turn, x - cornerX, y - cornerY))
            return true;
    }
    return false;
}

namespace {
// One sprite's side of the sprite-against-sprite test: its window in frame pixels and its mask.
struct Side {
    const CSprite& sprite;
    const SpritePlacement& at;
    FrameShape shape;
    float left, top, right, bottom;
    bool rotated;
    Turn turn;

    Side(const CSprite& s, const SpritePlacement& p)
        : sprite(s), at(p), shape(s, p.frame), left(s.m_bboxLeft), top(s.m_bboxTop), right(s.m_bboxRight + 1.0f),
          bottom(s.m_bboxBottom + 1.0f), rotated(p.angle > 1e-5f || p.angle < -1e-5f), turn(p.angle)
    {
        if (s.m_precise) {
            left = std::max(left, 0.0f);
            top = std::max(top, 0.0f);
            right = std::min(right, static_cast<float>(s.m_width));
            bottom = std::min(bottom, static_cast<float>(s.m_height));
        }
    }

    void Local(float x, float y, float& px, float& py) const
    {
        const float dx = x - at.x, dy = y - at.y;
        if (rotated) {
            px = (dx * turn.c + dy * turn.s) / at.xscale + static_cast<float>(sprite.m_xOrigin);
            py = (dy * turn.c - dx * turn.s) / at.yscale + static_cast<float>(sprite.m_yOrigin);
        } else {
            px = dx / at.xscale + static_cast<float>(sprite.m_xOrigin);
            py = dy / at.yscale + static_cast<float>(sprite.m_yOrigin);
        }
    }

    bool Counts(float x, float y, bool columnOnly) const
    {
        float px, py;
        Local(x, y, px, py);
        if (!(left <= px && px < right))
            return false;
        if (shape.Whole())
            return columnOnly || (top <= py && py < bottom);
        if (!(top <= py && py < bottom))
            return false;
        return Solid(sprite, shape, PixelOf(px), PixelOf(py));
    }
};

bool ScaleIsOne(float scale)
{
    return scale >= 1.0f - 1e-5f && scale <= 1.0f + 1e-5f;
}

// The whole-pixel form of one sprite's side.
struct CompatSide {
    const CSprite& sprite;
    FrameShape shape;
    float x, y, xscale, yscale;
    Turn turn;

    CompatSide(const CSprite& s, const SpritePlacement& p)
        : sprite(s), shape(s, p.frame), x(p.x - (p.xscale < 0.0f ? 1.0f : 0.0f)),
          y(p.y - (p.yscale < 0.0f ? 1.0f : 0.0f)), xscale(p.xscale), yscale(p.yscale), turn(p.angle)
    {
    }

    bool Scaled(float px, float py) const
    {
        return Solid(sprite, shape, PixelOf(std::trunc((px - x) / xscale + static_cast<float>(sprite.m_xOrigin))),
                     PixelOf(std::trunc((py - y) / yscale + static_cast<float>(sprite.m_yOrigin))));
    }

    bool Rotated(float px, float py) const
    {
        const float dx = px - x, dy = py - y;
        const float lx = (dx * turn.c + dy * turn.s) / xscale + static_cast<float>(sprite.m_xOrigin);
        const float ly = (dy * turn.c - dx * turn.s) / yscale + static_cast<float>(sprite.m_yOrigin);
        return Solid(sprite, shape, PixelOf(lx), PixelOf(ly));
    }
};
} // namespace

bool CSprite::CollisionSprite(const SpritePlacement& at, const CSprite* other, const SpritePlacement& otherAt) const
{
    ProfilerScope scope(kProfileKind, kProfileSpriteTest);
    if (other == nullptr || at.xscale == 0.0f || at.yscale == 0.0f || otherAt.xscale == 0.0f || otherAt.yscale == 0.0f)
        return false;
    const float x0 = FloorThrough(std::max(at.left, otherAt.left)) + 0.5f;
    const float x1 = CeilThrough(std::min(at.right, otherAt.right));
    const float y0 = FloorThrough(std::max(at.top, otherAt.top)) + 0.5f;
    const float y1 = CeilThrough(std::min(at.bottom, otherAt.bottom));
    const Side a(*this, at);
    const Side b(*other, otherAt);
    const bool columnOnly = !b.rotated;
    // Whole steps counted as integers, so that far coordinates, where a float step of 1 is lost,
    // still end the walk.
    if (!(x0 < x1 && y0 < y1))
        return false;
    const int64_t columns = Truncated(std::ceil(x1 - x0)), rows = Truncated(std::ceil(y1 - y0));
    for (int64_t i = 0; i < columns; ++i)
        for (int64_t j = 0; j < rows; ++j) {
            const float x = x0 + static_cast<float>(i), y = y0 + static_cast<float>(j);
            if (a.Counts(x, y, false) && b.Counts(x, y, columnOnly))
                return true;
        }
    return false;
}

bool CSprite::CollisionSpriteCompat(const SpritePlacement& at, const CSprite* other,
                                    const SpritePlacement& otherAt) const
{
    ProfilerScope scope(kProfileKind, kProfileSpriteTest);
    if (other == nullptr || m_numFrames <= 0 || other->m_numFrames <= 0 || at.xscale == 0.0f || at.yscale == 0.0f ||
        otherAt.xscale == 0.0f || otherAt.yscale == 0.0f)
        return false;
    const int64_t x0 = Truncated(std::max(at.left, otherAt.left));
    const int64_t x1 = Truncated(std::min(at.right, otherAt.right));
    const int64_t y0 = Truncated(std::max(at.top, otherAt.top));
    const int64_t y1 = Truncated(std::min(at.bottom, otherAt.bottom));
    const bool rotated = std::fabs(at.angle) > 1e-5f || std::fabs(otherAt.angle) > 1e-5f;
    const bool unscaled =
        ScaleIsOne(at.xscale) && ScaleIsOne(at.yscale) && ScaleIsOne(otherAt.xscale) && ScaleIsOne(otherAt.yscale);
    const CompatSide a(*this, at);
    const CompatSide b(*other, otherAt);
    const float ax = std::nearbyint(at.x), ay = std::nearbyint(at.y);
    const float bx = std::nearbyint(otherAt.x), by = std::nearbyint(otherAt.y);
    for (int64_t x = x0; x <= x1; ++x)
        for (int64_t y = y0; y <= y1; ++y) {
            const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
            bool hit;
            if (rotated)
                hit = a.Rotated(fx, fy) && b.Rotated(fx, fy);
            else if (!unscaled)
                hit = a.Scaled(fx, fy) && b.Scaled(fx, fy);
            else
                hit = Solid(*this, a.shape, PixelOf(fx - ax + static_cast<float>(m_xOrigin)),
                            PixelOf(fy - ay + static_cast<float>(m_yOrigin))) &&
                      Solid(*other, b.shape, PixelOf(fx - bx + static_cast<float>(other->m_xOrigin)),
                            PixelOf(fy - by + static_cast<float>(other->m_yOrigin)));
            if (hit)
                return true;
        }
    return false;
}
