#include "GameFamily_Fixture.h"

#include "Files/GameFile/GameFile_Options.h"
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

// The list forms around a point: the list is looked up first, then the hits are appended ordered by
// the distance of each instance's position from the point.
TEST_F(GameFamilyTest, PointListFormsOrderFromThePointAndNeedALiveList)
{
    const int32_t a = Make(0, 0, 0)->m_id;
    const int32_t b = Make(0, 4, 0)->m_id;
    const int32_t c = Make(0, 8, 0)->m_id;
    CInstance* mover = Make(0, 100, 100);
    struct Case {
        const char* name;
        std::vector<double> before, after; // the arguments around the list id
    };
    const Case cases[] = {
        {"collision_point_list", {10, 5, 0, 0, 0}, {1}},
        {"collision_circle_list", {10, 5, 1, 0, 0, 0}, {1}},
        {"instance_position_list", {10, 5, 0}, {1}},
        {"instance_place_list", {10, 5, 0}, {1}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto call = [&](double list) {
            std::vector<BuiltinArg> args(test.before.begin(), test.before.end());
            args.emplace_back(list);
            args.insert(args.end(), test.after.begin(), test.after.end());
            return CallBuiltin(test.name, args, mover);
        };
        const int32_t list = CreateDsList();
        const BuiltinCall found = call(list);
        EXPECT_EQ(found.Number(), 3.0);
        EXPECT_EQ(ListIds(list), (std::vector<int32_t>{c, b, a}));
        DestroyDsList(list);

        const BuiltinCall missing = call(list);
        EXPECT_EQ(missing.Kind(), KIND_UNDEFINED);
        EXPECT_FALSE(missing.errors.empty());
    }
}
