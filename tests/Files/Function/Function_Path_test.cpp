// The path_* built-ins over the path table: registration, queries, edits, the missing-path
// defaults and the four functions that raise errors.
#include "support/BuiltinHarness.h"
#include "support/ExpectedResult.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Path.h"
#include "Files/Path/Path_Main.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {
// Empties the built-in registry and the path table around each test. Path ids therefore start at 0
// again, which the tables rely on when they write the id as a plain 0.
class PathFunctions : public testing::Test {
protected:
    void SetUp() override
    {
        // Whatever an earlier test registered is dropped first, because the registration test
        // compares the complete list with the path family.
        Function_Free();
        InitPathFunctions();
        Path_Clear();
    }
    void TearDown() override
    {
        Path_Clear();
        Function_Free();
    }
    // Path 0: (0, 0) speed 100, (10, 0) speed 100, (10, 20) speed 50, straight and open: length 30.
    static int32_t MakeCorner()
    {
        const int32_t id = Path_Add();
        CPath* path = Path_Data(id);
        path->AddPoint(0, 0, 100);
        path->AddPoint(10, 0, 100);
        path->AddPoint(10, 20, 50);
        // A new path starts closed, as the path_add case shows. Left that way, the corner would
        // also count the way back to (0, 0) and measure about 52.36 instead of 30.
        path->SetClosed(false);
        return id;
    }
    // Reads a numeric result and checks on the way that the built-in exists and reported nothing.
    // The checks are not fatal, so the caller still gets a number to compare and its own check
    // adds to the report.
    static double Number(const char* name, const std::vector<BuiltinArg>& args)
    {
        const BuiltinCall call = CallBuiltin(name, args);
        EXPECT_TRUE(call.called) << name;
        EXPECT_TRUE(call.errors.empty()) << name;
        return call.Number();
    }
};
} // namespace

TEST_F(PathFunctions, RegistersTheFamilyInOrderWithItsCounts)
{
    // The second value of each pair is the argument count given at registration. The lists are
    // compared as vectors, so a changed order, a wrong count and an extra or absent name each fail
    // the test.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"path_exists", 1},          {"path_get_name", 1},     {"path_get_length", 1},
        {"path_get_kind", 1},        {"path_get_closed", 1},   {"path_get_precision", 1},
        {"path_get_number", 1},      {"path_get_point_x", 2},  {"path_get_point_y", 2},
        {"path_get_point_speed", 2}, {"path_get_x", 2},        {"path_get_y", 2},
        {"path_get_speed", 2},       {"path_add", 0},          {"path_duplicate", 1},
        {"path_assign", 2},          {"path_append", 2},       {"path_delete", 1},
        {"path_add_point", 4},       {"path_insert_point", 5}, {"path_change_point", 5},
        {"path_delete_point", 2},    {"path_clear_points", 1}, {"path_reverse", 1},
        {"path_mirror", 1},          {"path_flip", 1},         {"path_rotate", 2},
        {"path_rescale", 3},         {"path_shift", 3},        {"path_set_kind", 2},
        {"path_set_closed", 2},      {"path_set_precision", 2}};
    EXPECT_EQ(RegisteredBuiltinList(), expected);
}

TEST_F(PathFunctions, QueriesReadTheControlPointsAndTheShape)
{
    MakeCorner();
    // Half of the length 30 is 15. The first span uses 10, so 5 of the second span's 20 remain, a
    // fraction of 0.25. That gives y = 0.25 * 20 = 5 and speed 100 + 0.25 * (50 - 100) = 87.5.
    // Positions outside 0 to 1 are held at the ends: 4 reads the last point and -2 the first.
    RunBuiltinCases({
        {"path_exists", {0}, Num(1)},
        {"path_get_name", {0}, Str("__newpath0")},
        {"path_get_length", {0}, Num(30)},
        {"path_get_kind", {0}, Num(0)},
        {"path_get_closed", {0}, Num(0)},
        {"path_get_precision", {0}, Num(4)},
        {"path_get_number", {0}, Num(3)},
        {"path_get_point_x", {0, 2}, Num(10)},
        {"path_get_point_y", {0, 2}, Num(20)},
        {"path_get_point_speed", {0, 2}, Num(50)},
        // Outside 0 .. count-1: the default point (0, 0) with speed 1.
        {"path_get_point_x", {0, 5}, Num(0)},
        {"path_get_point_y", {0, -1}, Num(0)},
        {"path_get_point_speed", {0, 5}, Num(1)},
        // Half way (15 of 30) is a quarter into the second span.
        {"path_get_x", {0, 0.5}, Num(10)},
        {"path_get_y", {0, 0.5}, Num(5)},
        {"path_get_speed", {0, 0.5}, Num(87.5)},
        {"path_get_x", {0, 1}, Num(10)},
        {"path_get_y", {0, 4}, Num(20)},
        {"path_get_y", {0, -2}, Num(0)},
    });
}

TEST_F(PathFunctions, AMissingPathAnswersTheDefaultsAndEditsDoNothing)
{
    MakeCorner();
    ASSERT_TRUE(Path_Delete(0));
    // Three ways for a path to be absent: 0 is a slot emptied by the delete above, -1 lies below
    // the table and 7 beyond its end. They must all behave alike.
    for (const int32_t id : {0, -1, 7}) {
        SCOPED_TRACE(id);
        // The default is -1 for most queries, but path_exists and path_get_closed answer 0 and the
        // name is "<undefined>". Edits return undefined and raise no error.
        RunBuiltinCases({
            {"path_exists", {id}, Num(0)},
            {"path_get_name", {id}, Str("<undefined>")},
            {"path_get_length", {id}, Num(-1)},
            {"path_get_kind", {id}, Num(-1)},
            {"path_get_closed", {id}, Num(0)},
            {"path_get_precision", {id}, Num(-1)},
            {"path_get_number", {id}, Num(-1)},
            {"path_get_point_x", {id, 0}, Num(-1)},
            {"path_get_point_y", {id, 0}, Num(-1)},
            {"path_get_point_speed", {id, 0}, Num(-1)},
            {"path_get_x", {id, 0.5}, Num(-1)},
            {"path_get_y", {id, 0.5}, Num(-1)},
            {"path_get_speed", {id, 0.5}, Num(-1)},
            {"path_add_point", {id, 1, 2, 100}, Undef()},
            {"path_insert_point", {id, 0, 1, 2, 100}, Undef()},
            {"path_change_point", {id, 0, 1, 2, 100}, Undef()},
            {"path_delete_point", {id, 0}, Undef()},
            {"path_clear_points", {id}, Undef()},
            {"path_reverse", {id}, Undef()},
            {"path_mirror", {id}, Undef()},
            {"path_flip", {id}, Undef()},
            {"path_rotate", {id, 45}, Undef()},
            {"path_rescale", {id, 2, 2}, Undef()},
            {"path_shift", {id, 3, 3}, Undef()},
            {"path_set_kind", {id, 1}, Undef()},
            {"path_set_closed", {id, 1}, Undef()},
            {"path_set_precision", {id, 2}, Undef()},
        });
    }
    EXPECT_FALSE(Path_Exists(0));
    // A deleted path keeps its slot, so the count stays 1, and none of the edits above may have
    // grown the table or filled the slot again.
    EXPECT_EQ(Path_Count(), 1);
}

TEST_F(PathFunctions, EditsChangeThePointsAndTheLength)
{
    // One edit applied to a fresh corner path, with the complete state expected afterwards. An
    // edit that must be ignored lists the unchanged corner and length 30.
    struct Edit {
        const char* name;
        std::vector<BuiltinArg> args;
        // The point list afterwards as x, y, speed triples, and the length.
        std::vector<float> points;
        double length;
    };
    // Insertion accepts indexes 0 to count, so 3 appends to three points while 4 and -1 are
    // ignored; change and delete stop at count - 1. Mirror maps x to 10 - x and flip maps y to 20
    // - y. Rescaling (0, 0) by 2 and 0.5 about the centre gives 5 - 5 * 2 = -5 and 10 - 10 * 0.5 =
    // 5. The spans become 20 and 10, so the length is still 30.
    const std::vector<Edit> edits = {
        {"path_add_point", {0, 0, 20, 70}, {0, 0, 100, 10, 0, 100, 10, 20, 50, 0, 20, 70}, 40},
        {"path_insert_point", {0, 1, 5, 0, 60}, {0, 0, 100, 5, 0, 60, 10, 0, 100, 10, 20, 50}, 30},
        {"path_insert_point", {0, 3, 10, 30, 60}, {0, 0, 100, 10, 0, 100, 10, 20, 50, 10, 30, 60}, 40},
        {"path_insert_point", {0, 4, 1, 1, 1}, {0, 0, 100, 10, 0, 100, 10, 20, 50}, 30},
        {"path_insert_point", {0, -1, 1, 1, 1}, {0, 0, 100, 10, 0, 100, 10, 20, 50}, 30},
        {"path_change_point", {0, 2, 10, 10, 40}, {0, 0, 100, 10, 0, 100, 10, 10, 40}, 20},
        {"path_change_point", {0, 3, 1, 1, 1}, {0, 0, 100, 10, 0, 100, 10, 20, 50}, 30},
        {"path_delete_point", {0, 1}, {0, 0, 100, 10, 20, 50}, 22.360679774997898},
        {"path_delete_point", {0, 3}, {0, 0, 100, 10, 0, 100, 10, 20, 50}, 30},
        {"path_clear_points", {0}, {}, 0},
        {"path_reverse", {0}, {10, 20, 50, 10, 0, 100, 0, 0, 100}, 30},
        // Centre (5, 10).
        {"path_mirror", {0}, {10, 0, 100, 0, 0, 100, 0, 20, 50}, 30},
        {"path_flip", {0}, {0, 20, 100, 10, 20, 100, 10, 0, 50}, 30},
        {"path_rescale", {0, 2, 0.5}, {-5, 5, 100, 15, 5, 100, 15, 15, 50}, 30},
        {"path_shift", {0, 3, -4}, {3, -4, 100, 13, -4, 100, 13, 16, 50}, 30},
        // Closing adds the way back to the first point.
        {"path_set_closed", {0, 1}, {0, 0, 100, 10, 0, 100, 10, 20, 50}, 30 + 22.360679774997898},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        // Rows must not build on each other, and clearing also makes the new corner path 0, the id
        // written in the arguments.
        Path_Clear();
        MakeCorner();
        const BuiltinCall call = CallBuiltin(edit.name, edit.args);
        ASSERT_TRUE(call.called);
        EXPECT_EQ(call.Kind(), uint32_t(KIND_UNDEFINED));
        EXPECT_TRUE(call.errors.empty());
        std::vector<float> points;
        for (const PathPoint& p : Path_Data(0)->Points())
            points.insert(points.end(), {p.x, p.y, p.speed});
        // The floats are compared exactly, which works because the expected coordinates and speeds
        // are whole numbers. The length may involve a square root, such as sqrt(10 * 10 + 20 * 20)
        // = 22.36, so it gets a tolerance.
        EXPECT_EQ(points, edit.points);
        EXPECT_NEAR(Number("path_get_length", {0}), edit.length, 1e-4);
    }
}

TEST_F(PathFunctions, RotateTurnsAboutTheCentreCounterClockwiseOnScreen)
{
    const int32_t id = Path_Add();
    Path_Data(id)->AddPoint(0, 0, 100);
    Path_Data(id)->AddPoint(10, 0, 100);
    // The centre is (5, 0). A quarter turn takes the left point (0, 0) to (5, 5) and the right
    // point (10, 0) to (5, -5). With y growing downwards, the right point has moved up, which is
    // counter-clockwise to the viewer.
    CallBuiltin("path_rotate", {id, 90});
    EXPECT_NEAR(Number("path_get_point_x", {id, 0}), 5, 1e-5);
    EXPECT_NEAR(Number("path_get_point_y", {id, 0}), 5, 1e-5);
    EXPECT_NEAR(Number("path_get_point_x", {id, 1}), 5, 1e-5);
    EXPECT_NEAR(Number("path_get_point_y", {id, 1}), -5, 1e-5);
}

TEST_F(PathFunctions, KindClosedAndPrecisionAreKeptInRange)
{
    MakeCorner();
    // Out-of-range values are treated in two ways. A kind other than 0 or 1 falls back to 0, while
    // precision is clamped to 0 to 8, so 12 becomes 8 and -3 becomes 0. The rows share one path
    // and run in order; the last one leaves it open.
    const struct {
        const char* setter;
        double value;
        const char* getter;
        double stored;
    } cases[] = {
        {"path_set_kind", 1, "path_get_kind", 1},
        {"path_set_kind", 2, "path_get_kind", 0},
        {"path_set_kind", -1, "path_get_kind", 0},
        {"path_set_precision", 12, "path_get_precision", 8},
        {"path_set_precision", -3, "path_get_precision", 0},
        {"path_set_precision", 6, "path_get_precision", 6},
        {"path_set_closed", 1, "path_get_closed", 1},
        {"path_set_closed", 0, "path_get_closed", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setter) + " " + std::to_string(c.value));
        CallBuiltin(c.setter, {0, c.value});
        EXPECT_EQ(Number(c.getter, {0}), c.stored);
    }
    // A smooth path is rebuilt from curve points: still from (0, 0) towards (10, 20), but shorter
    // than the straight corner.
    CallBuiltin("path_set_kind", {0, 1});
    // The path is open again here, so its length can be compared with the open corner's 30 without
    // a closing span.
    EXPECT_LT(Number("path_get_length", {0}), 30);
}

TEST_F(PathFunctions, AddDuplicateAssignAppendAndDelete)
{
    RunBuiltinCases({{"path_add", {}, Num(0)}, {"path_get_name", {0}, Str("__newpath0")}, {"path_get_closed", {0}, Num(1)}});
    // The path added above took id 0, so the table is emptied to let the corner be path 0 again.
    Path_Clear();
    MakeCorner();
    // The rows form one sequence, each relying on the state left by those before. Appending 3
    // points to 3 gives 6, and index 5 is the last copied point with y 20. Assigning copies points
    // but leaves the target its own name, and path 2 keeps its 6 points after path 1 is deleted. A
    // later path_add answers 3, so the freed id 1 is not handed out again.
    RunBuiltinCases({
        {"path_duplicate", {0}, Num(1)},
        {"path_get_name", {1}, Str("__newpath1")},
        {"path_get_number", {1}, Num(3)},
        {"path_get_length", {1}, Num(30)},
        {"path_get_closed", {1}, Num(0)},
        {"path_append", {1, 0}, Undef()},
        {"path_get_number", {1}, Num(6)},
        {"path_get_point_y", {1, 5}, Num(20)},
        {"path_get_number", {0}, Num(3)},
        {"path_add", {}, Num(2)},
        {"path_assign", {2, 1}, Undef()},
        {"path_get_number", {2}, Num(6)},
        {"path_get_name", {2}, Str("__newpath2")},
        {"path_delete", {1}, Num(1)},
        {"path_exists", {1}, Num(0)},
        {"path_get_number", {2}, Num(6)},
        // The emptied slot stays; assigning into it makes the path again.
        {"path_add", {}, Num(3)},
        {"path_assign", {1, 0}, Undef()},
        {"path_get_number", {1}, Num(3)},
    });
}

TEST_F(PathFunctions, MissingPathsInTheCreatingFunctionsRaiseErrors)
{
    MakeCorner();
    // The message depends on the side that is absent for path_append, but path_assign uses one
    // message for both. Failing calls with a numeric result answer 0.
    RunBuiltinCases({
        {"path_duplicate", {4}, Num(0, "Trying to duplicate non-existing path.")},
        {"path_delete", {4}, Num(0, "Trying to delete non-existing path.")},
        {"path_delete", {-1}, Num(0, "Trying to delete non-existing path.")},
        {"path_append", {4, 0}, Undef("Appending to non-existing path.")},
        {"path_append", {0, 4}, Undef("Appending a non-existing path.")},
        {"path_assign", {0, 4}, Undef("Error assigning a path.")},
        {"path_assign", {4, 0}, Undef("Error assigning a path.")},
    });
    // Assigning a path to itself reports two errors, in this order: the specific reason, then the
    // general failure.
    const BuiltinCall self = CallBuiltin("path_assign", {0, 0});
    EXPECT_EQ(self.errors,
              (std::vector<std::string>{"ERROR: Can not assign a path to itself!", "Error assigning a path."}));
    // The refused calls must leave path 0 with its three points, and assigning to the absent path
    // 4 must not have created a slot.
    EXPECT_EQ(Number("path_get_number", {0}), 3);
    EXPECT_EQ(Path_Count(), 1);
}
