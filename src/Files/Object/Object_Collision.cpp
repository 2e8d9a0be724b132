/*
 * Computes the bounding box of an instance and tests instances against points, shapes and each
 * other. The tests go from cheap to costly: refresh a stale box, compare boxes, then leave a
 * skeleton to its hook, or try the rotated rectangle and last the sprite's mask. The box is cached
 * on the instance, and INSTANCE_BBOX_DIRTY tells that it has to be computed again. The
 * compatibility option switches to whole-pixel boxes whose right and bottom edges are inclusive,
 * so comparisons with those edges add 1; otherwise the edges are exclusive.
 */
#include "Files/Object/Object_Collision.h"

#include "Files/Object/Object_RotatedBox.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_SkeletonHooks.h"
#include "Files/GameFile/GameFile_Options.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Asset/Sprite_Table.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kShapeTolerance = -0.00001f;

bool IntegerBoxes()
{
    return g_Options.collisionCompatibility;
}

float Round(float value)
{
    return std::round(value);
}

// A coordinate rounded for the whole-pixel tests; clamped so that it always fits.
int32_t RoundToInt(float value)
{
    const float rounded = std::round(value);
    // The negated test also catches NaN, which fails every comparison and has no defined
    // conversion. Both bounds are floats just inside the int32_t range, so the cast cannot
    // overflow.
    if (!(rounded > -2147483520.0f))
        return INT32_MIN + 128;
    return rounded < 2147483520.0f ? static_cast<int32_t>(rounded) : INT32_MAX - 128;
}

struct Box {
    float left, top, right, bottom;
};

// The common start of the shape tests: a box that is up to date. The instance's mask sprite, or
// null when the instance cannot collide at all.
const CSprite* Prepare(CInstance* instance)
{
    // Refreshed before anything can return null, because the callers compare with the box before
    // they look at the sprite.
    if ((instance->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0)
        instance->Compute_BoundingBox(true);
    if ((instance->m_instanceFlags & (INSTANCE_DESTROYED | INSTANCE_DESTROY_DEFERRED)) != 0)
        return nullptr;
    const CSprite* sprite = Sprite_Data(instance->MaskSprite());
    return sprite != nullptr && sprite->m_numFrames > 0 ? sprite : nullptr;
}

// The shape's sorted rectangle meets the instance's box with tolerance t.
bool MeetsBox(const CInstance* instance, float x1, float y1, float x2, float y2, float t)
{
    // The corners may come in any order. A shape that just touches the box's left or top edge
    // meets it; one that starts at right + t or bottom + t does not.
    const float left = std::min(x1, x2);
    const float right = std::max(x1, x2);
    const float top = std::min(y1, y2);
    const float bottom = std::max(y1, y2);
    return left < instance->m_bboxRight + t && instance->m_bboxLeft <= right && top < instance->m_bboxBottom + t &&
           instance->m_bboxTop <= bottom;
}

// The overlap of two boxes covers a pixel centre in both directions.
bool CoversPixelCentre(Box a, Box b)
{
    // Pixel centres lie at n + 0.5. An overlap from 10.4 to 10.6 gives 10 and 11 and covers the
    // centre 10.5; one from 10.6 to 11.4 gives 11 twice and covers none.
    return std::floor(std::max(a.left, b.left) + 0.5f) != std::floor(std::min(a.right, b.right) + 0.5f) &&
           std::floor(std::max(a.top, b.top) + 0.5f) != std::floor(std::min(a.bottom, b.bottom) + 0.5f);
}

Box BoxOf(const CInstance* instance)
{
    return Box{instance->m_bboxLeft, instance->m_bboxTop, instance->m_bboxRight, instance->m_bboxBottom};
}

// The instance's frame as the sprite's mask tests take it.
SpritePlacement PlacementOf(CInstance* instance)
{
    return SpritePlacement{static_cast<int32_t>(instance->GetImageIndex()),
                           instance->m_bboxLeft,
                           instance->m_bboxTop,
                           instance->m_bboxRight,
                           instance->m_bboxBottom,
                           instance->m_x,
                           instance->m_y,
                           instance->m_imageXScale,
                           instance->m_imageYScale,
                           instance->m_imageAngle};
}
bool IsSkeleton(const CSprite* sprite)
{
    return sprite != nullptr && sprite->m_type == SPRITE_TYPE_SKELETON;
}
} // namespace

void CInstance::Compute_BoundingBox(bool updateTree)
{
    // Kept because the collision tree is told the old box along with the instance.
    const float oldBox[4] = {m_bboxLeft, m_bboxTop, m_bboxRight, m_bboxBottom};
    const CSprite* sprite = Sprite_Data(MaskSprite());
    if (sprite == nullptr) {
        m_bboxLeft = m_bboxRight = m_x;
        m_bboxTop = m_bboxBottom = m_y;
        m_instanceFlags &= ~(INSTANCE_PRECISE | INSTANCE_BBOX_DIRTY);
        return;
    }
    float skeletonBox[4];
    if (IsSkeleton(sprite)) {
        // A skeleton's box is the box of its posed bounding boxes; without any, the instance's spot.
        const bool found = g_InstanceSkeletonHooks.boundingBox != nullptr &&
                           g_InstanceSkeletonHooks.boundingBox(this, skeletonBox);
        m_bboxLeft = found ? skeletonBox[0] : m_x;
        m_bboxTop = found ? skeletonBox[1] : m_y;
        m_bboxRight = found ? skeletonBox[2] : m_x;
        m_bboxBottom = found ? skeletonBox[3] : m_y;
        m_instanceFlags = (m_instanceFlags | INSTANCE_PRECISE) & ~INSTANCE_BBOX_DIRTY;
        if (updateTree)
            Collision_UpdateInstance(this, oldBox);
        return;
    }
    const bool integer = IntegerBoxes();
    const float ox = static_cast<float>(sprite->m_xOrigin);
    const float oy = static_cast<float>(sprite->m_yOrigin);
    const bool ownBounds = sprite->HasOwnBounds();
    float scaled[4] = {};
    if (ownBounds)
        sprite->ComputeScaledBBox(scaled, m_imageXScale, m_imageYScale);
    if (m_imageAngle == 0.0f && ownBounds) {
        m_bboxLeft = scaled[0] + m_x;
        m_bboxTop = scaled[1] + m_y;
        m_bboxRight = scaled[2] + m_x;
        m_bboxBottom = scaled[3] + m_y;
    } else if (m_imageAngle == 0.0f) {
        // The sprite's right and bottom are its last pixels, hence the + 1. Bounds 0 to 15 with
        // origin 8, scale 2 and x 100 give left 84 and right 116.
        float left = (sprite->m_bboxLeft - ox) * m_imageXScale + m_x;
        float right = m_imageXScale * (sprite->m_bboxRight - sprite->m_bboxLeft + 1.0f) + left;
        float top = (sprite->m_bboxTop - oy) * m_imageYScale + m_y;
        float bottom = m_imageYScale * (sprite->m_bboxBottom - sprite->m_bboxTop + 1.0f) + top;
        if (integer) {
            left = Round(left);
            right = Round(right);
            top = Round(top);
            bottom = Round(bottom);
        }
        // A negative scale turns the edges round: at scale -1 the same sprite gives left 108 and
        // right 92, swapped to 92 and 108.
        if (right < left)
            std::swap(left, right);
        if (bottom < top)
            std::swap(top, bottom);
        // Makes the far edges inclusive, so 116 becomes 115. It has to follow the swap, or a
        // mirrored sprite would lose the pixel at its near edge.
        if (integer) {
            right -= 1.0f;
            bottom -= 1.0f;
        }
        m_bboxLeft = left;
        m_bboxTop = top;
        m_bboxRight = right;
        m_bboxBottom = bottom;
    } else {
        // Corner offsets from the origin before rotation. With a negative scale x0 may exceed x1,
        // which the min and max below absorb.
        float x0 = std::min(sprite->m_bboxLeft - ox, sprite->m_bboxRight - ox) * m_imageXScale;
        float x1 = (std::max(sprite->m_bboxLeft - ox, sprite->m_bboxRight - ox) + 1.0f) * m_imageXScale;
        float y0 = std::min(sprite->m_bboxTop - oy, sprite->m_bboxBottom - oy) * m_imageYScale;
        float y1 = (std::max(sprite->m_bboxTop - oy, sprite->m_bboxBottom - oy) + 1.0f) * m_imageYScale;
        if (ownBounds) {
            // The sprite's own box, its far corner back to exclusive in the whole-pixel geometry.
            const float far = integer ? 1.0f : 0.0f;
            x0 = scaled[0];
            y0 = scaled[1];
            x1 = scaled[2] + far;
            y1 = scaled[3] + far;
        }
        const float radians = m_imageAngle * kPi / 180.0f;
        const float c = std::cos(radians);
        const float s = std::sin(radians);
        // With y pointing down, an offset (x, y) turns into (c*x + s*y, c*y - s*x). Each term is
        // extreme at one of its two ends, so the box follows without visiting four corners. At 90
        // degrees, offsets 0 to 16 across and 0 to 8 down become 0 to 8 across and -16 to 0 down.
        float left = m_x + std::min(c * x0, c * x1) + std::min(s * y0, s * y1);
        float right = m_x + std::max(c * x0, c * x1) + std::max(s * y0, s * y1);
        float top = m_y + std::min(c * y0, c * y1) - std::max(s * x0, s * x1);
        float bottom = m_y + std::max(c * y0, c * y1) - std::min(s * x0, s * x1);
        if (integer) {
            left = Round(left);
            top = Round(top);
            right = Round(right) - 1.0f;
            bottom = Round(bottom) - 1.0f;
        }
        m_bboxLeft = left;
        m_bboxTop = top;
        m_bboxRight = right;
        m_bboxBottom = bottom;
    }
    // The rectangle, line and ellipse tests read this flag from the instance, so it is renewed
    // with the box.
    m_instanceFlags = sprite->m_precise ? m_instanceFlags | INSTANCE_PRECISE : m_instanceFlags & ~INSTANCE_PRECISE;
    m_instanceFlags &= ~INSTANCE_BBOX_DIRTY;
    if (updateTree)
        Collision_UpdateInstance(this, oldBox);
}

bool Collision_Point(CInstance* instance, float x, float y, bool precise)
{
    const CSprite* sprite = Prepare(instance);
    // With inclusive edges the 1 restores the full last pixel: a right edge of 115 admits x below
    // 116. Otherwise the tolerance pulls the far edges slightly inward.
    const float t = IntegerBoxes() ? 1.0f : kShapeTolerance;
    if (!(instance->m_bboxLeft <= x && x < instance->m_bboxRight + t && instance->m_bboxTop <= y &&
          y < instance->m_bboxBottom + t))
        return false;
    if (sprite == nullptr)
        return false;
    if (IsSkeleton(sprite))
        return g_InstanceSkeletonHooks.point != nullptr && g_InstanceSkeletonHooks.point(instance, x, y);
    // The upright box of a turned sprite is larger than the sprite, so this step can only reject a
    // hit.
    if (sprite->m_rotatedRect && !Collision_RotatedPoint(instance, x, y))
        return false;
    // The mask is asked only when both the caller and the sprite call for it; otherwise the hit so
    // far is enough.
    if (precise && sprite->m_precise)
        return sprite->CollisionPoint(PlacementOf(instance), RoundToInt(x), RoundToInt(y));
    return true;
}

bool Collision_Rectangle(CInstance* instance, float x1, float y1, float x2, float y2, bool precise)
{
    const CSprite* sprite = Prepare(instance);
    const bool integer = IntegerBoxes();
    if (!MeetsBox(instance, x1, y1, x2, y2, integer ? 1.0f : 0.0f) || sprite == nullptr)
        return false;
    if (IsSkeleton(sprite))
        return g_InstanceSkeletonHooks.rectangle != nullptr &&
               g_InstanceSkeletonHooks.rectangle(instance, x1, y1, x2, y2);
    if (sprite->m_rotatedRect && !Collision_RotatedRectangle(instance, x1, y1, x2, y2))
        return false;
    if (precise && (instance->m_instanceFlags & INSTANCE_PRECISE) != 0) {
        if (integer)
            return sprite->CollisionRectangle(PlacementOf(instance), Round(x1), Round(y1), Round(x2), Round(y2));
        return sprite->CollisionRectangle(PlacementOf(instance), x1, y1, x2, y2);
    }
    if (integer)
        return true;
    // Boxes with fractional edges can overlap by a sliver; without a mask test that counts only if
    // it covers a pixel centre.
    const Box shape{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    return CoversPixelCentre(shape, BoxOf(instance));
}

bool Collision_Line(CInstance* instance, float x1, float y1, float x2, float y2, bool precise)
{
    const CSprite* sprite = Prepare(instance);
    const float t = IntegerBoxes() ? 1.0f : kShapeTolerance;
    if (!MeetsBox(instance, x1, y1, x2, y2, t) || sprite == nullptr)
        return false;
    // Clip the line to the box's horizontal extent by moving its ends along it.
    const float left = instance->m_bboxLeft;
    const float right = instance->m_bboxRight + t;
    float ax = x1, ay = y1, bx = x2, by = y2;
    // A vertical line has no slope, and the box test has already placed it within the horizontal
    // extent.
    if (ax != bx) {
        const float slope = (by - ay) / (bx - ax);
        // Moves an end to the nearer side and shifts y to match. For a line from (0, 0) to (100,
        // 50) and a box spanning x 20 to 40, the ends become (20, 10) and (40, 20).
        const auto clip = [&](float& x, float& y) {
            const float bound = x < left ? left : x > right ? right : x;
            y += (bound - x) * slope;
            x = bound;
        };
        clip(ax, ay);
        clip(bx, by);
    }
    // Only the height left after clipping counts, so the line above misses a box from y 30 to 40
    // although their bounds overlap. The later tests get the unclipped ends.
    if (!(std::max(ay, by) >= instance->m_bboxTop && std::min(ay, by) < instance->m_bboxBottom + t))
        return false;
    if (IsSkeleton(sprite))
        return g_InstanceSkeletonHooks.line != nullptr && g_InstanceSkeletonHooks.line(instance, x1, y1, x2, y2);
    if (sprite->m_rotatedRect && !Collision_RotatedLine(instance, x1, y1, x2, y2))
        return false;
    if (precise && (instance->m_instanceFlags & INSTANCE_PRECISE) != 0)
        return sprite->CollisionLine(PlacementOf(instance), RoundToInt(x1), RoundToInt(y1), RoundToInt(x2),
                                     RoundToInt(y2));
    return true;
}

bool Collision_Ellipse(CInstance* instance, float x1, float y1, float x2, float y2, bool precise)
{
    // An ellipse that rounds to no width or height is tested as a rectangle, which also keeps the
    // radii used as divisors below from being 0.
    if (Round(x1) == Round(x2) || Round(y1) == Round(y2))
        return Collision_Rectangle(instance, x1, y1, x2, y2, precise);
    const CSprite* sprite = Prepare(instance);
    const float t = IntegerBoxes() ? 1.0f : kShapeTolerance;
    if (!MeetsBox(instance, x1, y1, x2, y2, t) || sprite == nullptr)
        return false;
    const float cx = (x1 + x2) / 2.0f;
    const float cy = (y1 + y2) / 2.0f;
    const bool withinX = instance->m_bboxLeft <= cx && cx <= instance->m_bboxRight;
    const bool withinY = instance->m_bboxTop <= cy && cy <= instance->m_bboxBottom;
    // If the centre lies within the box's span in one direction, overlapping bounds already mean
    // contact. Otherwise a corner of the box comes closest, so one must lie inside the ellipse.
    if (!withinX && !withinY) {
        const float rx = std::fabs(Round(x2) - Round(x1)) / 2.0f;
        const float ry = std::fabs(Round(y2) - Round(y1)) / 2.0f;
        const float xs[2] = {instance->m_bboxLeft, instance->m_bboxRight};
        const float ys[2] = {instance->m_bboxTop, instance->m_bboxBottom};
        bool corner = false;
        for (float px : xs)
            for (float py : ys) {
                // Divided by the radii, the ellipse becomes a unit circle. With centre (10, 5) and
                // radii 10 and 5, corner (16, 8) gives 0.72 and is inside, while (18, 9) gives
                // 1.28 and is outside.
                const float dx = (px - cx) / rx;
                const float dy = (py - cy) / ry;
                corner = corner || dx * dx + dy * dy <= 1.0f;
            }
        if (!corner)
            return false;
    }
    if (IsSkeleton(sprite))
        return g_InstanceSkeletonHooks.ellipse != nullptr && g_InstanceSkeletonHooks.ellipse(instance, x1, y1, x2, y2);
    if (sprite->m_rotatedRect && !Collision_RotatedEllipse(instance, x1, y1, x2, y2))
        return false;
    if (precise && (instance->m_instanceFlags & INSTANCE_PRECISE) != 0)
        return sprite->CollisionEllipse(PlacementOf(instance), x1, y1, x2, y2);
    return true;
}

bool Collision_Instances(CInstance* a, CInstance* b, bool refreshBoxes)
{
    constexpr uint32_t kGone = INSTANCE_DESTROYED | INSTANCE_DESTROY_DEFERRED;
    if (a == b || (a->m_instanceFlags & kGone) != 0 || (b->m_instanceFlags & kGone) != 0)
        return false;
    // Without refreshBoxes the stored boxes are used as they are, so the caller must have brought
    // them up to date.
    if (refreshBoxes) {
        if ((b->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0)
            b->Compute_BoundingBox(true);
        if ((a->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0)
            a->Compute_BoundingBox(true);
    }
    const bool integer = IntegerBoxes();
    const float t = integer ? 1.0f : 0.0f;
    // Boxes that merely adjoin do not meet: inclusive 0 to 15 against 16 to 31 fails because 16 <
    // 15 + 1 is false, and exclusive 0 to 16 against 16 to 32 fails likewise.
    if (!(b->m_bboxLeft < a->m_bboxRight + t && a->m_bboxLeft < b->m_bboxRight + t &&
          b->m_bboxTop < a->m_bboxBottom + t && a->m_bboxTop < b->m_bboxBottom + t))
        return false;
    const CSprite* spriteA = Sprite_Data(a->MaskSprite());
    const CSprite* spriteB = Sprite_Data(b->MaskSprite());
    if (spriteA == nullptr || spriteB == nullptr || spriteA->m_numFrames <= 0 || spriteB->m_numFrames <= 0)
        return false;
    if (IsSkeleton(spriteA) || IsSkeleton(spriteB))
        return g_InstanceSkeletonHooks.instances != nullptr && g_InstanceSkeletonHooks.instances(a, b);
    if ((spriteA->m_rotatedRect || spriteB->m_rotatedRect) && !Collision_RotatedInstances(a, b))
        return false;
    // One precise sprite is enough for a mask test of the pair, and its result is final.
    if (spriteA->m_precise || spriteB->m_precise) {
        const SpritePlacement atA = PlacementOf(a);
        const SpritePlacement atB = PlacementOf(b);
        return integer ? spriteA->CollisionSpriteCompat(atA, spriteB, atB)
                       : spriteA->CollisionSprite(atA, spriteB, atB);
    }
    // Inclusive whole-pixel boxes that overlap share a pixel; fractional ones still have to cover
    // a centre.
    return integer || CoversPixelCentre(BoxOf(a), BoxOf(b));
}
