/*
 * Checks the grid builtins that sum, average, compare and search the cells of a rectangle or a
 * disk. Each test builds small grids with Make, then hands an id and a table of queries to
 * RunQueries, which calls the builtins by name. That path also demands silence, so calls expected
 * to raise an error or print a warning go through CallBuiltin directly. Make takes rows, while the
 * queries give the column before the row.
 */
#include "DsGridFixture.h"
#include "support/ExpectedResult.h"

#include <cmath>

namespace {

// One query on a grid: the name, the arguments after the id and the answer.
struct Query {
    const char* name;
    std::vector<BuiltinArg> rest;
    Expected result;
};

// Puts the grid id in front of each query's own arguments. All queries of a list run in order on
// the same grid, so each expected answer relies on the earlier ones leaving the cells as they
// were.
void RunQueries(double id, const std::vector<Query>& queries)
{
    for (const Query& q : queries) {
        std::vector<BuiltinArg> args{id};
        args.insert(args.end(), q.rest.begin(), q.rest.end());
        BuiltinCall call = CallBuiltin(q.name, args);
        SCOPED_TRACE(std::string(q.name) + " " + std::to_string(q.rest.size()) + " args");
        // An ASSERT leaves only this helper: the remaining queries of the list are skipped, and
        // the test goes on after RunQueries.
        ASSERT_TRUE(call.called);
        EXPECT_TRUE(call.errors.empty()) << (call.errors.empty() ? "" : call.errors[0]);
        // gtest evaluates the streamed part only on failure, when console holds at least one line,
        // so console[0] is in range.
        EXPECT_TRUE(call.console.empty()) << call.console[0];
        ExpectResult(call, q.result);
    }
}
} // namespace

TEST_F(DsGridBuiltins, RectangleQueriesClampAndTakeCornersInAnyOrder)
{
    // 4 x 3:  1  2  3  4
    //         5  6  7  8
    //         9 10 11 12
    const double g = Make({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    // Both corners belong to the rectangle: {1, 1, 2, 2} adds 6 + 7 + 10 + 11 = 34. An overlapping
    // rectangle is cut to the grid, so {0, 2, 1, 100} averages 9 and 10 to 9.5. One wholly outside
    // is not pulled back to the edge: {4, 0, 9, 9} sums to 0, not to column 3. The INT32_MIN to
    // INT32_MAX rows span more than an int32_t can hold, so a width subtracted in 32 bits would
    // overflow.
    RunQueries(g, {
                      {"ds_grid_get_sum", {0, 0, 3, 2}, Num(78)},
                      {"ds_grid_get_sum", {3, 2, 0, 0}, Num(78)},
                      {"ds_grid_get_sum", {-10, -10, 100, 100}, Num(78)},
                      {"ds_grid_get_sum", {1, 1, 2, 2}, Num(34)},
                      {"ds_grid_get_sum", {2, 2, 1, 1}, Num(34)},
                      {"ds_grid_get_sum", {-5, -5, 0, 0}, Num(1)},
                      {"ds_grid_get_sum", {4, 0, 9, 9}, Num(0)},
                      {"ds_grid_get_min", {1, 0, 3, 1}, Num(2)},
                      {"ds_grid_get_max", {1, 0, 3, 1}, Num(8)},
                      {"ds_grid_get_max", {3, 1, 1, 0}, Num(8)},
                      {"ds_grid_get_max", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, Num(12)},
                      {"ds_grid_get_min", {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}, Num(1)},
                      {"ds_grid_get_mean", {0, 0, 3, 2}, Num(6.5)},
                      {"ds_grid_get_mean", {0, 2, 1, 100}, Num(9.5)},
                      // Entirely outside: max and min answer nothing, the rest their neutral value.
                      {"ds_grid_get_max", {4, 0, 4, 2}, Undef()},
                      {"ds_grid_get_min", {0, -1, 3, -1}, Undef()},
                      {"ds_grid_get_mean", {4, 0, 4, 2}, Num(0)},
                      {"ds_grid_value_exists", {4, 0, 4, 2, 1}, Num(0)},
                      {"ds_grid_value_x", {4, 0, 4, 2, 1}, Num(-1)},
                      {"ds_grid_value_y", {4, 0, 4, 2, 1}, Num(-1)},
                      // Searches.
                      {"ds_grid_value_exists", {0, 0, 3, 2, 7}, Num(1)},
                      {"ds_grid_value_exists", {0, 0, 1, 2, 7}, Num(0)},
                      {"ds_grid_value_x", {3, 2, 0, 0, 10}, Num(1)},
                      {"ds_grid_value_y", {0, 0, 3, 2, 10}, Num(2)},
                      {"ds_grid_value_x", {0, 0, 3, 2, 99}, Num(-1)},
                      // A text that reads as a number equals that number.
                      {"ds_grid_value_y", {-9, -9, 9, 9, "7"}, Num(1)},
                  });
}

TEST_F(DsGridBuiltins, RectangleQueriesTheirOwnEdgeCases)
{
    // One column holding 1, 3, 3: the first 3 is the one found and the one returned.
    const double column = Make({{1}, {3}, {3}});
    RunQueries(column, {
                           {"ds_grid_value_y", {0, 0, 0, 2, 3}, Num(1)},
                           {"ds_grid_get_max", {0, 0, 0, 2}, Num(3)},
                           {"ds_grid_get_min", {0, 0, 0, 2}, Num(1)},
                       });
    // The number cells make the mean; the sum reads every cell as a number argument.
    const double mixed = Make({{1, 2, "x"}});
    // The mean divides by the count of number cells: (1 + 2) / 2 = 1.5, where dividing by all
    // three cells would give 1. The disk around (1, 0) reaches all three cells too, and its sum
    // skips the text.
    RunQueries(mixed, {
                          {"ds_grid_get_mean", {0, 0, 2, 0}, Num(1.5)},
                          {"ds_grid_get_disk_sum", {1, 0, 1}, Num(3)},
                          {"ds_grid_get_disk_mean", {1, 0, 1}, Num(1.5)},
                      });
    // The text cell makes this call raise an error, which RunQueries would count as a failure.
    BuiltinCall sum = CallBuiltin("ds_grid_get_sum", {mixed, 0, 0, 2, 0});
    ASSERT_EQ(sum.errors.size(), 1u);
    EXPECT_NE(sum.errors[0].find("ds_grid_get_sum argument 1 incorrect type"), std::string::npos) << sum.errors[0];

    // An int32 cell counts for the rectangle sum only.
    const double ints = Make({{BuiltinArg::Raw(KIND_INT32, 4), 2}});
    // The mean of 2 comes from the plain 2 alone; counting the int32 4 would make it 3. The search
    // still finds that 4, at column 0.
    RunQueries(ints, {
                         {"ds_grid_get_sum", {0, 0, 1, 0}, Num(6)},
                         {"ds_grid_get_mean", {0, 0, 1, 0}, Num(2)},
                         {"ds_grid_get_disk_sum", {0, 0, 1}, Num(2)},
                         {"ds_grid_get_disk_mean", {0, 0, 1}, Num(2)},
                         {"ds_grid_value_x", {0, 0, 1, 0, 4}, Num(0)},
                     });
    // Searches compare within the ds precision.
    const double close = Make({{0.1, 0.500000001}});
    // The stored 0.500000001 is 1e-9 away from 0.5 and must match, while 0.1 must not, so both
    // searches answer column 1.
    RunQueries(close, {
                          {"ds_grid_value_exists", {0, 0, 1, 0, 0.5}, Num(1)},
                          {"ds_grid_value_x", {0, 0, 1, 0, 0.5}, Num(1)},
                          {"ds_grid_value_disk_x", {0, 0, 5, 0.5}, Num(1)},
                      });
}

// A number and a text each compare as after the other: the maximum keeps the first cell visited,
// the minimum moves on to the second.
TEST_F(DsGridBuiltins, MixedStringsAndNumbersWarnOnce)
{
    // The cell order decides the results: with the two cells swapped, the maximum would be "abc"
    // and the minimum 5.
    const double g = Make({{5, "abc"}});
    // The warning is spelled out per row because the name in it is not always the one called: the
    // ds_grid_get_disk_max row expects ds_grid_get_max.
    const struct {
        const char* name;
        std::vector<BuiltinArg> rest;
        const char* line;
        Expected result;
    } cases[] = {
        {"ds_grid_get_max",
         {0, 0, 1, 0},
         "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values",
         Num(5)},
        {"ds_grid_get_min",
         {0, 0, 1, 0},
         "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values",
         Str("abc")},
        {"ds_grid_get_disk_max",
         {0, 0, 1},
         "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values",
         Num(5)},
        {"ds_grid_get_disk_min",
         {1, 0, 1},
         "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values",
         Str("abc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BuiltinArg> args{g};
        args.insert(args.end(), c.rest.begin(), c.rest.end());
        BuiltinCall call = CallBuiltin(c.name, args);
        // Comparing the whole vector makes a second line fail as well as a missing one.
        EXPECT_EQ(call.console, std::vector<std::string>{c.line});
        ExpectResult(call, c.result);
    }
    // Texts among themselves compare alphabetically, and RunQueries also checks that no warning is
    // printed for them.
    const double strings = Make({{"pear", "apple", "zoo"}});
    RunQueries(strings, {
                            {"ds_grid_get_max", {0, 0, 2, 0}, Str("zoo")},
                            {"ds_grid_get_min", {0, 0, 2, 0}, Str("apple")},
                            {"ds_grid_get_disk_min", {1, 0, 1}, Str("apple")},
                        });
}

TEST_F(DsGridBuiltins, DiskQueriesAtTheEdges)
{
    // 5 x 5, cell (x, y) holding 10 * y + x.
    std::vector<std::vector<BuiltinArg>> rows;
    // Each value tells its own position: 32 is column 2, row 3. The outer loop runs over y because
    // Make takes rows.
    for (int32_t y = 0; y < 5; ++y) {
        rows.emplace_back();
        for (int32_t x = 0; x < 5; ++x)
            rows.back().emplace_back(10 * y + x);
    }
    const double g = Make(rows);
    // A cell belongs to the disk when its distance from the centre is at most the radius. Radius 1
    // around (2, 2) takes 12, at distance 1, but not 11, at about 1.41. Radius 1.5 around (0, 4)
    // finds 31 at (1, 3), but not 22 at (2, 2), about 2.83 away. Radius 1000 covers all 25 cells:
    // 500 from the tens and 50 from the units make 550. A NaN radius or an infinite centre gives a
    // sum of 0.
    RunQueries(g, {
                      // (2, 2) radius 1: 12, 21, 22, 23, 32.
                      {"ds_grid_get_disk_sum", {2, 2, 1}, Num(110)},
                      {"ds_grid_get_disk_mean", {2, 2, 1}, Num(22)},
                      {"ds_grid_get_disk_min", {2, 2, 1}, Num(12)},
                      {"ds_grid_get_disk_max", {2, 2, 1}, Num(32)},
                      // The corner (0, 0) radius 1: 0, 1, 10.
                      {"ds_grid_get_disk_sum", {0, 0, 1}, Num(11)},
                      {"ds_grid_get_disk_max", {0, 0, 1}, Num(10)},
                      // A centre outside: (5, 4) radius 1 reaches only (4, 4).
                      {"ds_grid_get_disk_sum", {5, 4, 1}, Num(44)},
                      {"ds_grid_get_disk_max", {5, 4, 1}, Num(44)},
                      // Entirely outside, and a radius reaching past every edge.
                      {"ds_grid_get_disk_max", {9, 9, 2}, Undef()},
                      {"ds_grid_get_disk_min", {-3, 2, 1}, Undef()},
                      {"ds_grid_get_disk_mean", {9, 9, 2}, Num(0)},
                      {"ds_grid_get_disk_sum", {2, 2, 1000}, Num(550)},
                      {"ds_grid_get_disk_sum", {2, 2, NAN}, Num(0)},
                      {"ds_grid_get_disk_sum", {INFINITY, 2, 1}, Num(0)},
                      // Searches walk columns first: the first 21 or 12 met is at column 1 or 2.
                      {"ds_grid_value_disk_exists", {2, 2, 1, 21}, Num(1)},
                      {"ds_grid_value_disk_exists", {2, 2, 1, 11}, Num(0)},
                      {"ds_grid_value_disk_x", {2, 2, 1, 21}, Num(1)},
                      {"ds_grid_value_disk_y", {2, 2, 1, 21}, Num(2)},
                      {"ds_grid_value_disk_x", {0, 4, 1.5, 31}, Num(1)},
                      {"ds_grid_value_disk_y", {0, 4, 1.5, 31}, Num(3)},
                      {"ds_grid_value_disk_x", {0, 4, 1.5, 22}, Num(-1)},
                      {"ds_grid_value_disk_y", {9, 9, 1, 44}, Num(-1)},
                  });
}
