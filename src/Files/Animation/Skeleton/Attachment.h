#pragma once
// What a slot can show: region quads, meshes, bounding-box polygons, clipping polygons, points and
// paths. Vertex attachments hold either plain local vertices (x, y pairs on the slot's bone) or
// weighted ones (per vertex: bone count, then bone index, x, y, weight for each bone).

#include "Files/Animation/Skeleton/Color.h"

#include <cstdint>
#include <string>
#include <vector>

namespace skel {

struct AtlasRegion;
struct Bone;
struct Slot;
struct SlotData;

enum class AttachmentType { Region, BoundingBox, Mesh, Path, Point, Clipping };

struct Attachment {
    Attachment(std::string attachmentName, AttachmentType attachmentType)
        : name(std::move(attachmentName)), type(attachmentType)
    {
    }
    virtual ~Attachment() = default;
    std::string name;
    AttachmentType type;
};

struct RegionAttachment : Attachment {
    explicit RegionAttachment(std::string attachmentName)
        : Attachment(std::move(attachmentName), AttachmentType::Region)
    {
    }
    // Takes the region's texture coordinates; UpdateOffset then places the quad.
    void SetRegion(const AtlasRegion* atlasRegion);
    // The quad's corners in the bone's space from x, y, scale, rotation, size and the region's trim.
    void UpdateOffset();
    // Four corners, bottom-left, top-left, top-right, bottom-right, stride floats apart.
    void ComputeWorldVertices(const Bone& bone, float* out, int offset, int stride) const;

    std::string path;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    Color color;
    const AtlasRegion* region = nullptr;
    float offset[8] = {};
    float uvs[8] = {};
};

struct VertexAttachment : Attachment {
    using Attachment::Attachment;
    // count floats of world vertices from the start-th float of the attachment's world vertices.
    void ComputeWorldVertices(const Slot& slot, int start, int count, float* out, int offset, int stride) const;
    // Floats a deform of the attachment holds: two a plain vertex, two a weighted vertex's bone.
    size_t DeformLength() const;
    // The slot's deform of this attachment, or null.
    const std::vector<float>* DeformOf(const Slot& slot) const;
    // The attachment whose deform keys this one follows: itself, or a linked mesh's parent.
    const VertexAttachment* DeformSource() const { return deformSource != nullptr ? deformSource : this; }

    std::vector<int> bones; // empty: plain vertices
    std::vector<float> vertices;
    int worldVerticesLength = 0;
    const VertexAttachment* deformSource = nullptr;
};

struct MeshAttachment : VertexAttachment {
    explicit MeshAttachment(std::string attachmentName)
        : VertexAttachment(std::move(attachmentName), AttachmentType::Mesh)
    {
    }
    // Maps the region-relative coordinates into the page.
    void UpdateUVs();

    std::string path;
    const AtlasRegion* region = nullptr;
    std::vector<float> regionUVs;
    std::vector<float> uvs;
    std::vector<uint16_t> triangles;
    int hullLength = 0;
    float width = 0, height = 0;
    Color color;
};

struct BoundingBoxAttachment : VertexAttachment {
    explicit BoundingBoxAttachment(std::string attachmentName)
        : VertexAttachment(std::move(attachmentName), AttachmentType::BoundingBox)
    {
    }
};

struct ClippingAttachment : VertexAttachment {
    explicit ClippingAttachment(std::string attachmentName)
        : VertexAttachment(std::move(attachmentName), AttachmentType::Clipping)
    {
    }
    const SlotData* endSlot = nullptr;
};

// Cubic Bézier curves through its points: the vertices come in threes per point (the handle
// before it, the point, the handle after it).
struct PathAttachment : VertexAttachment {
    explicit PathAttachment(std::string attachmentName)
        : VertexAttachment(std::move(attachmentName), AttachmentType::Path)
    {
    }
    std::vector<float> lengths; // the path's length at the end of each curve, as exported
    bool closed = false;        // a last curve runs from the last point back to the first
    bool constantSpeed = true;  // distances are measured along the curves in world space
};

struct PointAttachment : Attachment {
    explicit PointAttachment(std::string attachmentName) : Attachment(std::move(attachmentName), AttachmentType::Point)
    {
    }
    float x = 0, y = 0, rotation = 0;
};

} // namespace skel
