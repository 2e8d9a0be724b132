/*
 * Turns the bounding-box attachments the slots currently show into world-space polygons and
 * answers hit tests against them. Both tests read only what the last Update stored, so Update has
 * to run again after the pose changes. It fills boundingBoxes and polygons side by side, and the
 * index a test returns is therefore also the index of the attachment in boundingBoxes. The tests
 * do not consult the box from minX to maxY, which keeps its old values when Update is called
 * without updateBox.
 */
#include "Files/Animation/Skeleton/SkeletonBounds.h"

#include "Files/Animation/Skeleton/Skeleton.h"

#include <algorithm>
#include <limits>

namespace skel {
namespace {
bool PolygonContains(const std::vector<float>& p, float x, float y)
{
    bool inside = false;
    const size_t n = p.size();
    // Starts with the closing edge from the last vertex at n - 2, so n must be at least 2; Update
    // stores no polygon shorter than 6 floats.
    for (size_t i = 0, previous = n - 2; i + 1 < n; previous = i, i += 2) {
        const float yi = p[i + 1], yp = p[previous + 1];
        // An end exactly at y counts as above, so a vertex shared by two edges is not counted
        // twice. A horizontal edge never passes, which keeps the divisor yp - yi from being 0.
        if ((yi < y && yp >= y) || (yp < y && yi >= y)) {
            const float xi = p[i];
            if (xi + (y - yi) / (yp - yi) * (p[previous] - xi) < x)
                inside = !inside;
        }
    }
    return inside;
}

// Proper crossing or touching of segments (a, b) and (c, d).
bool SegmentsMeet(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy)
{
    auto side = [](float px, float py, float qx, float qy, float rx, float ry) {
        const float cross = (qx - px) * (ry - py) - (qy - py) * (rx - px);
        return cross > 0 ? 1 : cross < 0 ? -1 : 0;
    };
    auto within = [](float p, float q, float r) { return std::min(p, q) <= r && r <= std::max(p, q); };
    const int d1 = side(cx, cy, dx, dy, ax, ay), d2 = side(cx, cy, dx, dy, bx, by);
    const int d3 = side(ax, ay, bx, by, cx, cy), d4 = side(ax, ay, bx, by, dx, dy);
    if (d1 * d2 < 0 && d3 * d4 < 0)
        return true;
    // A zero side means the point lies on the other segment's line; it touches only if it is also
    // within that segment's extent on both axes.
    return (d1 == 0 && within(cx, dx, ax) && within(cy, dy, ay)) ||
           (d2 == 0 && within(cx, dx, bx) && within(cy, dy, by)) ||
           (d3 == 0 && within(ax, bx, cx) && within(ay, by, cy)) ||
           (d4 == 0 && within(ax, bx, dx) && within(ay, by, dy));
}
} // namespace

void SkeletonBounds::Update(const Skeleton& skeleton, bool updateBox)
{
    boundingBoxes.clear();
    polygons.clear();
    for (const auto& slot : skeleton.slots) {
        if (slot->attachment == nullptr || slot->attachment->type != AttachmentType::BoundingBox)
            continue;
        const auto* box = static_cast<const BoundingBoxAttachment*>(slot->attachment);
        // Fewer than three vertices enclose nothing.
        if (box->worldVerticesLength < 6)
            continue;
        std::vector<float>& polygon = polygons.emplace_back(static_cast<size_t>(box->worldVerticesLength));
        box->ComputeWorldVertices(*slot, 0, box->worldVerticesLength, polygon.data(), 0, 2);
        boundingBoxes.push_back(box);
    }
    if (!updateBox)
        return;
    if (polygons.empty()) {
        // Without polygons the extremes below would stay inverted, so the box collapses to the
        // origin.
        minX = minY = maxX = maxY = 0;
        return;
    }
    minX = minY = std::numeric_limits<float>::max();
    maxX = maxY = std::numeric_limits<float>::lowest();
    for (const auto& polygon : polygons)
        for (size_t i = 0; i + 1 < polygon.size(); i += 2) {
            minX = std::min(minX, polygon[i]);
            maxX = std::max(maxX, polygon[i]);
            minY = std::min(minY, polygon[i + 1]);
            maxY = std::max(maxY, polygon[i + 1]);
        }
}

int SkeletonBounds::ContainsPoint(float x, float y) const
{
    for (size_t i = 0; i < polygons.size(); ++i)
        if (PolygonContains(polygons[i], x, y))
            return static_cast<int>(i);
    return -1;
}

int SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const
{
    for (size_t i = 0; i < polygons.size(); ++i) {
        const std::vector<float>& p = polygons[i];
        const size_t n = p.size();
        for (size_t v = 0, previous = n - 2; v + 1 < n; previous = v, v += 2)
            if (SegmentsMeet(x1, y1, x2, y2, p[previous], p[previous + 1], p[v], p[v + 1]))
                return static_cast<int>(i);
    }
    return -1;
}

} // namespace skel
