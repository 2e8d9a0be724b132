#pragma once
// Clips the triangles of the slots between a clipping attachment's slot and its end slot against the
// attachment's world polygon (taken as convex), giving new vertices, texture coordinates and
// triangles.

#include <cstdint>
#include <vector>

namespace skel {

struct ClippingAttachment;
struct Slot;

class SkeletonClipping {
public:
    void ClipStart(const Slot& slot, const ClippingAttachment& clip);
    // Ends the clip when slot is its end slot.
    void ClipEnd(const Slot& slot);
    // Ends any clip.
    void ClipEnd();
    bool IsClipping() const { return m_clip != nullptr; }
    // Vertices and uvs are pairs stride floats apart (stride 2).
    void ClipTriangles(const float* vertices, int verticesLength, const uint16_t* triangles, int trianglesLength,
                       const float* uvs, int stride);

    std::vector<float> clippedVertices;
    std::vector<float> clippedUVs;
    std::vector<uint16_t> clippedTriangles;

private:
    const ClippingAttachment* m_clip = nullptr;
    std::vector<float> m_polygon; // anticlockwise in a y-up frame
};

} // namespace skel
