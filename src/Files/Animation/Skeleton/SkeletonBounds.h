#pragma once
// The world polygons of a posed skeleton's visible bounding-box attachments and the box around them,
// with point and segment tests against them.

#include <vector>

namespace skel {

class Skeleton;
struct BoundingBoxAttachment;

class SkeletonBounds {
public:
    // Polygons from the skeleton's current world transforms; with updateBox the box too.
    void Update(const Skeleton& skeleton, bool updateBox);
    // The first polygon containing the point (even-odd rule), or -1.
    int ContainsPoint(float x, float y) const;
    // The first polygon an edge of which the segment crosses, or -1.
    int IntersectsSegment(float x1, float y1, float x2, float y2) const;

    int Count() const { return static_cast<int>(polygons.size()); }

    std::vector<const BoundingBoxAttachment*> boundingBoxes;
    std::vector<std::vector<float>> polygons; // x, y pairs
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

} // namespace skel
