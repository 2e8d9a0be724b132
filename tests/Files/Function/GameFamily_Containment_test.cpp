/*
 * Runs the point and rectangle containment built-ins over tables of arguments and compares each
 * answer exactly. Point tests answer 0 or 1. Rectangle tests answer 1 when the rectangle lies
 * wholly inside the other shape, 2 when they meet in part or the rectangle encloses the shape, and
 * 0 otherwise. Many rows sit on a boundary, because the shapes differ in which edges they count.
 */
#include "GameFamily_Fixture.h"

#include "Platform/PointInTriangle.h"

#include <vector>

namespace {
// The arguments hold the tested point or rectangle first and the shape it is tested against after
// it.
struct GeometryCase {
    const char* name;
    std::vector<BuiltinArg> args;
    double expected;
};

void CheckGeometry(const std::vector<GeometryCase>& cases)
{
    for (const GeometryCase& c : cases) {
        // The row number comes from the element's address, so the loop must go by reference; a
        // copy would not lie in the vector.
        SCOPED_TRACE(testing::Message() << c.name << " #" << (&c - cases.data()));
        const BuiltinCall call = CallBuiltin(c.name, c.args);
        EXPECT_TRUE(call.errors.empty());
        EXPECT_EQ(call.Number(), c.expected);
    }
}
} // namespace

TEST_F(GameFamilyTest, PointTestsCountTheirBoundaries)
{
    // For the circle, 3 * 3 + 4 * 4 = 25 equals the radius squared and counts, while 4.01 gives
    // 25.0801 and does not. The triangle counts its edges AB and AC but not BC.
    CheckGeometry({
        {"point_in_rectangle", {5, 5, 0, 0, 10, 10}, 1},
        {"point_in_rectangle", {10, 0, 0, 0, 10, 10}, 1},
        {"point_in_rectangle", {10.01, 5, 0, 0, 10, 10}, 0},
        {"point_in_rectangle", {5, 5, 10, 0, 0, 10}, 0}, // corners are not reordered
        {"point_in_rectangle", {10, 5, 10, 0, 0, 10}, 0},
        {"point_in_circle", {3, 4, 0, 0, 5}, 1},
        {"point_in_circle", {3, 4.01, 0, 0, 5}, 0},
        {"point_in_circle", {0, 0, 0, 0, 0}, 1},
        // A = (0, 0), B = (10, 0), C = (0, 10).
        {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {5, 0, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {0, 5, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0}, // on BC
        {"point_in_triangle", {2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {-1, 2, 0, 0, 10, 0, 0, 10}, 0},
        {"point_in_triangle", {1, 1, 0, 0, 5, 5, 10, 10}, 0}, // degenerate
    });
    // The shared helper is also called directly: 1 + 1 is below the slanted edge x + y = 4, 3 + 3
    // is beyond it.
    EXPECT_TRUE(Geometry_PointInTriangle(1, 1, 0, 0, 4, 0, 0, 4));
    EXPECT_FALSE(Geometry_PointInTriangle(3, 3, 0, 0, 4, 0, 0, 4));
}

TEST_F(GameFamilyTest, RectangleInRectangle)
{
    // Unlike point_in_rectangle, this one accepts corners in any order, for either rectangle: 10,
    // 10, 0, 0 serves as well as 0, 0, 10, 10.
    CheckGeometry({
        {"rectangle_in_rectangle", {2, 2, 4, 4, 0, 0, 10, 10}, 1},
        {"rectangle_in_rectangle", {0, 0, 10, 10, 0, 0, 10, 10}, 1},
        {"rectangle_in_rectangle", {10, 10, 0, 0, 10, 0, 0, 10}, 1},
        {"rectangle_in_rectangle", {5, 5, 15, 15, 0, 0, 10, 10}, 2},
        {"rectangle_in_rectangle", {15, 15, 5, 5, 10, 10, 0, 0}, 2},
        {"rectangle_in_rectangle", {10, 2, 20, 4, 0, 0, 10, 10}, 2},   // shares an edge
        {"rectangle_in_rectangle", {-5, -5, 20, 20, 0, 0, 10, 10}, 2}, // encloses the destination
        {"rectangle_in_rectangle", {-5, 4, 20, 6, 0, 0, 10, 10}, 2},   // a band across, no corner inside
        {"rectangle_in_rectangle", {11, 0, 20, 10, 0, 0, 10, 10}, 0},
        {"rectangle_in_rectangle", {0, 11, 10, 20, 0, 0, 10, 10}, 0},
    });
}

// Corner sums decide most rows. From 8, 8 to 15, 15 the sums run from 16 to 30, across BC, so the
// answer is 2. From 10, 10 the smallest sum is exactly 20, on BC, which does not count.
TEST_F(GameFamilyTest, RectangleInTriangle)
{
    // A = (0, 0), B = (20, 0), C = (0, 20): the edge BC is x + y = 20.
    CheckGeometry({
        {"rectangle_in_triangle", {1, 1, 5, 5, 0, 0, 20, 0, 0, 20}, 1},
        {"rectangle_in_triangle", {8, 8, 15, 15, 0, 0, 20, 0, 0, 20}, 2},
        {"rectangle_in_triangle", {-5, -5, 30, 30, 0, 0, 20, 0, 0, 20}, 2}, // encloses it, no corner inside
        {"rectangle_in_triangle", {-5, 5, 30, 6, 0, 0, 20, 0, 0, 20}, 2},   // a band across
        {"rectangle_in_triangle", {10, 10, 20, 20, 0, 0, 20, 0, 0, 20}, 0}, // touches BC from outside
        {"rectangle_in_triangle", {-10, -10, 0, 0, 0, 0, 20, 0, 0, 20}, 2}, // corner on A counts inside
        {"rectangle_in_triangle", {-10, -10, -1, -1, 0, 0, 20, 0, 0, 20}, 0},
        {"rectangle_in_triangle", {30, 0, 40, 10, 0, 0, 20, 0, 0, 20}, 0},
    });
}

TEST_F(GameFamilyTest, RectangleInCircle)
{
    // Points on the circle count as inside, so the single point (3, 4) answers 1 for radius 5. A
    // circle of radius 0 still works as a point: a rectangle around it answers 2, one shrunk onto
    // it answers 1.
    CheckGeometry({
        {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1},
        {"rectangle_in_circle", {3, 3, 10, 10, 0, 0, 5}, 2},
        {"rectangle_in_circle", {-10, -10, 10, 10, 0, 0, 5}, 2}, // encloses the circle
        {"rectangle_in_circle", {4, 3, 10, 10, 0, 0, 5}, 2},     // the corner (4, 3) on the circle
        {"rectangle_in_circle", {5, 0, 10, 10, 0, 0, 5}, 2},     // the edge touches
        {"rectangle_in_circle", {5.01, 0, 10, 10, 0, 0, 5}, 0},
        {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 0}, 2},
        {"rectangle_in_circle", {0, 0, 0, 0, 0, 0, 0}, 1},
        {"rectangle_in_circle", {3, 4, 3, 4, 0, 0, 5}, 1},
    });
}
