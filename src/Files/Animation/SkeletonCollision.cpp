// Bounds, collision tests and slot picking of skeleton instances.

#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSprite.h"

#include "Files/Code/Code_TempValue.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Animation/Skeleton/Atlas.h"
#include "Files/Animation/Skeleton/Skeleton.h"
#include "Files/Animation/Skeleton/SkeletonBounds.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {
// Poses the record at the placement so that its bounds can be read straight afterwards. The
// Collide tests call it first and leave owner at its null default.
void Pose(CSkeletonInstance* record, const SkeletonPlacement& at, CInstance* owner = nullptr)
{
    CSkeletonInstance_Pose(record, at.frame, at.x, at.y, at.xscale, at.yscale, at.angle, owner, nullptr);
}

// Guards the reads of bounds that follow: a record may lack a skeleton or a bounds object, and
// either one missing means nothing can be hit.
bool HasBounds(const CSkeletonInstance* record)
{
    return record != nullptr && record->skeleton != nullptr && record->bounds != nullptr;
}

// Tells by its sign on which side of the line a to b the point p lies. With a = (0,0) and b =
// (10,0), p = (5,5) gives 0 * 5 - 10 * 5 = -50 and p = (5,-5) gives 50. A point on the line gives
// 0, which the strict comparisons below count as outside.
float Cross(float ax, float ay, float bx, float by, float px, float py)
{
    return (by - ay) * (px - ax) - (bx - ax) * (py - ay);
}

// Tests the point against the attachment's world-space shape, computed from the slot's bone as
// last posed. The slot must have an attachment, which CSkeletonSprite_FindSlotsAt checks before
// calling. Types other than region, bounding box and mesh are never hit.
bool AttachmentContains(const skel::Slot& slot, float px, float py)
{
    const skel::Attachment& attachment = *slot.attachment;
    if (attachment.type == skel::AttachmentType::Region) {
        float q[8];
        static_cast<const skel::RegionAttachment&>(attachment).ComputeWorldVertices(slot.bone, q, 0, 2);
        // The point must lie on the negative side of all four edges. For corners (0,0), (10,0),
        // (10,10), (0,10) the point (5,5) gives -50 on each edge, so it is inside.
        return Cross(q[0], q[1], q[2], q[3], px, py) < 0 && Cross(q[4], q[5], q[6], q[7], px, py) < 0 &&
               Cross(q[2], q[3], q[4], q[5], px, py) < 0 && Cross(q[6], q[7], q[0], q[1], px, py) < 0;
    }
    if (attachment.type == skel::AttachmentType::BoundingBox) {
        const auto& box = static_cast<const skel::BoundingBoxAttachment&>(attachment);
        // worldVerticesLength counts floats, not vertices, so a box with four corners needs 8
        // entries.
        std::vector<float> v(static_cast<size_t>(box.worldVerticesLength));
        box.ComputeWorldVertices(slot, 0, box.worldVerticesLength, v.data(), 0, 2);
        const size_t n = v.size();
        for (size_t i = 0; i + 1 < n; i += 2) {
            // Wraps the last vertex back to the first to close the outline: with n = 8, i = 6
            // gives j = 0.
            const size_t j = (i + 2) % n;
            // The comparison is negated so that a NaN result also counts as outside.
            if (!(Cross(v[i], v[i + 1], v[j], v[j + 1], px, py) > 0))
                return false;
        }
        // An empty polygon passes the loop without testing an edge, so at least three vertices (6
        // floats) are demanded here.
        return n >= 6;
    }
    if (attachment.type == skel::AttachmentType::Mesh) {
        const auto& mesh = static_cast<const skel::MeshAttachment&>(attachment);
        std::vector<float> v(static_cast<size_t>(mesh.worldVerticesLength));
        mesh.ComputeWorldVertices(slot, 0, mesh.worldVerticesLength, v.data(), 0, 2);
        for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
            // Triangle entries are vertex numbers; doubling turns them into offsets into the x, y
            // pairs, so vertex 3 starts at float 6.
            const size_t a = mesh.triangles[t] * 2u, b = mesh.triangles[t + 1] * 2u, c = mesh.triangles[t + 2] * 2u;
            if (Cross(v[a], v[a + 1], v[b], v[b + 1], px, py) < 0 &&
                Cross(v[b], v[b + 1], v[c], v[c + 1], px, py) < 0 && Cross(v[c], v[c + 1], v[a], v[a + 1], px, py) < 0)
                return true;
        }
    }
    return false;
}
} // namespace

// Poses the record at the given placement and returns its bounds rounded to whole pixels. It works
// only on a record that was posed before and had at least one bounding box then; otherwise it
// returns false and leaves box untouched.
bool CSkeletonInstance_GetBoundingBox(CSkeletonInstance* record, float box[4], float x, float y, float xscale,
                                      float yscale, float angle, float frame)
{
    if (!HasBounds(record) || !record->boundsPosed || record->bounds->Count() == 0)
        return false;
    // Stays in scope until the return because the record's bounds are still read after the pose.
    const SkeletonInUse inUse(record);
    CSkeletonInstance_Pose(record, frame, x, y, xscale, yscale, angle, SkeletonOwnerInstance, nullptr);
    const skel::SkeletonBounds& bounds = *record->bounds;
    // Adding 0.5 and truncating rounds coordinates from zero upward to the nearest whole number:
    // 10.4 gives 10 and 10.5 gives 11.
    box[0] = std::trunc(bounds.minX + 0.5f);
    box[1] = std::trunc(bounds.minY + 0.5f);
    box[2] = std::trunc(bounds.maxX + 0.5f);
    box[3] = std::trunc(bounds.maxY + 0.5f);
    return true;
}

// Returns the unrounded bounds of the skeleton in its present pose, with no frame or placement
// applied. box is written only when the result is true.
bool CSkeletonInstance_GetMinMax(CSkeletonInstance* record, float box[4])
{
    if (!HasBounds(record))
        return false;
    // Bone transforms come first, since the bounds are computed from them.
    record->skeleton->UpdateWorldTransform();
    record->bounds->Update(*record->skeleton, true);
    if (record->bounds->Count() == 0)
        return false;
    box[0] = record->bounds->minX;
    box[1] = record->bounds->minY;
    box[2] = record->bounds->maxX;
    box[3] = record->bounds->maxY;
    return true;
}

// Looks up one bounding polygon in the present pose. The outputs are written only on success;
// count is in vertices, so 8 floats give 4. points receives a copy, whereas name points into the
// attachment's own string and must not outlive it.
bool CSkeletonInstance_GetBounds(CSkeletonInstance* record, int32_t index, const char** name, int32_t* count,
                                 std::vector<float>* points)
{
    if (!HasBounds(record))
        return false;
    record->skeleton->UpdateWorldTransform();
    record->bounds->Update(*record->skeleton, true);
    // Checked after the update, so the index is measured against the fresh polygons and not those
    // of an earlier pose.
    if (index < 0 || index >= record->bounds->Count())
        return false;
    const std::vector<float>& polygon = record->bounds->polygons[static_cast<size_t>(index)];
    *name = record->bounds->boundingBoxes[static_cast<size_t>(index)]->name.c_str();
    *count = static_cast<int32_t>(polygon.size() / 2);
    *points = polygon;
    return true;
}

// Refreshes the bounds before counting, using the bone transforms as they stand. A record without
// bounds counts as having none.
int32_t CSkeletonInstance_GetBoundsCount(CSkeletonInstance* record)
{
    if (!HasBounds(record))
        return 0;
    record->bounds->Update(*record->skeleton, true);
    return record->bounds->Count();
}

// ContainsPoint yields a negative value when no polygon holds the point, so zero is already a hit.
bool CSkeletonInstance_CollidePoint(CSkeletonInstance* record, const SkeletonPlacement& at, float px, float py)
{
    Pose(record, at);
    return HasBounds(record) && record->bounds->ContainsPoint(px, py) >= 0;
}

bool CSkeletonInstance_CollideLine(CSkeletonInstance* record, const SkeletonPlacement& at, float x1, float y1, float x2,
                                   float y2)
{
    Pose(record, at);
    return HasBounds(record) && record->bounds->IntersectsSegment(x1, y1, x2, y2) >= 0;
}

// Tests the diagonal as well as the four sides, because a polygon inside the rectangle crosses no
// side. One spanning 4 to 6 on both axes within a rectangle from 0 to 10 is found only by the
// diagonal, through (5,5).
bool CSkeletonInstance_CollideRectangle(CSkeletonInstance* record, const SkeletonPlacement& at, float x1, float y1,
                                        float x2, float y2)
{
    Pose(record, at);
    if (!HasBounds(record))
        return false;
    const skel::SkeletonBounds& b = *record->bounds;
    return b.IntersectsSegment(x1, y1, x2, y2) >= 0 || b.IntersectsSegment(x1, y1, x2, y1) >= 0 ||
           b.IntersectsSegment(x2, y1, x2, y2) >= 0 || b.IntersectsSegment(x2, y2, x1, y2) >= 0 ||
           b.IntersectsSegment(x1, y2, x1, y1) >= 0;
}

// Walks the whole pixels shared by the ellipse's box and the skeleton's bounds, and stops at the
// first that lies in both the ellipse and a bounding polygon. The cost therefore grows with the
// overlapping area.
bool CSkeletonInstance_CollideEllipse(CSkeletonInstance* record, const SkeletonPlacement& at, float left, float top,
                                      float right, float bottom)
{
    Pose(record, at);
    if (!HasBounds(record))
        return false;
    const skel::SkeletonBounds& b = *record->bounds;
    const skel::Skeleton& skeleton = *record->skeleton;
    const float cx = (left + right) / 2, cy = (top + bottom) / 2, rx = (right - left) / 2, ry = (bottom - top) / 2;
    const bool plain = at.xscale == 1 && at.yscale == 1 && std::fabs(at.angle) < 0.0001f;
    // The angle is negated to turn room offsets back into the skeleton's unrotated axes.
    const float a = -at.angle * 3.14159265f / 180.0f;
    const float sine = std::sin(a), cosine = std::cos(a);
    // Limits the walk to the overlap of both boxes. Boxes that lie well apart give an empty range:
    // bounds 0 to 10 against an ellipse 20 to 30 run from 20 to 10, so no pixel is tested.
    const auto x0 = static_cast<int32_t>(std::max(b.minX, left)), x1 = static_cast<int32_t>(std::min(b.maxX, right));
    const auto y0 = static_cast<int32_t>(std::max(b.minY, top)), y1 = static_cast<int32_t>(std::min(b.maxY, bottom));
    for (int32_t px = x0; px <= x1; ++px)
        for (int32_t py = y0; py <= y1; ++py) {
            // Scales offsets so the ellipse becomes a unit circle. For a box of 20 by 10 at the
            // origin, (17,8) gives 0.7 and 0.6, sum 0.85, inside; (18,9) gives 0.8 twice, sum
            // 1.28, outside. A zero radius would divide by zero, so its axis contributes 0.
            const float dx = rx != 0 ? (px - cx) / rx : 0, dy = ry != 0 ? (py - cy) / ry : 0;
            if (dx * dx + dy * dy > 1)
                continue;
            float localX, localY;
            if (plain) {
                // Measures the pixel from the left edge of the bounds. With at.x and skeleton.x at
                // 100 and minX at 90, the edge is 89.5 cut to 89, so px = 95 gives 6.
                localX = static_cast<float>(px - static_cast<int32_t>(at.x - (skeleton.x - b.minX) - 0.5f));
                localY = static_cast<float>(py - static_cast<int32_t>(at.y - (skeleton.y - b.minY) - 0.5f));
            } else {
                localX = std::floor(((py - at.y) * sine + (px - at.x) * cosine) / at.xscale + (skeleton.x - b.minX));
                localY = std::floor(((py - at.y) * cosine - (px - at.x) * sine) / at.yscale + (skeleton.y - b.minY));
            }
            if (localX < 0 || localX >= b.maxX - b.minX || localY < 0 || localY >= b.maxY - b.minY)
                continue;
            // The polygons are in room coordinates, so the pixel itself is passed here and not its
            // local position.
            if (b.ContainsPoint(static_cast<float>(px), static_cast<float>(py)) >= 0)
                return true;
        }
    return false;
}

// Poses both records, then tests each outline edge of other against the polygons of record, ending
// at the first crossing.
bool CSkeletonInstance_CollideSkeleton(CSkeletonInstance* record, const SkeletonPlacement& at, CSkeletonInstance* other,
                                       const SkeletonPlacement& otherAt)
{
    Pose(record, at);
    Pose(other, otherAt);
    if (!HasBounds(record) || !HasBounds(other))
        return false;
    for (const std::vector<float>& polygon : other->bounds->polygons) {
        const size_t n = polygon.size();
        for (size_t i = 0; i + 1 < n; i += 2) {
            const size_t j = (i + 2) % n;
            if (record->bounds->IntersectsSegment(polygon[i], polygon[i + 1], polygon[j], polygon[j + 1]) >= 0)
                return true;
        }
    }
    return false;
}

// Finds a pixel that is set in the sprite's collision mask and also lies in a bounding polygon.
// box is the sprite's extent in the room and, together with the skeleton's bounds, limits the
// pixels walked.
bool CSkeletonInstance_CollideSprite(CSkeletonInstance* record, const SkeletonPlacement& at, const CSprite* sprite,
                                     const float box[4], int32_t frame, float x, float y, float xscale, float yscale,
                                     float angle)
{
    Pose(record, at);
    if (sprite == nullptr || sprite->m_numFrames <= 0 || !HasBounds(record))
        return false;
    const skel::SkeletonBounds& b = *record->bounds;
    // The double modulo also brings negative frames into range: with 4 frames, -1 becomes 3 and 5
    // becomes 1.
    const uint8_t* mask = sprite->GetMask(((frame % sprite->m_numFrames) + sprite->m_numFrames) % sprite->m_numFrames);
    const float a = -angle * 0.017453292f;
    const float sine = std::sin(a), cosine = std::cos(a);
    const auto x0 = static_cast<int32_t>(std::max(b.minX, box[0])), x1 = static_cast<int32_t>(std::min(b.maxX, box[2]));
    const auto y0 = static_cast<int32_t>(std::max(b.minY, box[1])), y1 = static_cast<int32_t>(std::min(b.maxY, box[3]));
    for (int32_t px = x0; px <= x1; ++px)
        for (int32_t py = y0; py <= y1; ++py) {
            // Undoes position, rotation and scale to find the mask pixel. Unrotated, with x = 100,
            // xscale = 2 and an origin of 8, px = 110 gives 10 / 2 + 8 = 13.
            const auto mx = static_cast<int32_t>(((py - y) * sine + (px - x) * cosine) / xscale + sprite->m_xOrigin);
            const auto my = static_cast<int32_t>(((py - y) * cosine - (px - x) * sine) / yscale + sprite->m_yOrigin);
            // The range checks stand before MaskBitSet so that the mask is not read outside the
            // sprite.
            if (mx < 0 || mx >= sprite->m_width || my < 0 || my >= sprite->m_height ||
                !sprite->MaskBitSet(mx, my, mask))
                continue;
            if (b.ContainsPoint(static_cast<float>(px), static_cast<float>(py)) >= 0)
                return true;
        }
    return false;
}

// Lists the names of the slots under a point, topmost first. An instance with its own record is
// used directly, so a given animation or skin stays set on it and a null one keeps what it has;
// otherwise a temporary record is built from the sprite.
void CSkeletonSprite_FindSlotsAt(const CSkeletonSprite* sprite, CInstance* instance, const char* animation,
                                 const char* skin, const SkeletonPlacement& at, float px, float py, CDS_List* list)
{
    if (list == nullptr)
        return;
    // Cleared before anything can fail, so a list left empty means no slot was found.
    list->Clear();
    skel::SetYDown(true);
    auto* record = instance != nullptr ? static_cast<CSkeletonInstance*>(instance->GetSkeletonAnimation()) : nullptr;
    CSkeletonInstance temporary;
    if (record != nullptr) {
        if (animation != nullptr)
            CSkeletonInstance_SetAnimation(record, animation, true, nullptr);
        if (skin != nullptr)
            CSkeletonInstance_SetSkinByName(record, skin);
    } else {
        CSkeletonInstance_Init(&temporary, sprite);
        CSkeletonInstance_SetAnimation(&temporary, animation, true, nullptr);
        CSkeletonInstance_SetSkinByName(&temporary, skin);
        record = &temporary;
    }
    if (record->skeleton == nullptr)
        return;
    const SkeletonInUse inUse(record);
    CSkeletonInstance_Pose(record, at.frame, at.x, at.y, at.xscale, at.yscale, at.angle, instance, nullptr);
    const std::vector<skel::Slot*>& order = record->skeleton->drawOrder;
    // Slots drawn later cover earlier ones, so walking the draw order backwards puts the topmost
    // first.
    for (auto slot = order.rbegin(); slot != order.rend(); ++slot)
        if ((*slot)->attachment != nullptr && AttachmentContains(**slot, px, py)) {
            TempValue name;
            KKSetString(&name.v, (*slot)->data.name.c_str());
            list->Add(name.v);
        }
}
