/*
 * Script built-ins that ask whether a place or point is free, occupied or on a grid, find the
 * instances there, and destroy or change what lies at a point. The place functions pass self to
 * the command, while the position functions work from a point alone. List forms go through
 * Game_ListFoundAtPoint, which hands them the point and collects their hits. F_PositionMeeting
 * runs its own tree search, with PositionHit as the callback and a PositionMeeting carrying the
 * question in and the answer out.
 */
#include "Files/Function/Function_Game_Family.h"
#include "Files/Function/Function_Game_FoundList.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_CollisionQuery.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Commands.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"
#include "Files/GameFile/GameFile_Options.h"
#include "Files/Room/Room_Current.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <cmath>

namespace {
// -1 names self and -2 other by id when there is one.
int32_t ResolveTarget(int32_t target, CInstance* self, CInstance* other)
{
    // The functions that use the result are not given other, so both names are turned into ids
    // beforehand. When the role holds no instance, the target goes back unchanged.
    if (target == TARGET_SELF && Instance_OfSelf(self) != nullptr)
        return self->m_id;
    if (target == TARGET_OTHER && Instance_OfSelf(other) != nullptr)
        return other->m_id;
    return target;
}

// The coordinate lies within 0.001 of a multiple of the snap (nearest multiple, ties to even); a
// snap of 0 or less accepts any coordinate.
bool Snapped(double coordinate, double snap)
{
    // Leaving here also keeps the division below away from a snap of 0.
    if (snap <= 0.0)
        return true;
    // With a snap of 32, 95.9995 gives n = 3 and lies 0.0005 from 96, so it counts as snapped;
    // 95.9 is 0.1 away and does not.
    const double n = std::nearbyint(coordinate / snap);
    return std::fabs(coordinate - n * snap) < 0.001;
}

// The state of one search, passed through the callback's untyped context. PositionHit reads the
// point and the target and sets found.
struct PositionMeeting {
    float x, y;
    int32_t target;
    bool found;
};

// Returning true lets the search go on, and false ends it at the first hit. The exact point test
// comes last, after the filters have dropped instances that cannot match.
bool PositionHit(CInstance* instance, void* context)
{
    auto& q = *static_cast<PositionMeeting*>(context);
    if (Game_IsExcluded(instance))
        return true;
    // A target from 0 up to TARGET_INSTANCE_BASE is an object index and matches that object or a
    // descendant of it. A negative target passes this filter and the next, so it accepts instances
    // of every object.
    if (q.target >= 0 && q.target < TARGET_INSTANCE_BASE && instance->m_objectIndex != q.target &&
        (instance->m_pObject == nullptr || !instance->m_pObject->IsDescendantOf(q.target)))
        return true;
    // From the base upwards the target is the id of a single instance.
    if (q.target >= TARGET_INSTANCE_BASE && instance->m_id != q.target)
        return true;
    if (!Collision_Point(instance, q.x, q.y, true))
        return true;
    q.found = true;
    return false;
}
} // namespace

void F_PlaceFree(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, Command_PlaceFree(self, KKGetFloat(args, 0), KKGetFloat(args, 1)) ? 1.0 : 0.0);
}

// With exactly three arguments only that object counts; otherwise every instance.
void F_PlaceEmpty(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    const int32_t target = argc == 3 ? KKGetInt32(args, 2) : TARGET_ALL;
    RValue_SetNumber(result, Command_PlaceEmpty(self, KKGetFloat(args, 0), KKGetFloat(args, 1), target) ? 1.0 : 0.0);
}

void F_PlaceMeeting(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    // The 0 is written first so that the early return for noone leaves a valid answer.
    RValue_SetNumber(result, 0.0);
    const int32_t target = ResolveTarget(KKGetInt32(args, 2), self, other);
    if (target == TARGET_NOONE)
        return;
    RValue_SetNumber(result, Command_PlaceMeeting(self, KKGetFloat(args, 0), KKGetFloat(args, 1), target) ? 1.0 : 0.0);
}

void F_PlaceSnapped(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const double hsnap = KKGetReal(args, 0);
    const double vsnap = KKGetReal(args, 1);
    const CInstance* instance = Instance_OfSelf(self);
    const bool snapped = instance != nullptr && Snapped(instance->m_x, hsnap) && Snapped(instance->m_y, vsnap);
    RValue_SetNumber(result, snapped ? 1.0 : 0.0);
}

void F_InstancePosition(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The null stands where the list form passes its hit list; here only the returned instance is
    // wanted.
    Game_SetInstanceOrNoone(
        result, Command_InstancePosition(KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetInt32(args, 2), nullptr));
}

// Registered with 4 arguments but reads five: a call without the fifth gets the error rather than
// a read past the arguments.
void F_InstancePositionList(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 5) {
        KKError("instance_position_list: illegal argument count");
        return;
    }
    // The list is argument 3, so the helper reads the ordering flag from argument 4. That is why
    // five arguments are needed.
    Game_ListFoundAtPoint(result, args, 3, [args](float x, float y, CollisionHitList* hits) {
        Command_InstancePosition(x, y, KKGetInt32(args, 2), hits);
    });
}

void F_InstancePlace(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Game_SetInstanceOrNoone(
        result, Command_InstancePlace(self, KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetInt32(args, 2), nullptr));
}

void F_InstancePlaceList(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // The helper's query receives only the point, so self and args are captured.
    Game_ListFoundAtPoint(result, args, 3, [self, args](float x, float y, CollisionHitList* hits) {
        Command_InstancePlace(self, x, y, KKGetInt32(args, 2), hits);
    });
}

void F_PositionEmpty(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The command tells whether something is there, so its answer is turned round.
    RValue_SetNumber(result,
                     Command_InstanceAtPosition(KKGetFloat(args, 0), KKGetFloat(args, 1), TARGET_ALL) ? 0.0 : 1.0);
}

void F_PositionMeeting(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    // The result is made a false boolean up front, so a missing room, or a selection that is
    // neither tree nor brute, answers false.
    result->kind = KIND_BOOL;
    result->flags = 0;
    result->val = 0.0;
    const float x = KKGetFloat(args, 0);
    const float y = KKGetFloat(args, 1);
    const int32_t target = ResolveTarget(KKGetInt32(args, 2), self, other);
    if (Run_CurrentRoom == nullptr)
        return;
    const int32_t select = Collision_SelectTree(target, nullptr);
    if (select == COLLISION_SELECT_TREE) {
        // This has to come before the search, which relies on an up-to-date tree.
        Collision_UpdatePending();
        // With whole-pixel boxes the tree is searched at the truncated point.
        const float sx = g_Options.collisionCompatibility ? std::trunc(x) : x;
        const float sy = g_Options.collisionCompatibility ? std::trunc(y) : y;
        // The query keeps the point as given while the search rectangle may be truncated. With the
        // option on, x = 10.7 searches the tree at 10, but Collision_Point still tests 10.7.
        PositionMeeting q{x, y, target, false};
        const float rect[4] = {sx, sy, sx, sy};
        Collision_Search(rect, PositionHit, &q);
        result->val = q.found ? 1.0 : 0.0;
    } else if (select == COLLISION_SELECT_BRUTE) {
        result->val = Command_InstanceAtPosition(x, y, target) ? 1.0 : 0.0;
    }
}

void F_PositionDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Command_PositionDestroy(KKGetFloat(args, 0), KKGetFloat(args, 1));
}

void F_PositionChange(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Command_PositionChange(KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetInt32(args, 2), KKGetBool(args, 3));
}
