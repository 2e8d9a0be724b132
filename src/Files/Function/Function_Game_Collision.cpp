#include "Files/Function/Function_Game.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_CollisionQuery.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_List_Table.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kNoone = -4.0;

bool IsInstance(const CInstance* instance)
{
    return instance != nullptr && instance->m_objectKind == OBJECT_KIND_INSTANCE;
}

// Calls pass the compiled argument count; a shorter list is refused before any argument is read.
bool ArgumentsGiven(int32_t argc, int32_t needed)
{
    if (argc >= needed)
        return true;
    KKError("%s: illegal argument count", g_pCurrentFunction != nullptr ? g_pCurrentFunction->name : "function");
    return false;
}

// An instance reference (the id, sign-extended, tagged), or noone.
void SetInstance(RValue* result, const CInstance* instance)
{
    if (instance == nullptr) {
        RValue_SetNumber(result, kNoone);
        return;
    }
    result->kind = KIND_REF;
    result->flags = 0;
    result->v64 =
        static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(instance->m_id)) | 0x7FF8000000000000ull);
}

// The result of a _list form: the number found, and the hits appended to the user's ds_list as
// instance references, in the order found or, when ordered, by increasing squared distance (f32)
// of each instance's position from the reference point.
void CopyCollisionList(RValue* result, const CollisionHitList& hits, CDS_List* list, bool ordered, float rx, float ry)
{
    std::vector<std::pair<float, CInstance*>> found;
    found.reserve(hits.size());
    for (CInstance* instance : hits) {
        const float dx = instance->m_x - rx;
        const float dy = instance->m_y - ry;
        found.emplace_back(dx * dx + dy * dy, instance);
    }
    if (ordered)
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : found) {
        RValue reference{};
        SetInstance(&reference, entry.second);
        list->Add(reference);
    }
    RValue_SetNumber(result, static_cast<double>(hits.size()));
}

// -1 names self and -2 other by id when there is one.
int32_t ResolveTarget(int32_t target, CInstance* self, CInstance* other)
{
    if (target == -1 && IsInstance(self))
        return self->m_id;
    if (target == -2 && IsInstance(other))
        return other->m_id;
    return target;
}

void F_CollisionPoint(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (!ArgumentsGiven(argc, 5))
        return;
    SetInstance(result, Command_CollisionPoint(self, KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetInt32(args, 2),
                                               KKGetBool(args, 3), KKGetBool(args, 4), nullptr));
}

void F_CollisionRectangle(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (!ArgumentsGiven(argc, 7))
        return;
    SetInstance(result, Command_CollisionRectangle(self, KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetFloat(args, 2),
                                                   KKGetFloat(args, 3), KKGetInt32(args, 4), KKGetBool(args, 5),
                                                   KKGetBool(args, 6), nullptr));
}

void F_CollisionCircle(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (!ArgumentsGiven(argc, 6))
        return;
    const float x = KKGetFloat(args, 0);
    const float y = KKGetFloat(args, 1);
    const float r = KKGetFloat(args, 2);
    SetInstance(result, Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, KKGetInt32(args, 3),
                                                 KKGetBool(args, 4), KKGetBool(args, 5), nullptr));
}

void F_CollisionEllipse(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (!ArgumentsGiven(argc, 7))
        return;
    SetInstance(result, Command_CollisionEllipse(self, KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetFloat(args, 2),
                                                 KKGetFloat(args, 3), KKGetInt32(args, 4), KKGetBool(args, 5),
                                                 KKGetBool(args, 6), nullptr));
}

void F_CollisionLine(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (!ArgumentsGiven(argc, 7))
        return;
    SetInstance(result, Command_CollisionLine(self, KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetFloat(args, 2),
                                              KKGetFloat(args, 3), KKGetInt32(args, 4), KKGetBool(args, 5),
                                              KKGetBool(args, 6), nullptr));
}

// The _list forms look the ds_list up first: a bad id raises the error and leaves the result
// undefined.
void F_CollisionPointList(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (!ArgumentsGiven(argc, 7))
        return;
    CDS_List* list = GetDsList(KKGetInt32(args, 5));
    if (list == nullptr)
        return;
    const float x = KKGetFloat(args, 0);
    const float y = KKGetFloat(args, 1);
    CollisionHitList hits;
    Command_CollisionPoint(self, x, y, KKGetInt32(args, 2), KKGetBool(args, 3), KKGetBool(args, 4), &hits);
    CopyCollisionList(result, hits, list, KKGetBool(args, 6), x, y);
}

// Rectangle, ellipse and line lists share their arguments; the reference point is the centre, or
// the start for a line.
using BoxQuery = CInstance* (*)(CInstance*, float, float, float, float, int32_t, bool, bool, CollisionHitList*);

void BoxList(RValue* result, CInstance* self, int32_t argc, RValue* args, BoxQuery query, bool fromStart)
{
    if (!ArgumentsGiven(argc, 9))
        return;
    CDS_List* list = GetDsList(KKGetInt32(args, 7));
    if (list == nullptr)
        return;
    const float x1 = KKGetFloat(args, 0);
    const float y1 = KKGetFloat(args, 1);
    const float x2 = KKGetFloat(args, 2);
    const float y2 = KKGetFloat(args, 3);
    CollisionHitList hits;
    query(self, x1, y1, x2, y2, KKGetInt32(args, 4), KKGetBool(args, 5), KKGetBool(args, 6), &hits);
    const float rx = fromStart ? x1 : (x1 + x2) / 2;
    const float ry = fromStart ? y1 : (y1 + y2) / 2;
    CopyCollisionList(result, hits, list, KKGetBool(args, 8), rx, ry);
}

void F_CollisionRectangleList(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    BoxList(result, self, argc, args, Command_CollisionRectangle, false);
}

void F_CollisionEllipseList(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    BoxList(result, self, argc, args, Command_CollisionEllipse, false);
}

void F_CollisionLineList(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    BoxList(result, self, argc, args, Command_CollisionLine, true);
}

void F_CollisionCircleList(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (!ArgumentsGiven(argc, 8))
        return;
    CDS_List* list = GetDsList(KKGetInt32(args, 6));
    if (list == nullptr)
        return;
    const float x = KKGetFloat(args, 0);
    const float y = KKGetFloat(args, 1);
    const float r = KKGetFloat(args, 2);
    CollisionHitList hits;
    Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, KKGetInt32(args, 3), KKGetBool(args, 4),
                             KKGetBool(args, 5), &hits);
    CopyCollisionList(result, hits, list, KKGetBool(args, 7), x, y);
}

void F_InstancePlaceList(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (!ArgumentsGiven(argc, 5))
        return;
    CDS_List* list = GetDsList(KKGetInt32(args, 3));
    if (list == nullptr)
        return;
    const float x = KKGetFloat(args, 0);
    const float y = KKGetFloat(args, 1);
    CollisionHitList hits;
    Command_InstancePlace(self, x, y, KKGetInt32(args, 2), &hits);
    CopyCollisionList(result, hits, list, KKGetBool(args, 4), x, y);
}

// Registered with 4 arguments but reads five: a call without the fifth gets the error rather than
// a read past the arguments.
void F_InstancePositionList(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!ArgumentsGiven(argc, 5))
        return;
    CDS_List* list = GetDsList(KKGetInt32(args, 3));
    if (list == nullptr)
        return;
    const float x = KKGetFloat(args, 0);
    const float y = KKGetFloat(args, 1);
    CollisionHitList hits;
    Command_InstancePosition(x, y, KKGetInt32(args, 2), &hits);
    CopyCollisionList(result, hits, list, KKGetBool(args, 4), x, y);
}

void F_InstanceNumber(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    if (!ArgumentsGiven(argc, 1))
        return;
    const int32_t target = KKGetInt32(args, 0);
    if (target == -1 || target == -2) {
        const CInstance* instance = target == -1 ? self : other;
        RValue_SetNumber(result, IsInstance(instance) && (instance->m_instanceFlags & INSTANCE_SKIP_MASK) == 0 ? 1.0 : 0.0);
        return;
    }
    RValue_SetNumber(result, Command_InstanceNumber(target));
}

void F_InstancePosition(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!ArgumentsGiven(argc, 3))
        return;
    SetInstance(result,
                Command_InstancePosition(KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetInt32(args, 2), nullptr));
}

void F_InstanceNearest(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!ArgumentsGiven(argc, 3))
        return;
    SetInstance(result, Command_InstanceNearest(KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetInt32(args, 2)));
}

void F_InstanceFurthest(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!ArgumentsGiven(argc, 3))
        return;
    SetInstance(result, Command_InstanceFurthest(KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetInt32(args, 2)));
}

void F_InstancePlace(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (!ArgumentsGiven(argc, 3))
        return;
    SetInstance(result,
                Command_InstancePlace(self, KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetInt32(args, 2), nullptr));
}

void F_PlaceFree(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (!ArgumentsGiven(argc, 2))
        return;
    RValue_SetNumber(result, Command_PlaceFree(self, KKGetFloat(args, 0), KKGetFloat(args, 1)) ? 1.0 : 0.0);
}

void F_PlaceEmpty(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (!ArgumentsGiven(argc, 2))
        return;
    const int32_t target = argc == 3 ? KKGetInt32(args, 2) : -3;
    RValue_SetNumber(result, Command_PlaceEmpty(self, KKGetFloat(args, 0), KKGetFloat(args, 1), target) ? 1.0 : 0.0);
}

void F_PlaceMeeting(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    if (!ArgumentsGiven(argc, 3))
        return;
    RValue_SetNumber(result, 0.0);
    const int32_t target = ResolveTarget(KKGetInt32(args, 2), self, other);
    if (target == -4)
        return;
    RValue_SetNumber(result, Command_PlaceMeeting(self, KKGetFloat(args, 0), KKGetFloat(args, 1), target) ? 1.0 : 0.0);
}

void F_PositionEmpty(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!ArgumentsGiven(argc, 2))
        return;
    RValue_SetNumber(result, Command_InstanceAtPosition(KKGetFloat(args, 0), KKGetFloat(args, 1), -3) ? 0.0 : 1.0);
}

struct PositionMeeting {
    float x, y;
    int32_t target;
    bool found;
};

bool PositionHit(CInstance* instance, void* context)
{
    auto& q = *static_cast<PositionMeeting*>(context);
    if ((instance->m_instanceFlags & INSTANCE_SKIP_MASK) != 0)
        return true;
    if (q.target >= 0 && q.target < OBJECT_INDEX_LIMIT && instance->m_objectIndex != q.target &&
        (instance->m_pObject == nullptr || !instance->m_pObject->IsDescendantOf(q.target)))
        return true;
    if (q.target >= OBJECT_INDEX_LIMIT && instance->m_id != q.target)
        return true;
    if (!Collision_Point(instance, q.x, q.y, true))
        return true;
    q.found = true;
    return false;
}

void F_PositionMeeting(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    result->kind = KIND_BOOL;
    result->flags = 0;
    result->val = 0.0;
    if (!ArgumentsGiven(argc, 3))
        return;
    const float x = KKGetFloat(args, 0);
    const float y = KKGetFloat(args, 1);
    const int32_t target = ResolveTarget(KKGetInt32(args, 2), self, other);
    if (Run_CurrentRoom == nullptr)
        return;
    const int32_t select = Collision_SelectTree(target, nullptr);
    if (select == COLLISION_SELECT_TREE) {
        Collision_UpdatePending();
        // With whole-pixel boxes the tree is searched at the truncated point.
        const float sx = g_Options.collisionCompatibility ? std::trunc(x) : x;
        const float sy = g_Options.collisionCompatibility ? std::trunc(y) : y;
        PositionMeeting q{x, y, target, false};
        const float rect[4] = {sx, sy, sx, sy};
        Collision_Search(rect, PositionHit, &q);
        result->val = q.found ? 1.0 : 0.0;
    } else if (select == COLLISION_SELECT_BRUTE) {
        result->val = Command_InstanceAtPosition(x, y, target) ? 1.0 : 0.0;
    }
}
} // namespace

void InitGameCollisionFunctions()
{
    Function_Add("place_free", F_PlaceFree, 2);
    Function_Add("place_empty", F_PlaceEmpty, 2);
    Function_Add("place_meeting", F_PlaceMeeting, 3);
    Function_Add("collision_point", F_CollisionPoint, 5);
    Function_Add("collision_rectangle", F_CollisionRectangle, 7);
    Function_Add("collision_circle", F_CollisionCircle, 6);
    Function_Add("collision_ellipse", F_CollisionEllipse, 7);
    Function_Add("collision_line", F_CollisionLine, 7);
    Function_Add("instance_number", F_InstanceNumber, 1);
    Function_Add("instance_position", F_InstancePosition, 3);
    Function_Add("instance_nearest", F_InstanceNearest, 3);
    Function_Add("instance_furthest", F_InstanceFurthest, 3);
    Function_Add("instance_place", F_InstancePlace, 3);
    Function_Add("position_empty", F_PositionEmpty, 2);
    Function_Add("position_meeting", F_PositionMeeting, 3);
    Function_Add("collision_point_list", F_CollisionPointList, 7);
    Function_Add("collision_rectangle_list", F_CollisionRectangleList, 9);
    Function_Add("collision_circle_list", F_CollisionCircleList, 8);
    Function_Add("collision_ellipse_list", F_CollisionEllipseList, 9);
    Function_Add("collision_line_list", F_CollisionLineList, 9);
    Function_Add("instance_place_list", F_InstancePlaceList, 5);
    Function_Add("instance_position_list", F_InstancePositionList, 4);
}
