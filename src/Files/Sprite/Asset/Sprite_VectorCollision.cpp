// Hit tests against the fill triangles of a vector sprite's shapes: a point lies in a shape when it
// lies in a triangle of one of its filled subshapes, the shape's vertices taken through a matrix.
// The collision tests read a frame through a mask made once from the same triangles.

#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Asset/Sprite_VectorData.h"
#include "Platform/PointInTriangle.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float PIXELS_PER_UNIT = 0.05f;
// The masks of all of a sprite's frames together stay within this; a sprite whose frames would
// need more asks its triangles at each pixel instead.
constexpr uint64_t LARGEST_FRAME_MASKS_BYTES = uint64_t{64} << 20;

// Calls visit with the six corner coordinates of every fill triangle of the shape through m, until
// visit returns true; true when it did.
template <typename Visit> bool AnyFillTriangle(const VectorItem& shape, const Matrix& m, Visit&& visit)
{
    for (const VectorStyleGroup& group : shape.groups)
        for (const VectorSubshape& s : group.subshapes) {
            if (s.fillStyle < 0 || s.fillTriangles.empty())
                continue;
            // The loader keeps every triangle's indices below the vertex count.
            for (size_t k = 0; k + 2 < s.fillTriangles.size(); k += 3) {
                float corner[6];
                for (size_t c = 0; c < 3; ++c) {
                    const float x = s.vertices[size_t{s.fillTriangles[k + c]} * 2];
                    const float y = s.vertices[size_t{s.fillTriangles[k + c]} * 2 + 1];
                    corner[c * 2] = m.m[0] * x + m.m[4] * y + m.m[12];
                    corner[c * 2 + 1] = m.m[1] * x + m.m[5] * y + m.m[13];
                }
                if (visit(corner))
                    return true;
            }
        }
    return false;
}

bool Inside(const float corner[6], float px, float py)
{
    return Geometry_PointInTriangle(px, py, corner[0], corner[1], corner[2], corner[3], corner[4], corner[5]);
}

bool ShapeHolds(const VectorItem& shape, const Matrix& m, float px, float py)
{
    return AnyFillTriangle(shape, m, [&](const float corner[6]) { return Inside(corner, px, py); });
}

// The frame shown for a frame index, or null when the sprite has no frames.
const VectorFrame* ShownFrame(const VectorSpriteData* vector, int32_t frame)
{
    if (vector == nullptr || vector->timeline == nullptr || vector->timeline->frames.empty())
        return nullptr;
    const std::vector<VectorFrame>& frames = vector->timeline->frames;
    return &frames[static_cast<size_t>(Sprite_WrapFrame(frame, static_cast<int32_t>(frames.size())))];
}

// Calls visit with every shape a frame counts with and its matrix to frame pixels, until visit
// returns true. Every drawn object counts with its whole shape; the clipping shapes of the display
// list, which only cut what they cover, do not.
template <typename Visit> bool AnyCountedShape(const VectorSpriteData& vector, const VectorFrame& shown, Visit&& visit)
{
    const Matrix toPixels = Matrix::Scaling(PIXELS_PER_UNIT, PIXELS_PER_UNIT);
    for (const VectorDisplayObject& object : shown.objects) {
        if (object.kind == 0 || object.clipDepth > 0)
            continue;
        const VectorItem& item = vector.items[object.itemIndex];
        if (item.kind == VECTOR_ITEM_SHAPE && visit(item, object.matrix * toPixels))
            return true;
    }
    return false;
}

// Half-open pixel ranges of a frame.
struct PixelRange {
    uint32_t x0, x1, y0, y1;
};

// The pixels whose centres the point test might find inside a triangle. The test rounds in 32-bit
// floats, so it can admit a point a little outside the triangle: the drift grows with the point's
// distance from the first corner and sharply as the angle at that corner closes (a generous bound
// on it, 2^-18 × distance / sin³). A triangle too thin for the bound is tried at every pixel.
PixelRange Candidates(const float c[6], uint32_t width, uint32_t height)
{
    const PixelRange whole{0, width, 0, height};
    const double e0x = double{c[4]} - c[0], e0y = double{c[5]} - c[1];
    const double e1x = double{c[2]} - c[0], e1y = double{c[3]} - c[1];
    const double sine = std::fabs(e0x * e1y - e0y * e1x) / std::sqrt((e0x * e0x + e0y * e0y) * (e1x * e1x + e1y * e1y));
    const double farX = std::max(std::fabs(double{c[0]}), std::fabs(double{c[0]} - width));
    const double farY = std::max(std::fabs(double{c[1]}), std::fabs(double{c[1]} - height));
    const double margin = 2.0 + std::ldexp(std::hypot(farX, farY), -18) / (sine * sine * sine);
    if (!(margin < static_cast<double>(width) + height))
        return whole;
    auto clamp = [](double value, uint32_t limit) {
        return value <= 0.0 ? 0u : value >= limit ? limit : static_cast<uint32_t>(value);
    };
    const double left = std::min({double{c[0]}, double{c[2]}, double{c[4]}}) - margin;
    const double right = std::max({double{c[0]}, double{c[2]}, double{c[4]}}) + margin;
    const double top = std::min({double{c[1]}, double{c[3]}, double{c[5]}}) - margin;
    const double bottom = std::max({double{c[1]}, double{c[3]}, double{c[5]}}) + margin;
    if (!(left <= right && top <= bottom)) // a corner that is not a number
        return whole;
    return {clamp(std::floor(left), width), clamp(std::ceil(right) + 1.0, width), clamp(std::floor(top), height),
            clamp(std::ceil(bottom) + 1.0, height)};
}

// Sets the bit of every pixel whose centre lies in a fill triangle of the shape through m.
void RasteriseShape(const VectorItem& shape, const Matrix& m, uint32_t width, uint32_t height, uint32_t rowBytes,
                    uint8_t* bits)
{
    AnyFillTriangle(shape, m, [&](const float corner[6]) {
        const PixelRange range = Candidates(corner, width, height);
        for (uint32_t y = range.y0; y < range.y1; ++y)
            for (uint32_t x = range.x0; x < range.x1; ++x) {
                uint8_t& byte = bits[size_t{y} * rowBytes + (x >> 3)];
                const auto bit = static_cast<uint8_t>(0x80u >> (x & 7));
                if ((byte & bit) == 0 && Inside(corner, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f))
                    byte |= bit;
            }
        return false;
    });
}
} // namespace

bool CSprite::VectorPointCollision(int32_t itemId, float x, float y, float angle, float xscale, float yscale, float px,
                                   float py) const
{
    if (m_vector == nullptr)
        return false;
    for (const VectorItem& item : m_vector->items) {
        if (item.id != static_cast<uint32_t>(itemId))
            continue;
        if (item.kind != VECTOR_ITEM_SHAPE || item.groups.empty())
            return false;
        Matrix rotation;
        Matrix::SetRotationZ(rotation, angle);
        const Matrix m =
            Matrix::Scaling(xscale * PIXELS_PER_UNIT, yscale * PIXELS_PER_UNIT) * rotation * Matrix::Translation(x, y);
        return ShapeHolds(item, m, px, py);
    }
    return false;
}

bool CSprite::VectorFrameHolds(int32_t frame, float px, float py) const
{
    const VectorFrame* shown = ShownFrame(m_vector, frame);
    return shown != nullptr && AnyCountedShape(*m_vector, *shown, [&](const VectorItem& shape, const Matrix& m) {
               return ShapeHolds(shape, m, px, py);
           });
}

const uint8_t* CSprite::VectorFrameMask(int32_t frame) const
{
    const VectorFrame* shown = ShownFrame(m_vector, frame);
    if (shown == nullptr || m_width <= 0 || m_height <= 0)
        return nullptr;
    const std::vector<VectorFrame>& frames = m_vector->timeline->frames;
    const auto width = static_cast<uint32_t>(m_width), height = static_cast<uint32_t>(m_height);
    const uint64_t maskBytes = uint64_t{MaskRowBytes()} * height;
    if (maskBytes * frames.size() > LARGEST_FRAME_MASKS_BYTES)
        return nullptr;
    std::vector<std::vector<uint8_t>>& masks = m_vector->frameMasks;
    masks.resize(frames.size());
    std::vector<uint8_t>& mask = masks[static_cast<size_t>(shown - frames.data())];
    if (mask.empty()) {
        mask.assign(maskBytes, 0);
        AnyCountedShape(*m_vector, *shown, [&](const VectorItem& shape, const Matrix& m) {
            RasteriseShape(shape, m, width, height, MaskRowBytes(), mask.data());
            return false;
        });
    }
    return mask.data();
}
