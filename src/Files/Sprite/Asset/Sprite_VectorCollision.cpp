// Hit tests against the fill triangles of a vector sprite's shapes: a point lies in a shape when it
// lies in a triangle of one of its filled subshapes, the shape's vertices taken through a matrix.

#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Asset/Sprite_VectorData.h"
#include "Platform/PointInTriangle.h"

namespace {
constexpr float PIXELS_PER_UNIT = 0.05f;

bool ShapeHolds(const VectorItem& shape, const Matrix& m, float px, float py)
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
                if (Geometry_PointInTriangle(px, py, corner[0], corner[1], corner[2], corner[3], corner[4], corner[5]))
                    return true;
            }
        }
    return false;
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

// Every drawn object counts with its whole shape; the clipping shapes of the display list, which
// only cut what they cover, do not.
bool CSprite::VectorFrameHolds(int32_t frame, float px, float py) const
{
    if (m_vector == nullptr || m_vector->timeline == nullptr || m_vector->timeline->frames.empty())
        return false;
    const std::vector<VectorFrame>& frames = m_vector->timeline->frames;
    const VectorFrame& shown =
        frames[static_cast<size_t>(Sprite_WrapFrame(frame, static_cast<int32_t>(frames.size())))];
    const Matrix toPixels = Matrix::Scaling(PIXELS_PER_UNIT, PIXELS_PER_UNIT);
    for (const VectorDisplayObject& object : shown.objects) {
        if (object.kind == 0 || object.clipDepth > 0)
            continue;
        const VectorItem& item = m_vector->items[object.itemIndex];
        if (item.kind == VECTOR_ITEM_SHAPE && ShapeHolds(item, object.matrix * toPixels, px, py))
            return true;
    }
    return false;
}
