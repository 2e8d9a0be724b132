/*
 * Answers the collision queries of scripts in single and list forms built on the same query
 * functions. A single form passes a null hit list and stores the instance the query returns. The
 * rectangle, ellipse and line lists look up the ds_list, let the query fill a local hit list and
 * hand that to Game_AppendFound, which orders it on request, appends it and gives the count. The
 * point and circle lists pass their query as a lambda to Game_ListFoundAtPoint.
 */
#include "Files/Function/Function_Game_Family.h"
#include "Files/Function/Function_Game_FoundList.h"

#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_CollisionQuery.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <algorithm>
#include <utility>

namespace {
// Rectangle, ellipse and line lists share their arguments; the reference point is the centre, or
// the start for a line.
using BoxQuery = CInstance* (*)(CInstance*, float, float, float, float, int32_t, bool, bool, CollisionHitList*);

void BoxList(RValue* result, CInstance* self, RValue* args, BoxQuery query, bool fromStart)
{
    CDS_List* list = GetDsList(KKGetInt32(args, 7));
    if (list == nullptr)
        return;
    const float x1 = KKGetFloat(args, 0);
    const float y1 = KKGetFloat(args, 1);
    const float x2 = KKGetFloat(args, 2);
    const float y2 = KKGetFloat(args, 3);
    CollisionHitList hits;
    // The returned instance is ignored, since the hits arrive through the list passed last.
    query(self, x1, y1, x2, y2, KKGetInt32(args, 4), KKGetBool(args, 5), KKGetBool(args, 6), &hits);
    // With x1 10 and x2 30 the centre is 20. A line is measured from its first end, so ordered
    // hits run outwards from where it starts.
    const float rx = fromStart ? x1 : (x1 + x2) / 2;
    const float ry = fromStart ? y1 : (y1 + y2) / 2;
    Game_AppendFound(result, hits, list, KKGetBool(args, 8), rx, ry);
}

void BoxSingle(RValue* result, CInstance* self, RValue* args, BoxQuery query)
{
    // Indexes 0 to 6 mean the same as in BoxList, so one query function serves both forms.
    Game_SetInstanceOrNoone(result, query(self, KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetFloat(args, 2),
                                          KKGetFloat(args, 3), KKGetInt32(args, 4), KKGetBool(args, 5),
                                          KKGetBool(args, 6), nullptr));
}
} // namespace

// Adds to what the list already holds without clearing it, while the result counts this call's
// hits only. The hits themselves stay in their order, as the sorting is done on a copy.
void Game_AppendFound(RValue* result, const std::vector<CInstance*>& hits, CDS_List* list, bool ordered, float rx,
                      float ry)
{
    std::vector<std::pair<float, CInstance*>> found;
    found.reserve(hits.size());
    for (CInstance* instance : hits) {
        const float dx = instance->m_x - rx;
        const float dy = instance->m_y - ry;
        // Squared distances sort the same way as true ones and need no root: an offset of 3 and 4
        // gives 25. They run from the instance's position, not from its box.
        found.emplace_back(dx * dx + dy * dy, instance);
    }
    // Unordered hits keep the order in which the query gave them. std::sort is not stable, so hits
    // at equal distances may come in either order.
    if (ordered)
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : found) {
        RValue reference{};
        Game_SetInstanceOrNoone(&reference, entry.second);
        list->Add(reference);
    }
    RValue_SetNumber(result, static_cast<double>(hits.size()));
}

void F_CollisionPoint(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Game_SetInstanceOrNoone(result,
                            Command_CollisionPoint(self, KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetInt32(args, 2),
                                                   KKGetBool(args, 3), KKGetBool(args, 4), nullptr));
}

void F_CollisionRectangle(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    BoxSingle(result, self, args, Command_CollisionRectangle);
}

// A circle is tested as the ellipse of the square around it.
void F_CollisionCircle(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const float x = KKGetFloat(args, 0);
    const float y = KKGetFloat(args, 1);
    const float r = KKGetFloat(args, 2);
    // Centre 100 with radius 20 gives a square from 80 to 120 on that axis.
    Game_SetInstanceOrNoone(result, Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, KKGetInt32(args, 3),
                                                             KKGetBool(args, 4), KKGetBool(args, 5), nullptr));
}

void F_CollisionEllipse(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    BoxSingle(result, self, args, Command_CollisionEllipse);
}

void F_CollisionLine(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    BoxSingle(result, self, args, Command_CollisionLine);
}

// The _list forms look the ds_list up first: a bad id raises the error and leaves the result
// undefined.
void F_CollisionPointList(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // The list id sits at index 5, after the five arguments shared with the single form. The
    // lambda gets the point as parameters and reads only the remaining arguments itself.
    Game_ListFoundAtPoint(result, args, 5, [self, args](float x, float y, CollisionHitList* hits) {
        Command_CollisionPoint(self, x, y, KKGetInt32(args, 2), KKGetBool(args, 3), KKGetBool(args, 4), hits);
    });
}

void F_CollisionRectangleList(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    BoxList(result, self, args, Command_CollisionRectangle, false);
}

void F_CollisionEllipseList(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    BoxList(result, self, args, Command_CollisionEllipse, false);
}

void F_CollisionLineList(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    BoxList(result, self, args, Command_CollisionLine, true);
}

void F_CollisionCircleList(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // The radius at index 2 moves the list id on to 6. The square is built as in
    // F_CollisionCircle, and the two must stay alike for both forms to test the same shape.
    Game_ListFoundAtPoint(result, args, 6, [self, args](float x, float y, CollisionHitList* hits) {
        const float r = KKGetFloat(args, 2);
        Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, KKGetInt32(args, 3), KKGetBool(args, 4),
                                 KKGetBool(args, 5), hits);
    });
}
