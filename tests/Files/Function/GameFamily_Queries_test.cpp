#include "GameFamily_Fixture.h"

#include "Files/Option/Option_Main.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <vector>

namespace {
// The instance ids a ds_list holds, in order.
std::vector<int32_t> ListIds(int32_t id)
{
    std::vector<int32_t> ids;
    const CDS_List* list = GetDsList(id);
    for (int32_t i = 0; i < list->Size(); ++i)
        ids.push_back(static_cast<int32_t>(list->Get(i)->v64));
    return ids;
}
} // namespace

// A circle of radius 0 is the degenerate box at its point: with whole-pixel boxes it meets the box
// it lies in; otherwise it covers no pixel centre and meets nothing, as the rectangle does.
TEST_F(GameFamilyTest, CircleOfRadiusZeroIsTheBoxAtItsPoint)
{
    CInstance* block = Make(0, 0, 0);
    struct Case {
        bool wholePixels;
        float x, y;
        bool hit;
    };
    const Case cases[] = {
        {true, 8, 8, true}, {true, 15, 0, true}, {true, 17, 8, false}, {false, 8, 8, false}, {false, 17, 8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wholePixels << " " << c.x << "," << c.y);
        g_Options.collisionCompatibility = c.wholePixels;
        block->Compute_BoundingBox(true);
        const BuiltinCall circle = CallBuiltin("collision_circle", {c.x, c.y, 0, -3, 0, 0});
        const BuiltinCall box = CallBuiltin("collision_rectangle", {c.x, c.y, c.x, c.y, -3, 0, 0});
        EXPECT_EQ(IsReferenceTo(circle, block), c.hit);
        EXPECT_EQ(IsReferenceTo(box, block), c.hit);
    }
    g_Options.collisionCompatibility = false;
}

// Ordered lists sort by the distance of each instance's position: from a rectangle's centre, from a
// line's start.
TEST_F(GameFamilyTest, OrderedListsMeasureFromTheCentreOrTheStart)
{
    const int32_t a = Make(0, 0, 0)->m_id;
    const int32_t b = Make(0, 4, 0)->m_id;
    const int32_t c = Make(0, 8, 0)->m_id;
    struct Case {
        const char* name;
        std::vector<int32_t> ids;
    };
    const Case cases[] = {
        {"collision_rectangle_list", {c, b, a}},
        {"collision_ellipse_list", {c, b, a}},
        {"collision_line_list", {a, b, c}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const int32_t list = CreateDsList();
        const BuiltinCall call = CallBuiltin(test.name, {0, 5, 20, 6, 0, 0, 0, list, 1});
        EXPECT_EQ(call.Number(), 3.0);
        EXPECT_EQ(ListIds(list), test.ids);
        DestroyDsList(list);
    }
}
