/*
 * Computes where attachments lie in the world and which part of the atlas page they show. A region
 * quad works in two stages: UpdateOffset bakes its placement into corners in bone space, and
 * ComputeWorldVertices then only applies the bone's matrix, so the offsets must be rebuilt after a
 * placement field or the region changes. Vertex attachments are computed straight from their
 * vertices, the slot's deform and either the slot's bone or a weighted set of skeleton bones,
 * whose world transforms must already be up to date.
 */
#include "Files/Animation/Skeleton/Attachment.h"

#include "Files/Animation/Skeleton/Atlas.h"
#include "Files/Animation/Skeleton/Skeleton.h"

#include <cmath>

namespace skel {
namespace {
// Indexes into offset and uvs, x before y; ComputeWorldVertices relies on this order when it reads
// corner * 2 and corner * 2 + 1.
enum Corner { BLX = 0, BLY, ULX, ULY, URX, URY, BRX, BRY };
constexpr float kDegrees = 3.14159265358979323846f / 180.0f;
} // namespace

void RegionAttachment::SetRegion(const AtlasRegion* atlasRegion)
{
    region = atlasRegion;
    // Clearing the region leaves the previous uvs in place.
    if (region == nullptr)
        return;
    if (region->rotate) {
        uvs[URX] = region->u;
        uvs[URY] = region->v2;
        uvs[BRX] = region->u;
        uvs[BRY] = region->v;
        uvs[BLX] = region->u2;
        uvs[BLY] = region->v;
        uvs[ULX] = region->u2;
        uvs[ULY] = region->v2;
    } else {
        uvs[ULX] = region->u;
        uvs[ULY] = region->v;
        uvs[URX] = region->u2;
        uvs[URY] = region->v;
        uvs[BRX] = region->u2;
        uvs[BRY] = region->v2;
        uvs[BLX] = region->u;
        uvs[BLY] = region->v2;
    }
}

void RegionAttachment::UpdateOffset()
{
    const float originalWidth = region != nullptr && region->originalWidth > 0 ? float(region->originalWidth) : width;
    const float originalHeight =
        region != nullptr && region->originalHeight > 0 ? float(region->originalHeight) : height;
    const float regionWidth = region != nullptr ? float(region->width) : width;
    const float regionHeight = region != nullptr ? float(region->height) : height;
    // Units per atlas pixel; a zero original side gives 0 instead of a division by zero. With
    // width 32, original width 32, region width 16, offsetX 8 and scaleX 1, the trimmed quad runs
    // from -16 + 8 = -8 to 8.
    const float regionScaleX = originalWidth > 0 ? width / originalWidth * scaleX : 0;
    const float regionScaleY = originalHeight > 0 ? height / originalHeight * scaleY : 0;
    const float offsetX = region != nullptr ? region->offsetX : 0, offsetY = region != nullptr ? region->offsetY : 0;
    const float localX = -width / 2 * scaleX + offsetX * regionScaleX;
    const float localY = -height / 2 * scaleY + offsetY * regionScaleY;
    const float localX2 = localX + regionWidth * regionScaleX;
    const float localY2 = localY + regionHeight * regionScaleY;
    const float cosine = std::cos(rotation * kDegrees), sine = std::sin(rotation * kDegrees);
    // The translation is folded into the cosine terms, so each corner below adds x and y exactly
    // once, after the rotation.
    const float localXCos = localX * cosine + x, localXSin = localX * sine;
    const float localYCos = localY * cosine + y, localYSin = localY * sine;
    const float localX2Cos = localX2 * cosine + x, localX2Sin = localX2 * sine;
    const float localY2Cos = localY2 * cosine + y, localY2Sin = localY2 * sine;
    offset[BLX] = localXCos - localYSin;
    offset[BLY] = localYCos + localXSin;
    offset[ULX] = localXCos - localY2Sin;
    offset[ULY] = localY2Cos + localXSin;
    offset[URX] = localX2Cos - localY2Sin;
    offset[URY] = localY2Cos + localX2Sin;
    offset[BRX] = localX2Cos - localYSin;
    offset[BRY] = localYCos + localX2Sin;
}

void RegionAttachment::ComputeWorldVertices(const Bone& bone, float* out, int at, int stride) const
{
    for (int corner = 0; corner < 4; ++corner) {
        const float ox = offset[corner * 2], oy = offset[corner * 2 + 1];
        out[at] = ox * bone.a + oy * bone.b + bone.worldX;
        out[at + 1] = ox * bone.c + oy * bone.d + bone.worldY;
        at += stride;
    }
}

size_t VertexAttachment::DeformLength() const
{
    // Weighted vertices hold x, y, weight per bone and a deform has no weights: 12 floats are 4
    // bone entries, so 8 deform floats.
    return bones.empty() ? vertices.size() : vertices.size() / 3 * 2;
}

const std::vector<float>* VertexAttachment::DeformOf(const Slot& slot) const
{
    // The size check keeps the indexing in ComputeWorldVertices within the deform; a deform keyed
    // for another attachment is ignored.
    return slot.deformAttachment == DeformSource() && slot.deform.size() == DeformLength() ? &slot.deform : nullptr;
}

void VertexAttachment::ComputeWorldVertices(const Slot& slot, int start, int count, float* out, int at,
                                            int stride) const
{
    const int end = at + (count >> 1) * stride;
    const std::vector<float>* deformed = DeformOf(slot);
    if (bones.empty()) {
        const Bone& bone = slot.bone;
        // For plain vertices the deform replaces the positions, while the weighted branch below
        // adds it to them.
        const std::vector<float>& local = deformed != nullptr ? *deformed : vertices;
        for (int v = start; at < end && v + 1 < static_cast<int>(local.size()); v += 2, at += stride) {
            const float vx = local[static_cast<size_t>(v)], vy = local[static_cast<size_t>(v) + 1];
            out[at] = vx * bone.a + vy * bone.b + bone.worldX;
            out[at + 1] = vx * bone.c + vy * bone.d + bone.worldY;
        }
        return;
    }
    // Weighted: skip the bone lists of the vertices before start, then sum each vertex's bones.
    const auto& skeletonBones = slot.skeleton.bones;
    // v walks the bone lists and b the x, y, weight triples, so both must advance together. With
    // bones {2, 0, 1, 1, 0} and start 2, the skip ends at v = 3, b = 6.
    size_t v = 0, b = 0;
    for (int skip = 0; skip < start && v < bones.size(); skip += 2) {
        const auto n = static_cast<size_t>(bones[v]);
        v += n + 1;
        b += n * 3;
    }
    for (; at < end && v < bones.size(); at += stride) {
        float wx = 0, wy = 0;
        const int n = bones[v++];
        for (int i = 0; i < n && v < bones.size() && b + 2 < vertices.size(); ++i, ++v, b += 3) {
            const auto index = static_cast<size_t>(bones[v]);
            // A bad index, including a negative one that the cast makes huge, adds nothing; the
            // loop header still steps v and b, and the other weights are not rescaled.
            if (index >= skeletonBones.size())
                continue;
            const Bone& bone = *skeletonBones[index];
            float vx = vertices[b], vy = vertices[b + 1];
            const float weight = vertices[b + 2];
            if (deformed != nullptr) {
                vx += (*deformed)[b / 3 * 2];
                vy += (*deformed)[b / 3 * 2 + 1];
            }
            wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
            wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
        }
        out[at] = wx;
        out[at + 1] = wy;
    }
}

void MeshAttachment::UpdateUVs()
{
    uvs.resize(regionUVs.size());
    if (region == nullptr) {
        uvs = regionUVs;
        return;
    }
    const float u = region->u, v = region->v, width = region->u2 - u, height = region->v2 - v;
    for (size_t i = 0; i + 1 < uvs.size(); i += 2) {
        if (region->rotate) {
            // The axes swap for a rotated region: relative (0, 0) lands at (u, v + height) and (1,
            // 0) at (u, v).
            uvs[i] = u + regionUVs[i + 1] * width;
            uvs[i + 1] = v + height - regionUVs[i] * height;
        } else {
            uvs[i] = u + regionUVs[i] * width;
            uvs[i + 1] = v + regionUVs[i + 1] * height;
        }
    }
}

} // namespace skel
