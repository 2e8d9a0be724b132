/*
 * Cuts textured triangles to a clipping polygon and hands back the pieces as new triangle lists.
 * ClipStart stores the world polygon, ClipTriangles may then run for several meshes, and ClipEnd
 * drops the polygon. Every ClipTriangles call overwrites the clipped lists and ClipEnd empties
 * them, so a caller has to use the result before the next call. The inner side of an edge is its
 * left, which is why ClipStart fixes the winding first.
 */
#include "Files/Animation/Skeleton/SkeletonClipping.h"

#include "Files/Animation/Skeleton/Skeleton.h"

namespace skel {
namespace {
struct Point {
    float x, y, u, v;
};

// Sutherland-Hodgman: the part of a polygon on the inner side of each clip edge in turn.
std::vector<Point> ClipPolygon(std::vector<Point> input, const std::vector<float>& clip)
{
    const size_t n = clip.size() / 2;
    for (size_t e = 0; e < n && !input.empty(); ++e) {
        const float ax = clip[e * 2], ay = clip[e * 2 + 1];
        const float bx = clip[((e + 1) % n) * 2], by = clip[((e + 1) % n) * 2 + 1];
        auto side = [&](const Point& p) { return (bx - ax) * (p.y - ay) - (by - ay) * (p.x - ax); };
        std::vector<Point> output;
        for (size_t i = 0; i < input.size(); ++i) {
            const Point& current = input[i];
            const Point& previous = input[(i + input.size() - 1) % input.size()];
            const float sc = side(current), sp = side(previous);
            // The edge is crossed between the two points. With sp = -1 and sc = 3, t is -1 / -4 =
            // 0.25, a quarter of the way from previous to current; differing signs keep the
            // divisor from being 0.
            if ((sc >= 0) != (sp >= 0)) {
                const float t = sp / (sp - sc);
                output.push_back({previous.x + (current.x - previous.x) * t, previous.y + (current.y - previous.y) * t,
                                  previous.u + (current.u - previous.u) * t,
                                  previous.v + (current.v - previous.v) * t});
            }
            if (sc >= 0)
                output.push_back(current);
        }
        input = std::move(output);
    }
    return input;
}
} // namespace

void SkeletonClipping::ClipStart(const Slot& slot, const ClippingAttachment& clip)
{
    // A clip already running wins: a second one is ignored until the first has ended.
    if (m_clip != nullptr || clip.worldVerticesLength < 6)
        return;
    m_clip = &clip;
    m_polygon.assign(static_cast<size_t>(clip.worldVerticesLength), 0.0f);
    clip.ComputeWorldVertices(slot, 0, clip.worldVerticesLength, m_polygon.data(), 0, 2);
    // Make the winding anticlockwise (positive area) so the inner side is the left of each edge.
    float area = 0;
    const size_t n = m_polygon.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        area += m_polygon[i * 2] * m_polygon[j * 2 + 1] - m_polygon[j * 2] * m_polygon[i * 2 + 1];
    }
    // Swapping whole x, y pairs from both ends reverses the vertex order and with it the sign of
    // the area.
    if (area < 0)
        for (size_t i = 0; i < n / 2; ++i) {
            std::swap(m_polygon[i * 2], m_polygon[(n - 1 - i) * 2]);
            std::swap(m_polygon[i * 2 + 1], m_polygon[(n - 1 - i) * 2 + 1]);
        }
}

void SkeletonClipping::ClipEnd(const Slot& slot)
{
    // The end slot is recognised by the address of its setup data. A clip with no end slot runs
    // until the ClipEnd without arguments.
    if (m_clip != nullptr && m_clip->endSlot == &slot.data)
        ClipEnd();
}

void SkeletonClipping::ClipEnd()
{
    m_clip = nullptr;
    m_polygon.clear();
    clippedVertices.clear();
    clippedUVs.clear();
    clippedTriangles.clear();
}

void SkeletonClipping::ClipTriangles(const float* vertices, int verticesLength, const uint16_t* triangles,
                                     int trianglesLength, const float* uvs, int stride)
{
    clippedVertices.clear();
    clippedUVs.clear();
    clippedTriangles.clear();
    const int vertexCount = verticesLength / 2;
    for (int t = 0; t + 2 < trianglesLength; t += 3) {
        std::vector<Point> triangle;
        for (int k = 0; k < 3; ++k) {
            const int i = triangles[t + k];
            // A bad index stops the whole call; pieces of earlier triangles stay in the lists.
            if (i >= vertexCount)
                return;
            triangle.push_back({vertices[i * stride], vertices[i * stride + 1], uvs[i * stride], uvs[i * stride + 1]});
        }
        const std::vector<Point> piece = ClipPolygon(std::move(triangle), m_polygon);
        // Indices are 16-bit, so a piece that would take the list past 65535 vertices is dropped,
        // as is one with no area left.
        if (piece.size() < 3 || clippedVertices.size() / 2 + piece.size() > 65535)
            continue;
        const auto first = static_cast<uint16_t>(clippedVertices.size() / 2);
        for (const Point& p : piece) {
            clippedVertices.insert(clippedVertices.end(), {p.x, p.y});
            clippedUVs.insert(clippedUVs.end(), {p.u, p.v});
        }
        // A convex piece splits into a fan around its first vertex: five points give (0,1,2),
        // (0,2,3), (0,3,4).
        for (size_t k = 1; k + 1 < piece.size(); ++k)
            clippedTriangles.insert(clippedTriangles.end(),
                                    {first, static_cast<uint16_t>(first + k), static_cast<uint16_t>(first + k + 1)});
    }
}

} // namespace skel
