// Grids and planners against real instances: objects 0 Block (not solid), 1 Wall (solid) and
// 2 Child, all with the 16 x 16 square sprite whose origin is its top-left corner; 3 Ghost has none.
#include "Files/Function/GameFamily_Fixture.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_MotionPlanning.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Motion/Motion_Planner.h"
#include "Files/Object/Object_CollisionQuery.h"
#include "Files/Path/Path_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "support/PathPoints.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {
const char* const kNoPath = "Trying to assign to a non-existing path.";

// SetUp gives each test one new path, and TearDown empties the global tables of grids, paths and
// data structures. Tests depend on that when they use pathId + 1 or pathId + 3 as an id that names
// no path.
class MotionPlanningTest : public GameFamilyTest {
protected:
    void SetUp() override
    {
        GameFamilyTest::SetUp();
        static bool registered = false;
        if (!registered) {
            InitMotionPlanningFunctions();
            InitDSFunctions();
            registered = true;
        }
        pathId = Path_Add();
        path = Path_Data(pathId);
    }
    void TearDown() override
    {
        Motion_Grid_DestroyAll();
        Path_Clear();
        DS_FreeAll();
        // These settings are global, and PotentialStepTurnsWithinTheLimit sets them all to zero.
        // Putting them back lets the other potential tests start from the same values in whatever
        // order they run.
        Motion_PotentialSettings(30, 10, 3, true);
        GameFamilyTest::TearDown();
    }
    // For calls that must succeed: an unregistered name or a raised error fails the test. Calls
    // that should be refused go through CallBuiltin directly, so that their errors can be read.
    static double Run(const char* name, const std::vector<BuiltinArg>& args, CInstance* self = nullptr)
    {
        const BuiltinCall call = CallBuiltin(name, args, self);
        EXPECT_TRUE(call.called) << name;
        EXPECT_TRUE(call.errors.empty()) << name << ": " << (call.errors.empty() ? "" : call.errors[0]);
        return call.Number();
    }

    int32_t pathId = -1;
    CPath* path = nullptr;
};

TEST_F(MotionPlanningTest, AddInstancesMarksCoveredCellsAndPathGoesAround)
{
    // A 6 x 4 grid of 10-pixel cells; a wall covering x 20..35, y 0..15 takes columns 2 and 3 of
    // rows 0 and 1, a second one at (40, 30) columns 4 and 5 of row 3.
    Make(1, 20, 0);
    Make(1, 40, 30);
    CInstance* hidden = Make(1, 0, 20);
    // Were it active, this wall would cover x 0..15, y 20..35 and forbid columns 0 and 1 of rows 2
    // and 3, right across the route expected below.
    hidden->m_instanceFlags |= INSTANCE_DEACTIVATED;
    Make(0, 0, 0); // another object: not added
    const double grid = Run("mp_grid_create", {0, 0, 6, 4, 10, 10});
    Run("mp_grid_add_instances", {grid, 1, false});
    const std::vector<std::string> expected = {"..##..", "..##..", "......", "....##"};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(Run("mp_grid_get_cell", {grid, x, y}), expected[size_t(y)][size_t(x)] == '#' ? -1 : 0)
                << x << "," << y;

    // The last argument forbids diagonal moves. Other routes also take nine moves, such as one
    // that climbs column 5 instead of 4, so the exact list also pins which of the equal routes is
    // chosen.
    EXPECT_EQ(Run("mp_grid_path", {grid, pathId, 5, 5, 55, 5, false}), 1.0);
    // Nine moves: down to row 2 under the first wall, along it, and up column 4 beside the second.
    EXPECT_EQ(PointsOf(*path),
              (Points{{5, 5}, {5, 15}, {5, 25}, {15, 25}, {25, 25}, {35, 25}, {45, 25}, {45, 15}, {45, 5}, {55, 5}}));
}

TEST_F(MotionPlanningTest, GridBuiltinsRefuseBadInput)
{
    // A million by a million is 10^12 cells, more than a 32-bit product can hold, so the size has
    // to be refused before any memory is sized from it.
    const BuiltinCall huge = CallBuiltin("mp_grid_create", {0, 0, 1000000, 1000000, 1, 1});
    EXPECT_EQ(huge.Number(), -1.0);
    ASSERT_EQ(huge.errors.size(), 1u);
    EXPECT_NE(huge.errors[0].find("mp_grid_create"), std::string::npos);
    const BuiltinCall zeroCell = CallBuiltin("mp_grid_create", {0, 0, 4, 4, 0, 8});
    EXPECT_EQ(zeroCell.Number(), -1.0);
    EXPECT_EQ(zeroCell.errors.size(), 1u);

    const double grid = Run("mp_grid_create", {0, 0, 2, 2, 8, 8});
    const BuiltinCall noPath = CallBuiltin("mp_grid_path", {grid, pathId + 1, 1, 1, 9, 9, true});
    ASSERT_EQ(noPath.errors.size(), 1u);
    EXPECT_EQ(noPath.errors[0], kNoPath);
    // A missing grid is treated more mildly than a missing path: the call returns 0 and raises
    // nothing, as Run checks.
    EXPECT_EQ(Run("mp_grid_path", {grid + 1, pathId, 1, 1, 9, 9, true}), 0.0);
    // Column 2 is one past the end of a two-column grid. Out of range reads -1, the same value as
    // a forbidden cell, so a caller can't tell the two apart.
    EXPECT_EQ(Run("mp_grid_get_cell", {grid, 2, 0}), -1.0);
    Run("mp_grid_add_cell", {grid, -1, 5});
    Run("mp_grid_destroy", {grid});
    EXPECT_EQ(Run("mp_grid_get_cell", {grid, 0, 0}), -1.0);
    EXPECT_EQ(Run("mp_grid_create", {0, 0, 2, 2, 8, 8}), grid);
}

TEST_F(MotionPlanningTest, ToDsGridCopiesCellsOfTheSameSize)
{
    const double grid = Run("mp_grid_create", {0, 0, 3, 2, 8, 8});
    Run("mp_grid_add_cell", {grid, 2, 1});
    const double same = Run("ds_grid_create", {3, 2});
    // Six cells like the source, but with width and height swapped, so a check of the cell count
    // alone would let it through.
    const double other = Run("ds_grid_create", {2, 3});
    Run("mp_grid_to_ds_grid", {grid, same});
    EXPECT_EQ(Run("ds_grid_get", {same, 2, 1}), -1.0);
    EXPECT_EQ(Run("ds_grid_get", {same, 1, 1}), 0.0);
    const BuiltinCall mismatch = CallBuiltin("mp_grid_to_ds_grid", {grid, other});
    ASSERT_EQ(mismatch.errors.size(), 1u);
    EXPECT_EQ(mismatch.errors[0], "Error, grid sizes do not match (mp_grid_to_ds_grid) ");
    const BuiltinCall missing = CallBuiltin("mp_grid_to_ds_grid", {grid, 99});
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(missing.errors[0], "Invalid source or destination grid");
    // Registered with one argument, it still reads two: a call with one gets the second padded, an
    // undefined value that the argument check refuses.
    const BuiltinCall alone = CallBuiltin("mp_grid_to_ds_grid", {grid});
    ASSERT_EQ(alone.errors.size(), 1u);
    EXPECT_EQ(alone.errors[0], "mp_grid_to_ds_grid argument 2 incorrect type (undefined) expecting a Number (KKGI32)");
}

TEST_F(MotionPlanningTest, LinearStepObstacleModes)
{
    // A non-solid Block stands between self and the goal, 10 pixels on.
    Make(0, 116, 100);
    // Self covers x 100..115 and the Block starts at 116, so a full step to 110 would overlap it.
    // Whether self moves therefore shows whether the Block counted as an obstacle.
    struct Case {
        const char* name;
        BuiltinArg last;
        bool moves;
    };
    const Case cases[] = {
        {"mp_linear_step", false, true},     // only solid instances count
        {"mp_linear_step", true, false},     // every instance counts
        {"mp_linear_step_object", 0, false}, // Blocks count
        {"mp_linear_step_object", 1, true},  // only Walls count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " moves " << c.moves);
        CInstance* self = Make(2, 100, 100);
        EXPECT_EQ(Run(c.name, {200, 100, 10, c.last}, self), 0.0);
        EXPECT_EQ(self->m_x, c.moves ? 110.0f : 100.0f);
        // Left active, this Child would still stand near the start, and the next case could be
        // blocked by it instead of by the Block.
        self->m_instanceFlags |= INSTANCE_DEACTIVATED;
    }
}

TEST_F(MotionPlanningTest, LinearStepToABlockedGoalReportsReached)
{
    // At the goal self would cover x 105..120, right on the wall. The goal is only 5 away, within
    // one step of 10, and the call returns 1 although self stays at 100.
    Make(1, 105, 100);
    CInstance* self = Make(0, 100, 100);
    EXPECT_EQ(Run("mp_linear_step", {105, 100, 10, false}, self), 1.0);
    EXPECT_EQ(self->m_x, 100.0f);
    EXPECT_EQ(Run("mp_linear_step", {100, 100, 10, false}, self), 1.0);
}

TEST_F(MotionPlanningTest, LinearPathStopsAtTheFirstObstacle)
{
    // Self is 16 wide: at x 30 it ends at 45 and is clear, at 40 it would end at 55 and overlap
    // the wall. The path therefore stops at 30, and its points are kept although the result is 0.
    Make(1, 50, 100);
    CInstance* self = Make(0, 0, 100);
    self->SetDirection(123);
    EXPECT_EQ(Run("mp_linear_path", {pathId, 200, 100, 10, false}, self), 0.0);
    EXPECT_EQ(PointsOf(*path), (Points{{0, 100}, {10, 100}, {20, 100}, {30, 100}}));
    EXPECT_EQ(self->m_x, 0.0f);
    EXPECT_EQ(self->m_y, 100.0f);
    EXPECT_EQ(self->m_direction, 123.0f);

    // Only Child instances count: the last step is shorter and the goal ends the path.
    EXPECT_EQ(Run("mp_linear_path_object", {pathId, 0, 125, 10, 2}, self), 1.0);
    // The points of the previous call are gone, so each call rebuilds the path. From y 120 only 5
    // pixels remain, less than the step of 10.
    EXPECT_EQ(PointsOf(*path), (Points{{0, 100}, {0, 110}, {0, 120}, {0, 125}}));
    EXPECT_EQ(self->m_y, 100.0f);
    EXPECT_EQ(CallBuiltin("mp_linear_path", {pathId + 3, 0, 0, 1, false}, self).errors,
              std::vector<std::string>{kNoPath});
}

TEST_F(MotionPlanningTest, PotentialStepTurnsWithinTheLimit)
{
    CInstance* self = Make(0, 100, 100);
    EXPECT_EQ(Run("mp_potential_step", {200, 100, 5, false}, self), 0.0);
    EXPECT_FLOAT_EQ(self->m_x, 105.0f);
    EXPECT_FLOAT_EQ(self->m_y, 100.0f);

    // Facing away from the goal: the first candidate within 30 degrees of the heading is -150.
    self->SetPosition(100, 100);
    self->SetDirection(180);
    EXPECT_EQ(Run("mp_potential_step", {200, 100, 10, false}, self), 0.0);
    // -150 is the same heading as 210. Going out from the goal's direction 0 in steps of 10, 140
    // is still 40 degrees away from 180, while 150 is exactly 30 away, so the limit itself is
    // allowed.
    EXPECT_NEAR(self->m_direction, 210.0f, 1e-3);
    EXPECT_NEAR(self->m_x, 100.0f + 10.0f * std::cos(210.0f * 3.1415927f / 180.0f), 1e-3);
    EXPECT_NEAR(self->m_y, 100.0f - 10.0f * std::sin(210.0f * 3.1415927f / 180.0f), 1e-3);

    Run("mp_potential_settings", {0, 0, 0, 0});
    EXPECT_EQ(Motion_GetPotentialSettings().maxrot, 1.0f);
    EXPECT_FALSE(Motion_GetPotentialSettings().onspot);
}

TEST_F(MotionPlanningTest, PotentialStepsWalkAroundAWall)
{
    // A tall wall between self and the goal; every step must stay clear of it.
    CInstance* wall = Make(1, 150, 40);
    // Eight times 16 makes the wall 128 high, from y 40 to 167. Self, starting at y 100, has to
    // get up to 24 or down to 168 to pass it.
    wall->SetImageYScale(8);
    CInstance* self = Make(0, 100, 100);
    bool reached = false;
    for (int step = 0; step < 1000 && !reached; ++step) {
        reached = Run("mp_potential_step", {260, 100, 4, false}, self) == 1.0;
        ASSERT_TRUE(Command_PlaceFree(self, self->m_x, self->m_y)) << "step " << step;
    }
    EXPECT_TRUE(reached);
    EXPECT_EQ(self->m_x, 260.0f);
    EXPECT_EQ(self->m_y, 100.0f);
}

TEST_F(MotionPlanningTest, PotentialPathRestoresSelfAndGivesUpWithoutProgress)
{
    CInstance* self = Make(0, 100, 100);
    self->SetDirection(10);
    EXPECT_EQ(Run("mp_potential_path", {pathId, 140, 100, 10, 2, false}, self), 1.0);
    EXPECT_EQ(PointsOf(*path), (Points{{100, 100}, {110, 100}, {120, 100}, {130, 100}, {140, 100}}));
    EXPECT_EQ(self->m_x, 100.0f);
    EXPECT_EQ(self->m_direction, 10.0f);

    // Inside a huge wall nothing is free: 101 unchanged lengths, then false.
    CInstance* wall = Make(1, 0, 0);
    wall->SetImageXScale(100);
    wall->SetImageYScale(100);
    EXPECT_EQ(Run("mp_potential_path_object", {pathId, 300, 100, 10, 2, 1}, self), 0.0);
    // The starting point plus 101 repeats of it makes 102.
    EXPECT_EQ(PointsOf(*path).size(), 102u);
    EXPECT_EQ(PointsOf(*path).back(), std::make_pair(100.0f, 100.0f));
    EXPECT_EQ(self->m_direction, 10.0f);
    EXPECT_EQ(Run("mp_potential_path", {pathId, 300, 100, 10, 0.5, false}, self), 0.0);
}
} // namespace

namespace {
TEST_F(MotionPlanningTest, BuiltinsRegisteredInOrderWithTheirCounts)
{
    // mp_grid_to_ds_grid reads two arguments, so it takes two.
    const std::pair<const char*, int32_t> rows[] = {
        {"mp_linear_step", 4},
        {"mp_linear_step_object", 4},
        {"mp_linear_path", 5},
        {"mp_linear_path_object", 5},
        {"mp_potential_settings", 4},
        {"mp_potential_step", 4},
        {"mp_potential_step_object", 4},
        {"mp_potential_path", 6},
        {"mp_potential_path_object", 6},
        {"mp_grid_create", 6},
        {"mp_grid_destroy", 1},
        {"mp_grid_clear_all", 1},
        {"mp_grid_clear_cell", 3},
        {"mp_grid_clear_rectangle", 5},
        {"mp_grid_add_cell", 3},
        {"mp_grid_get_cell", 3},
        {"mp_grid_add_rectangle", 5},
        {"mp_grid_add_instances", 3},
        {"mp_grid_path", 7},
        {"mp_grid_draw", 1},
        {"mp_grid_to_ds_grid", 1},
    };
    // Ids are compared relative to the first row's, so the test doesn't depend on how many
    // built-ins came before. mp_linear_path, at index 2, must have first + 2; a registration
    // slipped in between would move every later row.
    int32_t first = -1;
    ASSERT_TRUE(Function_Find(rows[0].first, &first));
    for (size_t i = 0; i < std::size(rows); ++i) {
        int32_t id = -1;
        ASSERT_TRUE(Function_Find(rows[i].first, &id)) << rows[i].first;
        EXPECT_EQ(id, first + static_cast<int32_t>(i)) << rows[i].first;
        EXPECT_EQ(Function_GetArgCount(id), rows[i].second) << rows[i].first;
    }
}
} // namespace
