/*
 * Checks the grid search, the grid table and the planner's direction and settings functions by
 * calling them directly, without built-ins or instances. Small layouts are drawn as rows of text,
 * turned into free and forbidden cells and searched from one pixel to another, and the resulting
 * path is compared point by point. Some tests then read the cells back to see that the layout
 * survived. Grids live in one global table that is emptied after each grid test, so ids start from
 * 0 again.
 */
#include "Files/Motion/Motion_Grid.h"
#include "Files/Motion/Motion_Planner.h"
#include "Files/Path/Path_Main.h"
#include "support/PathPoints.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class MotionGridTest : public ::testing::Test {
protected:
    void TearDown() override { Motion_Grid_DestroyAll(); }

    // A grid of 10 x 10 pixel cells at (0, 0) from rows of text: '#' forbidden, anything else free.
    int32_t GridFrom(const std::vector<std::string>& rows)
    {
        const int32_t id =
            Motion_Grid_Create(0, 0, static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()), 10, 10);
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[y].size(); ++x)
                if (rows[y][x] == '#')
                    Motion_Grid_AddCell(id, static_cast<int32_t>(x), static_cast<int32_t>(y));
        return id;
    }

    // Every cell is 0 or -1 again, matching the layout.
    void ExpectCellsReset(int32_t id, const std::vector<std::string>& rows)
    {
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[y].size(); ++x)
                EXPECT_EQ(Motion_Grid_GetCell(id, static_cast<int32_t>(x), static_cast<int32_t>(y)),
                          rows[y][x] == '#' ? -1 : 0)
                    << x << "," << y;
    }

    CPath path;
};

TEST_F(MotionGridTest, MazeShortestPathThroughCellCentres)
{
    const std::vector<std::string> maze = {
        ".#...",
        ".#.#.",
        ".#.#.",
        "...#.",
    };
    const int32_t id = GridFrom(maze);
    // Pixel (3, 4) lies in cell (0, 0) and (47, 2) in cell (4, 0). The route covers 11 cells and
    // gives 11 points, with the exact start and goal standing in for the centres of the two end
    // cells.
    ASSERT_TRUE(Motion_Grid_Path(id, &path, 3, 4, 47, 2, false));
    // Down column 0, along row 3, up column 2 and along row 0 to the goal's cell (4, 0), whose
    // centre is left out: the goal point itself ends the path.
    const Points expected = {{3, 4},   {5, 15},  {5, 25}, {5, 35}, {15, 35}, {25, 35},
                             {25, 25}, {25, 15}, {25, 5}, {35, 5}, {47, 2}};
    EXPECT_EQ(PointsOf(path), expected);
    ExpectCellsReset(id, maze);
}

TEST_F(MotionGridTest, DiagonalMovesShortenButNeverCutCorners)
{
    const std::vector<std::string> open = {"....", "....", "...."};
    const int32_t id = GridFrom(open);
    ASSERT_TRUE(Motion_Grid_Path(id, &path, 5, 5, 25, 25, true));
    EXPECT_EQ(PointsOf(path), (Points{{5, 5}, {15, 15}, {25, 25}}));
    ASSERT_TRUE(Motion_Grid_Path(id, &path, 5, 5, 25, 25, false));
    // Four orthogonal moves: the start, three cell centres and the goal.
    EXPECT_EQ(PointsOf(path).size(), 5u);

    // The only diagonal would pass the corner of a forbidden cell: the route goes around.
    const std::vector<std::string> corner = {"..", "#."};
    // Moving from (0, 0) to (1, 1) passes between (1, 0), which is free, and (0, 1), which is not.
    // One forbidden side is enough to rule the diagonal out.
    const int32_t cornerId = GridFrom(corner);
    ASSERT_TRUE(Motion_Grid_Path(cornerId, &path, 5, 5, 15, 15, true));
    EXPECT_EQ(PointsOf(path), (Points{{5, 5}, {15, 5}, {15, 15}}));
}

TEST_F(MotionGridTest, FailedSearchesLeaveThePathAndCells)
{
    const std::vector<std::string> walled = {"..#..", "..#..", "..#.."};
    const int32_t id = GridFrom(walled);
    // A marker: a search that cleared or extended the path before knowing that it succeeds would
    // change this single point.
    path.AddPoint(1, 2, 100);
    struct Case {
        int32_t xs, ys, xg, yg;
    };
    // In turn: goal behind the wall, start inside it, start left of the grid, goal one pixel past
    // the right edge, goal one past the bottom. The -1 has to be refused as a pixel, because -1 /
    // 10 truncates to column 0.
    for (const Case& c :
         {Case{5, 5, 45, 5}, Case{25, 5, 45, 5}, Case{-1, 5, 5, 5}, Case{5, 5, 50, 5}, Case{5, 5, 5, 30}}) {
        EXPECT_FALSE(Motion_Grid_Path(id, &path, c.xs, c.ys, c.xg, c.yg, true)) << c.xs << " " << c.xg;
        EXPECT_EQ(PointsOf(path), (Points{{1, 2}}));
    }
    ExpectCellsReset(id, walled);
    EXPECT_FALSE(Motion_Grid_Path(id, nullptr, 5, 5, 15, 5, true));
    EXPECT_FALSE(Motion_Grid_Path(id + 7, &path, 5, 5, 15, 5, true));
}

TEST_F(MotionGridTest, SameCellGivesStartAndGoal)
{
    const int32_t id = GridFrom({"..", ".."});
    ASSERT_TRUE(Motion_Grid_Path(id, &path, 2, 3, 7, 8, false));
    EXPECT_EQ(PointsOf(path), (Points{{2, 3}, {7, 8}}));
}

TEST_F(MotionGridTest, RectanglesCellsAndBadIndices)
{
    const int32_t id = Motion_Grid_Create(100, 100, 4, 3, 10, 10);
    // Left of the grid but within one cell: truncation toward zero still marks column 0.
    Motion_Grid_AddRectangle(id, 95, 105, 91, 105);
    EXPECT_EQ(Motion_Grid_GetCell(id, 0, 0), -1);
    Motion_Grid_AddRectangle(id, 125, 125, 500, 500);
    EXPECT_EQ(Motion_Grid_GetCell(id, 2, 2), -1);
    EXPECT_EQ(Motion_Grid_GetCell(id, 3, 2), -1);
    EXPECT_EQ(Motion_Grid_GetCell(id, 1, 2), 0);
    Motion_Grid_ClearRectangle(id, 0, 0, 1000, 1000);
    EXPECT_EQ(Motion_Grid_GetCell(id, 3, 2), 0);
    // INT32_MIN minus the origin of 100 doesn't fit in 32 bits, and a wrapped result could leave
    // cells of the grid unmarked.
    Motion_Grid_AddRectangle(id, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    EXPECT_EQ(Motion_Grid_GetCell(id, 1, 1), -1);
    Motion_Grid_ClearAll(id);
    EXPECT_EQ(Motion_Grid_GetCell(id, 1, 1), 0);
    // The write is ignored and the read gives -1 in any case. For the INT32_MAX pair, a 32-bit
    // cell index computed before the range check would overflow.
    for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, 3}, {0, -1}, {INT32_MAX, INT32_MAX}}) {
        Motion_Grid_AddCell(id, x, y);
        EXPECT_EQ(Motion_Grid_GetCell(id, x, y), -1);
    }
    EXPECT_EQ(Motion_Grid_GetCell(99, 0, 0), -1);
    Motion_Grid_AddCell(-5, 0, 0);
}

TEST_F(MotionGridTest, TableReusesSlotsAndRefusesBadSizes)
{
    EXPECT_EQ(Motion_Grid_Create(0, 0, 2, 2, 8, 8), 0);
    EXPECT_EQ(Motion_Grid_Create(0, 0, 2, 2, 8, 8), 1);
    Motion_Grid_Destroy(0);
    int32_t maxIndex = 0, tableSize = 0;
    EXPECT_EQ(Motion_Grid_Count(&maxIndex, &tableSize), 1);
    EXPECT_EQ(maxIndex, 1);
    EXPECT_EQ(tableSize, 2);
    EXPECT_EQ(Motion_Grid_Create(0, 0, 2, 2, 8, 8), 0);
    EXPECT_EQ(Motion_Grid_Create(0, 0, 100000, 100000, 1, 1), -1);
    EXPECT_EQ(Motion_Grid_Create(0, 0, INT32_MAX, INT32_MAX, 1, 1), -1);
    EXPECT_EQ(Motion_Grid_Create(0, 0, -1, 4, 1, 1), -1);
    EXPECT_EQ(Motion_Grid_Create(0, 0, 4, 4, 0, 1), -1);
    EXPECT_EQ(Motion_Grid_Create(0, 0, 4, 4, 1, -3), -1);
}

TEST_F(MotionGridTest, LongSerpentineSearchTerminatesWithoutRecursion)
{
    // A 401 x 401 grid with walls that force a route through every row.
    const int32_t size = 401;
    const int32_t id = Motion_Grid_Create(0, 0, size, size, 2, 2);
    // Odd rows are walls with a single gap, at column 400 for y 1, at column 0 for y 3 and so on
    // in turn, so the route must cross each open row to reach the next gap.
    for (int32_t y = 1; y < size; y += 2)
        for (int32_t x = 0; x < size; ++x)
            if (x != ((y / 2) % 2 == 0 ? size - 1 : 0))
                Motion_Grid_AddCell(id, x, y);
    ASSERT_TRUE(Motion_Grid_Path(id, &path, 0, 0, 0, 2 * (size - 1), true));
    EXPECT_EQ(PointsOf(path).front(), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(PointsOf(path).back(), std::make_pair(0.0f, 800.0f));
    // Every row but the last is crossed end to end, and the walls' gaps add one cell each.
    EXPECT_GT(PointsOf(path).size(), static_cast<size_t>(size * size / 2));
}

TEST(MotionPlannerTest, PointDirectionAndSettings)
{
    // y grows downwards, so a point below is at 270 degrees and one above at 90.
    EXPECT_FLOAT_EQ(Motion_PointDirection(0, 0, 0, 10), 270.0f);
    EXPECT_FLOAT_EQ(Motion_PointDirection(0, 0, 0, -10), 90.0f);
    EXPECT_FLOAT_EQ(Motion_PointDirection(0, 0, 0, 0), 0.0f);
    EXPECT_NEAR(Motion_PointDirection(0, 0, 10, -10), 45.0f, 1e-4);
    EXPECT_NEAR(Motion_PointDirection(0, 0, -10, 0), 180.0f, 1e-4);
    Motion_PotentialSettings(0, 0, 0, false);
    const MotionPotentialSettings& s = Motion_GetPotentialSettings();
    EXPECT_EQ(s.maxrot, 1.0f);
    EXPECT_EQ(s.rotstep, 1.0f);
    EXPECT_EQ(s.ahead, 1.0f);
    EXPECT_FALSE(s.onspot);
    // No fixture resets the global settings here, so the test puts them back itself for those that
    // follow.
    Motion_PotentialSettings(30, 10, 3, true);
}
} // namespace
