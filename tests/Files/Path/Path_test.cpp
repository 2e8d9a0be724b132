/*
 * Checks paths at three levels: the geometry and editing of a CPath, the global table that holds
 * paths by id, and the loading of that table from a game file. The geometry tests build a path
 * through MakePath and compare its computed points, length and interpolated positions with values
 * worked out by hand. The table and loading tests share one process-wide table, so each starts by
 * clearing it or loading a game into it. The loading tests make files in memory, the last one
 * spoiling single words of a good file.
 */
#include "Files/Code/Code_Error.h"
#include "Files/Path/Path_Main.h"
#include "support/GameFileReader.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {
struct Point {
    float x;
    float y;
};

// Sets the kind, closing and precision before adding points, so each point is added under the
// final settings. That makes the callers exercise the incremental route rather than one
// computation at the end. Speed is 100 throughout; tests that need other speeds add their points
// themselves.
CPath MakePath(std::initializer_list<Point> points, int32_t kind, bool closed, int32_t precision = 4)
{
    CPath path;
    path.SetKind(kind);
    path.SetClosed(closed);
    path.SetPrecision(precision);
    for (const Point& p : points)
        path.AddPoint(p.x, p.y, 100.0f);
    return path;
}

// The error handler is a plain function and cannot carry state, so messages collect at file scope.
// A test must clear the list before it installs Record.
std::vector<std::string> s_errors;
void Record(const char* text)
{
    s_errors.emplace_back(text);
}
} // namespace

TEST(Paths, StraightPathsJoinTheirPointsAndCloseOnTheFirst)
{
    CPath closed = MakePath({{0, 0}, {100, 0}, {100, 100}}, 0, true);
    // Three points plus a copy of the first, which adds the closing leg of length sqrt(20000).
    ASSERT_EQ(closed.ComputedPoints().size(), 4u);
    EXPECT_EQ(closed.ComputedPoints().back().x, 0.0f);
    EXPECT_EQ(closed.ComputedPoints().back().y, 0.0f);
    EXPECT_FLOAT_EQ(closed.GetLength(), 200.0f + std::sqrt(20000.0f));

    CPath open = MakePath({{0, 0}, {100, 0}, {100, 100}}, 0, false);
    EXPECT_EQ(open.ComputedPoints().size(), 3u);
    EXPECT_FLOAT_EQ(open.GetLength(), 200.0f);
    struct Case {
        float t, x, y;
    };
    // Positions go by distance over the length of 200 and are held to the ends outside 0 to 1. At
    // 0.75 the distance is 150: the first leg takes 100, and 50 remain on the second, giving (100,
    // 50).
    const Case cases[] = {{-1, 0, 0},       {0, 0, 0},     {0.25f, 50, 0}, {0.5f, 100, 0},
                          {0.75f, 100, 50}, {1, 100, 100}, {7, 100, 100}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.t);
        EXPECT_NEAR(open.XPosition(k.t), k.x, 1e-3);
        EXPECT_NEAR(open.YPosition(k.t), k.y, 1e-3);
    }
}

TEST(Paths, PointsAddedAtTheEndOfAnOpenStraightPathGiveWhatAWholeComputationGives)
{
    // Added one by one (extended in place), then computed whole again by reopening the path.
    CPath added;
    added.SetClosed(false);
    // The remainders make an irregular zigzag with changing speeds, so a slip in one leg does not
    // cancel out in the next.
    for (int i = 0; i < 200; ++i)
        added.AddPoint(float(i * 7 % 23) * 1.37f, float(i * i % 31) * 0.91f, float(50 + i % 9));
    CPath whole;
    whole.Assign(&added);
    whole.SetClosed(false);
    ASSERT_EQ(added.ComputedPoints().size(), whole.ComputedPoints().size());
    // Compared exactly, not within a margin: extending in place has to perform the same float
    // operations in the same order as the whole computation.
    EXPECT_EQ(added.GetLength(), whole.GetLength());
    for (size_t i = 0; i < whole.ComputedPoints().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(added.ComputedPoints()[i].x, whole.ComputedPoints()[i].x);
        EXPECT_EQ(added.ComputedPoints()[i].y, whole.ComputedPoints()[i].y);
        EXPECT_EQ(added.ComputedPoints()[i].speed, whole.ComputedPoints()[i].speed);
        EXPECT_EQ(added.ComputedPoints()[i].distance, whole.ComputedPoints()[i].distance);
    }
    // A point put before the end, or added to a closed or smooth path, computes the path again.
    CPath inserted = MakePath({{0, 0}, {100, 0}}, 0, false);
    inserted.InsertPoint(1, 50, 50, 100);
    // The detour by (50, 50) makes two legs of sqrt(5000) in place of the straight 100.
    EXPECT_FLOAT_EQ(inserted.GetLength(), 2 * std::sqrt(5000.0f));
    CPath closed = MakePath({{0, 0}, {100, 0}, {100, 100}}, 0, true);
    // The third point must replace the closing leg of the two-point path. Extending in place would
    // leave that leg in the length.
    EXPECT_FLOAT_EQ(closed.GetLength(), 200.0f + std::sqrt(20000.0f));
}

TEST(Paths, PointSpeedsAreInterpolatedAlongThePath)
{
    CPath path = MakePath({}, 0, false);
    path.AddPoint(0, 0, 50);
    path.AddPoint(10, 0, 150);
    // Halfway between 50 and 150 is 100; a quarter of the way is 50 + 0.25 * 100 = 75.
    EXPECT_FLOAT_EQ(path.SpeedPosition(0.5f), 100.0f);
    EXPECT_FLOAT_EQ(path.SpeedPosition(0.25f), 75.0f);
    CPath empty;
    // Starting values that differ from the expected ones show that an empty path still writes its
    // three outputs: the origin and speed 100.
    float x = 1, y = 1, speed = 0;
    empty.GetPosition(0.5f, &x, &y, &speed);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(speed, 100.0f);
}

// The computed points of a smooth piece lie on the quadratic curve between the midpoints.
TEST(Paths, SmoothPathsFollowTheQuadraticCurveThroughTheMidpoints)
{
    CPath open = MakePath({{0, 0}, {100, 0}, {100, 100}}, 1, false, 2);
    // Start, the three points of one piece of depth 2, end.
    const auto& c = open.ComputedPoints();
    // Depth 2 halves the piece twice, which leaves inner points at t = 1/4, 1/2 and 3/4 between
    // the two path ends.
    ASSERT_EQ(c.size(), 5u);
    const float expected[][2] = {{0, 0}, {71.875f, 3.125f}, {87.5f, 12.5f}, {96.875f, 28.125f}, {100, 100}};
    // Curve from S = (50, 0) by C = (100, 0) to E = (100, 50): B(t) = (1-t)^2 S + 2t(1-t) C + t^2 E.
    for (size_t i = 0; i < c.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(c[i].x, expected[i][0], 1e-4);
        EXPECT_NEAR(c[i].y, expected[i][1], 1e-4);
    }
    // At t = 0.25, x is 0.5625 * 50 + 0.375 * 100 + 0.0625 * 100 = 71.875 and y is 0.0625 * 50 =
    // 3.125, the second row of the table.
    const auto on = [](float t) {
        return Point{(1 - t) * (1 - t) * 50 + 2 * t * (1 - t) * 100 + t * t * 100, t * t * 50};
    };
    EXPECT_NEAR(c[2].x, on(0.5f).x, 1e-4);
    EXPECT_NEAR(c[2].y, on(0.5f).y, 1e-4);
    EXPECT_NEAR(c[1].x, on(0.25f).x, 1e-4);
    EXPECT_NEAR(c[3].y, on(0.75f).y, 1e-4);

    CPath full = MakePath({{0, 0}, {100, 0}, {100, 100}}, 1, false, 8);
    EXPECT_GT(full.ComputedPoints().size(), 20u);
    // Longer than the chords' sum from (0,0) over the midpoints, shorter than the polyline.
    EXPECT_GT(full.GetLength(), 50.0f + std::sqrt(5000.0f) + 50.0f);
    EXPECT_LT(full.GetLength(), 200.0f);

    CPath two = MakePath({{0, 0}, {30, 40}}, 1, false);
    // Two points leave no corner to round, so the smooth kind gives a straight line, here of
    // length 50 from sides 30 and 40.
    EXPECT_EQ(two.ComputedPoints().size(), 2u);
    EXPECT_FLOAT_EQ(two.GetLength(), 50.0f);
}

TEST(Paths, ClosedSmoothPathsEndWhereTheyBegin)
{
    CPath square = MakePath({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1, true);
    const auto& c = square.ComputedPoints();
    ASSERT_GT(c.size(), 8u);
    EXPECT_EQ(c.front().x, c.back().x);
    EXPECT_EQ(c.front().y, c.back().y);
    // The first corner's curve at 1/16: each piece starts one subdivision step after its midpoint.
    EXPECT_FLOAT_EQ(square.XPosition(0), 56.0546875f);
    EXPECT_FLOAT_EQ(square.YPosition(0), 0.1953125f);

    CPath one = MakePath({{5, 5}}, 1, true, 1);
    // At precision 1 the single piece yields one inner point, and closing the path repeats it, so
    // the length is 0.
    EXPECT_EQ(one.ComputedPoints().size(), 2u);
    EXPECT_EQ(one.GetLength(), 0.0f);
    CPath flat = MakePath({{0, 0}, {100, 0}}, 1, true, 0);
    // Precision 0 cuts no inner points, and a closed smooth path has nothing else to hold.
    EXPECT_TRUE(flat.ComputedPoints().empty());
}

TEST(Paths, EditingRebuildsAndGuardsItsIndices)
{
    CPath path = MakePath({{0, 0}, {10, 0}, {10, 10}}, 0, false);
    // With three points, index 4 is too far for an insertion, 3 for a change, and -1 is below the
    // range. The three calls must leave the path alone.
    path.InsertPoint(4, 1, 1, 1);
    path.ChangePoint(3, 1, 1, 1);
    path.DeletePoint(-1);
    EXPECT_EQ(path.GetCount(), 3);
    path.InsertPoint(0, 0, -10, 100);
    // The new first point adds a leg of 10 to the two legs of 10 already there.
    EXPECT_FLOAT_EQ(path.GetLength(), 30.0f);
    path.DeletePoint(0);
    // The path is now (10, 10), (10, 0), (0, 0). The edits that follow build on each other's
    // results, so changing one alters the expected values of those after it.
    path.Reverse();
    EXPECT_EQ(path.Points().front().y, 10.0f);
    EXPECT_EQ(path.Points().back().x, 0.0f);
    path.Shift(5, 5);
    EXPECT_EQ(path.Points().back().x, 5.0f);
    path.Mirror(); // about centre x 10
    EXPECT_EQ(path.Points().back().x, 15.0f);
    path.Flip(); // about centre y 10
    EXPECT_EQ(path.Points().front().y, 5.0f);
    // Scaling works about the centre (10, 10), not the origin: x goes from 5 to 10 - 2 * 5 = 0 and
    // y from 5 to 10 - 3 * 5 = -5.
    path.Scale(2, 3);
    EXPECT_EQ(path.Points().front().x, 0.0f);
    EXPECT_EQ(path.Points().front().y, -5.0f);
    path.Rotate(90); // about (10, 10): (0, -5) is (-10, -15) from it, turned to (-15, 10)
    EXPECT_NEAR(path.Points().front().x, -5.0f, 1e-4);
    EXPECT_NEAR(path.Points().front().y, 20.0f, 1e-4);

    path.SetKind(5);
    // A kind outside the known ones reads back as 0, the straight kind, while precision is held to
    // 0 to 8.
    EXPECT_EQ(path.GetKind(), 0);
    path.SetPrecision(12);
    EXPECT_EQ(path.GetPrecision(), 8);
    path.SetPrecision(-3);
    EXPECT_EQ(path.GetPrecision(), 0);

    CPath other = MakePath({{1, 2}}, 1, true, 3);
    path.Append(&other);
    EXPECT_EQ(path.GetCount(), 4);
    path.Append(nullptr);
    EXPECT_EQ(path.GetCount(), 4);
    path.Assign(&other);
    // Assign replaces the points and takes over the kind and precision as well, where Append above
    // only adds points.
    EXPECT_EQ(path.GetCount(), 1);
    EXPECT_EQ(path.GetKind(), 1);
    EXPECT_EQ(path.GetPrecision(), 3);
    path.Reverse();
    EXPECT_EQ(path.Points().front().x, 1.0f);
    path.Clear();
    EXPECT_EQ(path.GetCount(), 0);
    EXPECT_EQ(path.GetLength(), 0.0f);
    EXPECT_TRUE(path.ComputedPoints().empty());
}

TEST(Paths, TheTableNamesAddsAssignsAndDeletes)
{
    // The table is global and may hold paths from earlier tests; it must be empty for the ids to
    // start at 0.
    Path_Clear();
    EXPECT_EQ(Path_Add(), 0);
    EXPECT_STREQ(Path_GetName(0), "__newpath0");
    CPath* first = Path_Data(0);
    first->AddPoint(1, 2, 3);
    EXPECT_EQ(Path_GetPoint(first, 0).speed, 3.0f);
    // An index past the end gives a default point at the origin with speed 1 instead of failing.
    EXPECT_EQ(Path_GetPoint(first, 99).x, 0.0f);
    EXPECT_EQ(Path_GetPoint(first, 99).speed, 1.0f);
    EXPECT_EQ(Path_Duplicate(0), 1);
    EXPECT_EQ(Path_Data(1)->GetCount(), 1);
    EXPECT_EQ(Path_Duplicate(5), -1);
    EXPECT_EQ(Path_Find("__newpath1"), 1);
    EXPECT_TRUE(Path_Delete(0));
    EXPECT_FALSE(Path_Delete(0));
    EXPECT_EQ(Path_Find("__newpath0"), -1);
    EXPECT_STREQ(Path_GetName(0), "<undefined>");
    // Deleting empties a slot without closing the gap, so one path exists while the table still
    // counts two slots. Ids already handed out stay valid this way.
    EXPECT_EQ(Path_CountExisting(), 1);
    EXPECT_EQ(Path_Count(), 2);
    EXPECT_EQ(Path_Add(), 2); // deleted slots are not reused
    // The target slot was deleted above, and assigning to it brings it back with a copy of path 1.
    // Ids beyond the table are refused on either side.
    EXPECT_TRUE(Path_Assign(0, 1));
    EXPECT_EQ(Path_Data(0)->GetCount(), 1);
    EXPECT_FALSE(Path_Assign(9, 1));
    EXPECT_FALSE(Path_Assign(0, 9));
    s_errors.clear();
    const KKErrorHandler previous = KKError_SetHandler(Record);
    EXPECT_FALSE(Path_Assign(1, 1));
    // The handler is process-wide, so the previous one goes back before the checks, or later
    // errors would still land in s_errors.
    KKError_SetHandler(previous);
    EXPECT_EQ(s_errors, std::vector<std::string>{"ERROR: Can not assign a path to itself!"});
    Path_Free();
    EXPECT_EQ(Path_Count(), 0);
}

TEST(Paths, TheChunkLoadsEachEntryAsStored)
{
    InstanceGame game("");
    // The empty middle entry must keep its slot: the table counts 3, id 1 does not exist, and the
    // curve is still found at 2.
    game.paths = {PathEntry{"path_line", 0, false, 4, {{0, 0, 100}, {30, 40, 50}}}, std::nullopt,
                  PathEntry{"path_curve", 1, true, 11, {{0, 0}, {64, 0}, {64, 64}}}};
    ASSERT_TRUE(game.Load());
    EXPECT_EQ(Path_Count(), 3);
    EXPECT_EQ(Path_Find("path_curve"), 2);
    EXPECT_FALSE(Path_Exists(1));
    const CPath* line = Path_Data(0);
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->GetClosed());
    EXPECT_FLOAT_EQ(line->GetLength(), 50.0f);
    // Position 1 is the last point, whose stored speed is 50.
    EXPECT_FLOAT_EQ(line->SpeedPosition(1.0f), 50.0f);
    const CPath* curve = Path_Data(2);
    EXPECT_EQ(curve->GetKind(), 1);
    EXPECT_TRUE(curve->GetClosed());
    EXPECT_EQ(curve->GetPrecision(), 11); // as stored, not clamped
}

// A game file's precision is kept, but the curve is cut no finer than precision 8: a huge one
// would otherwise double the points and the nesting without end.
TEST(Paths, AStoredPrecisionBuildsNoFinerThanEight)
{
    InstanceGame game("");
    const std::vector<PathPointEntry> points = {{0, 0, 100}, {64, 0, 100}, {64, 64, 100}};
    game.paths = {PathEntry{"path_huge", 1, true, 0x7FFFFFFF, points}, PathEntry{"path_eight", 1, true, 8, points}};
    ASSERT_TRUE(game.Load());
    EXPECT_EQ(Path_Data(0)->GetPrecision(), 0x7FFFFFFF);
    // Both curves must be cut alike, so their lengths are equal to the last bit even though the
    // stored precisions differ.
    EXPECT_EQ(Path_Data(0)->GetLength(), Path_Data(1)->GetLength());
    EXPECT_GT(Path_Data(0)->GetLength(), 0.0f);
}

TEST(Paths, BrokenChunksFailTheLoad)
{
    InstanceGame game("");
    game.paths = {PathEntry{"path_line", 0, false, 4, {{0, 0, 100}, {30, 40, 50}}}};
    // A good load first proves that the unspoiled bytes work, so the failures below come from the
    // changed word alone. It also leaves a path in the table for the failed loads to remove.
    ASSERT_TRUE(game.Load());
    const std::vector<uint8_t> good = game.Bytes();
    const GameFileReader reader(good);
    ASSERT_TRUE(reader.Has("PATH"));
    const uint32_t body = reader.Get("PATH").body;
    uint32_t entry = 0;
    // The word at body + 4 is the first entry's position counted from the start of the file, so it
    // serves directly as an index into the bytes.
    std::memcpy(&entry, &good[body + 4], 4);
    // Each fault overwrites one 32-bit word: the chunk's first word, the entry's position, or the
    // words at 0 and 16 inside the entry.
    const std::pair<uint32_t, uint32_t> faults[] = {
        {body, 0x40000000u},       {body + 4, 0xFFFFFFF0u},   {entry, 0xFFFFFFF0u},
        {entry + 16, 0x7FFFFFFFu}, {entry + 16, 0xFFFFFFFFu}, {entry + 16, 0x15555556u},
    };
    for (const auto& [at, value] : faults) {
        SCOPED_TRACE(at);
        // A fresh copy each round, so the faults are tested singly and do not pile up.
        std::vector<uint8_t> bad = good;
        std::memcpy(&bad[at], &value, 4);
        EXPECT_FALSE(game.LoadBytes(bad));
        // A failed load must leave an empty table, keeping neither the earlier path nor a
        // half-read one.
        EXPECT_EQ(Path_Count(), 0);
    }
}
