/*
 * Script built-ins that move self, set its motion or path, and measure distances from its bounding
 * box. Some pass self straight on to the motion commands; the others resolve it with
 * Instance_OfSelf first and move nothing when it is not an instance. The box is recomputed only on
 * demand, so code here calls RefreshBox before reading the box fields. The distance functions
 * always write a number, even without an instance.
 */
#include "Files/Function/Function_Game_Family.h"

#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Motion/Motion_Move.h"
#include "Files/Object/Object_CollisionQuery.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/Random.h"

#include <algorithm>
#include <cmath>

namespace {
// This is the starting minimum of distance_to_object, so it is both the answer when nothing is
// found and the upper limit of the result.
constexpr double kFarAway = 1000000.0;
// The limit ends the search in a room where no free place turns up.
constexpr int kRandomPlaceAttempts = 100;

void RefreshBox(CInstance* instance)
{
    // The box fields are valid only while the dirty flag is clear, so this has to run before they
    // are read.
    if ((instance->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0)
        instance->Compute_BoundingBox(true);
}

// The gap between two closed ranges on one axis; 0 when they overlap.
float Gap(float selfLow, float selfHigh, float otherLow, float otherHigh)
{
    // The result is positive on either side: 0 to 10 against 14 to 20 gives 14 - 10 = 4, and so
    // does the swapped pair. Ranges that only touch give 0.
    if (otherLow > selfHigh)
        return otherLow - selfHigh;
    if (selfLow > otherHigh)
        return otherHigh - selfLow;
    return 0.0f;
}

// One axis of move_wrap: past the margin on one side, the coordinate comes in from the other.
float Wrapped(float coordinate, float size, float margin)
{
    // With size 640 and margin 16, -20 becomes -20 + 640 + 32 = 652, and 660 becomes 660 - 640 -
    // 32 = -12. A coordinate exactly on the margin stays. The shift is made once, not repeated
    // until the coordinate is in range.
    if (coordinate < -margin)
        coordinate = coordinate + size + 2 * margin;
    if (coordinate > size + margin)
        coordinate = coordinate - size - 2 * margin;
    return coordinate;
}

// A random whole coordinate of [low, high), snapped down to the grid when the snap is positive.
double RandomCoordinate(int32_t low, int32_t high, int32_t snap)
{
    double value = static_cast<double>(Random_Int(high - low)) + low;
    // With a snap of 16, 37 becomes 32. Floor also takes negative values downwards, so -5 becomes
    // -16 rather than 0. The test for a positive snap also avoids dividing by 0.
    if (snap > 0)
        value = std::floor(value / snap) * snap;
    return value;
}
} // namespace

void F_MotionSet(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // The arguments are read before self is checked, so they are converted even when self turns
    // out to be no instance.
    const float direction = KKGetFloat(args, 0);
    const float speed = KKGetFloat(args, 1);
    if (CInstance* instance = Instance_OfSelf(self)) {
        instance->SetDirection(direction);
        instance->SetSpeed(speed);
    }
}

void F_MotionAdd(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const float direction = KKGetFloat(args, 0);
    const float speed = KKGetFloat(args, 1);
    if (CInstance* instance = Instance_OfSelf(self))
        instance->AddMotion(direction, speed);
}

void F_MoveSnap(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Command_MoveSnap(self, KKGetFloat(args, 0), KKGetFloat(args, 1));
}

void F_MoveTowardsPoint(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Command_MoveTowardsPoint(self, KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetFloat(args, 2));
}

// The _solid and _all built-ins of contact, outside and bounce differ only in the flag All, which
// goes to the command as its last argument. Each pair shares one template, so both forms read
// their arguments in the same way.
template <bool All> void MoveContact(CInstance* self, RValue* args)
{
    Command_MoveContact(self, KKGetFloat(args, 0), KKGetFloat(args, 1), All);
}

template <bool All> void MoveOutside(CInstance* self, RValue* args)
{
    Command_MoveOutside(self, KKGetFloat(args, 0), KKGetFloat(args, 1), All);
}

template <bool All> void MoveBounce(CInstance* self, RValue* args)
{
    Command_Bounce(self, KKGetBool(args, 0), All);
}

void F_MoveContactSolid(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    MoveContact<false>(self, args);
}

void F_MoveContactAll(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    MoveContact<true>(self, args);
}

void F_MoveOutsideSolid(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    MoveOutside<false>(self, args);
}

void F_MoveOutsideAll(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    MoveOutside<true>(self, args);
}

void F_MoveBounceSolid(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    MoveBounce<false>(self, args);
}

void F_MoveBounceAll(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    MoveBounce<true>(self, args);
}

void F_MoveWrap(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const bool horizontal = KKGetBool(args, 0);
    const bool vertical = KKGetBool(args, 1);
    const float margin = KKGetFloat(args, 2);
    CInstance* instance = Instance_OfSelf(self);
    const CRoom* room = Run_CurrentRoom;
    if (instance == nullptr || room == nullptr)
        return;
    // The axes are wrapped one after the other. The second call reads the x that the first has
    // just stored, so an instance past a corner is wrapped on both axes.
    if (horizontal)
        instance->SetPosition(Wrapped(instance->m_x, static_cast<float>(room->m_width), margin), instance->m_y);
    if (vertical)
        instance->SetPosition(instance->m_x, Wrapped(instance->m_y, static_cast<float>(room->m_height), margin));
}

// Up to 100 random places in the room (keeping self's bounding box inside it when self has a
// sprite or mask); self moves to the first free one, or stays.
void F_MoveRandom(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const int32_t hsnap = KKGetInt32(args, 0);
    const int32_t vsnap = KKGetInt32(args, 1);
    CInstance* instance = Instance_OfSelf(self);
    const CRoom* room = Run_CurrentRoom;
    if (instance == nullptr || room == nullptr)
        return;
    int32_t left = 0;
    int32_t right = room->m_width;
    int32_t top = 0;
    int32_t bottom = room->m_height;
    // The limits apply to the position, not the box, so they are shifted by the distance from the
    // position to each box edge. In a room 640 wide, with x = 100 and a box from 90 to 120, left
    // is 10 and right is 640 + 100 - 120 = 620. Without a sprite or mask the whole room is used.
    if (Sprite_Exists(instance->m_spriteIndex) || Sprite_Exists(instance->m_maskIndex)) {
        RefreshBox(instance);
        const auto round = [](float value) { return static_cast<int32_t>(std::nearbyint(value)); };
        left = round(instance->m_x - instance->m_bboxLeft);
        right = round(room->m_width + instance->m_x - instance->m_bboxRight);
        top = round(instance->m_y - instance->m_bboxTop);
        bottom = round(room->m_height + instance->m_y - instance->m_bboxBottom);
    }
    // Both coordinates are drawn again for each attempt. When all attempts fail, the position is
    // left as it was.
    for (int attempt = 0; attempt < kRandomPlaceAttempts; ++attempt) {
        const auto x = static_cast<float>(RandomCoordinate(left, right, hsnap));
        const auto y = static_cast<float>(RandomCoordinate(top, bottom, vsnap));
        if (Command_PlaceFree(instance, x, y)) {
            instance->SetPosition(x, y);
            return;
        }
    }
}

// The distance from self's bounding box to the point: 0 inside or on the box.
void F_DistanceToPoint(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const double x = KKGetReal(args, 0);
    const double y = KKGetReal(args, 1);
    CInstance* instance = Instance_OfSelf(self);
    // Without an instance the answer is 0, the same as for a point inside the box.
    if (instance == nullptr) {
        RValue_SetNumber(result, 0.0);
        return;
    }
    RefreshBox(instance);
    double dx = 0.0;
    // The offset is measured from the nearer edge, and its sign vanishes in the square. For a box
    // from 10 to 20 on both axes and the point (23, 6), dx is 3 and dy is -4, which gives 5.
    if (x < instance->m_bboxLeft)
        dx = x - instance->m_bboxLeft;
    else if (x > instance->m_bboxRight)
        dx = x - instance->m_bboxRight;
    double dy = 0.0;
    if (y < instance->m_bboxTop)
        dy = y - instance->m_bboxTop;
    else if (y > instance->m_bboxBottom)
        dy = y - instance->m_bboxBottom;
    RValue_SetNumber(result, std::sqrt(dx * dx + dy * dy));
}

// The smallest gap between self's bounding box and those of the target's instances, each axis's
// gap cut to a whole number; 1000000 when there is no other instance.
void F_DistanceToObject(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    const int32_t target = KKGetInt32(args, 0);
    double nearest = kFarAway;
    CInstance* instance = Instance_OfSelf(self);
    if (instance != nullptr) {
        WithIterator it;
        WithIterator_Init(&it, target, self, other, false);
        // Advancing sits in the loop header, so the continue below still moves on to the next
        // object.
        for (KKObjectBase* object = WithIterator_Next(&it); object != nullptr;
             WithIterator_Advance(&it), object = WithIterator_Next(&it)) {
            auto* candidate = static_cast<CInstance*>(object);
            // The kind is tested first because the instance flags may be read only from a real
            // instance. Self is left out, since its gap to itself would make every answer 0.
            if (object->m_objectKind != OBJECT_KIND_INSTANCE || Game_IsExcluded(candidate) || candidate == instance)
                continue;
            RefreshBox(instance);
            RefreshBox(candidate);
            // Each axis is cut before the root is taken: gaps of 3.9 and 4.2 count as 3 and 4 and
            // give 5. The final distance itself is not cut and may have a fraction.
            const float dx = std::trunc(
                Gap(instance->m_bboxLeft, instance->m_bboxRight, candidate->m_bboxLeft, candidate->m_bboxRight));
            const float dy = std::trunc(
                Gap(instance->m_bboxTop, instance->m_bboxBottom, candidate->m_bboxTop, candidate->m_bboxBottom));
            nearest = std::min(nearest, static_cast<double>(std::sqrt(dx * dx + dy * dy)));
        }
    }
    RValue_SetNumber(result, nearest);
}

void F_PathStart(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const int32_t path = KKGetInt32(args, 0);
    const float speed = KKGetFloat(args, 1);
    const int32_t endAction = KKGetInt32(args, 2);
    const bool absolute = KKGetBool(args, 3);
    // The script passes absolute, while SetPath takes the opposite flag, hence the negation.
    if (CInstance* instance = Instance_OfSelf(self))
        instance->SetPath(path, speed, 1.0f, 0.0f, !absolute, endAction);
}

void F_PathEnd(RValue*, CInstance* self, CInstance*, int32_t, RValue*)
{
    // Ending a path is a SetPath call with -1 in place of a path index and a speed of 0.
    if (CInstance* instance = Instance_OfSelf(self))
        instance->SetPath(-1, 0.0f, 1.0f, 0.0f, true, 0);
}
