/*
 * Drives the grid built-ins by name and compares the grid afterwards, mostly as a text dump that
 * lists cells left to right with a bar between rows. Many tests are tables: a case makes a grid,
 * runs an operation, compares the dump and destroys the grid again, which frees its slot for the
 * next case. With access checks on, a missing grid raises an error while a cell outside the grid
 * prints a console line. The expected lines name Grid 0, so those tests need their grid in the
 * first slot. The access checks and the random seed outlast a single call, so tests set them
 * explicitly.
 */
#include "DsGridFixture.h"

#include "support/TestValues.h"

#include "Platform/Random.h"

#include <algorithm>
#include <cmath>

namespace {
// Splits a dump at spaces and bars and sorts the pieces, so two grids holding the same values in
// different places compare equal. "3 'c' | 1 'a'" becomes 'a', 'c', 1, 3. A text cell that itself
// held a space would come out as several pieces.
std::vector<std::string> SortedCells(const std::string& dump)
{
    std::vector<std::string> cells;
    std::string cell;
    // The added space ends the last cell; without it the loop would finish with that cell still
    // unpushed.
    for (char c : dump + " ") {
        if (c == ' ' || c == '|') {
            // The " | " between rows is three separators in a row, which would otherwise push
            // empty pieces.
            if (!cell.empty())
                cells.push_back(cell);
            cell.clear();
        } else
            cell += c;
    }
    std::sort(cells.begin(), cells.end());
    return cells;
}
} // namespace

TEST_F(DsGridBuiltins, CreateSizesAndDestroyedIdsAreErrors)
{
    const double a = Zeros(3, 2);
    EXPECT_EQ(Dump(a), "0 0 0 | 0 0 0");
    EXPECT_EQ(Run("ds_grid_width", {a}).Number(), 3);
    EXPECT_EQ(Run("ds_grid_height", {a}).Number(), 2);
    const double b = Zeros(0, 4); // no cells, the size as given
    EXPECT_EQ(Run("ds_grid_width", {b}).Number(), 0);
    EXPECT_EQ(Run("ds_grid_height", {b}).Number(), 4);
    // From here on the number in a names a destroyed grid, the first of the three bad ids below.
    Run("ds_grid_destroy", {a});

    // Every grid built-in with a destroyed, negative or never-made id raises the error and
    // answers nothing; the number is how many arguments follow the id.
    const struct {
        const char* name;
        int32_t more;
    } calls[] = {
        {"ds_grid_destroy", 0},    {"ds_grid_width", 0},         {"ds_grid_height", 0},
        {"ds_grid_shuffle", 0},    {"ds_grid_write", 0},         {"ds_grid_clear", 1},
        {"ds_grid_resize", 2},     {"ds_grid_sort", 2},          {"ds_grid_get", 2},
        {"ds_grid_set", 3},        {"ds_grid_set_pre", 3},       {"ds_grid_set_post", 3},
        {"ds_grid_add", 3},        {"ds_grid_multiply", 3},      {"ds_grid_get_sum", 4},
        {"ds_grid_get_max", 4},    {"ds_grid_get_disk_mean", 3}, {"ds_grid_value_disk_x", 4},
        {"ds_grid_set_region", 5}, {"ds_grid_multiply_disk", 4}, {"ds_grid_value_y", 5},
    };
    // Only two grids have been made so far, so 7 was never handed out.
    for (const BuiltinArg& bad : {BuiltinArg(a), BuiltinArg(-1), BuiltinArg(7)}) {
        for (const auto& c : calls) {
            SCOPED_TRACE(c.name);
            std::vector<BuiltinArg> args{bad};
            // Pads the call to its full argument count with zeros, so that the bad id is what
            // raises the error: ds_grid_get, with two more, is called as (bad, 0, 0).
            args.insert(args.end(), size_t(c.more), BuiltinArg(0));
            BuiltinCall call = CallBuiltin(c.name, args);
            // This has to be fatal, because errors[0] on an empty vector would be undefined
            // behaviour.
            ASSERT_EQ(call.errors.size(), 1u);
            EXPECT_EQ(call.errors[0], kDsMissing);
            EXPECT_EQ(call.Kind(), KIND_UNDEFINED);
        }
        // Stands apart from the table because its second argument is a text, not a zero.
        BuiltinCall read = CallBuiltin("ds_grid_read", {bad, "5B020000"});
        ASSERT_EQ(read.errors.size(), 1u);
        EXPECT_EQ(read.errors[0], kDsMissing);
    }
    // Both ids of a copy are checked, the grid's first; a bad source leaves the grid unchanged.
    const double c = Make({{1, 2}});
    // The grid b is still alive, so the slot of a is the free one. The number in a now names a
    // live grid again and no longer serves as a bad id.
    EXPECT_EQ(c, a) << "the freed slot is the next grid's";
    BuiltinCall copy = CallBuiltin("ds_grid_copy", {c, 7});
    ASSERT_EQ(copy.errors.size(), 1u);
    EXPECT_EQ(copy.errors[0], kDsMissing);
    EXPECT_EQ(Dump(c), "1 2");
    // The region and target coordinates all name cell 0,0, which exists in c, leaving the missing
    // source grid 9 as the cause of the error.
    EXPECT_EQ(CallBuiltin("ds_grid_set_grid_region", {c, 9, 0, 0, 0, 0, 0, 0}).errors.size(), 1u);
    EXPECT_EQ(Dump(c), "1 2");
}

TEST_F(DsGridBuiltins, HugeOrOverflowingSizesAreErrorsNotAllocations)
{
    // The products cannot be trusted to 32 bits: 65536 x 65536 is 2^32, which wraps to 0, and
    // INT32_MAX squared wraps to 1. The last size, 16385 x 8192 = 134225920, fits in 32 bits, so
    // refusing it takes a limit on the cell count and not just an overflow check.
    const struct {
        int32_t width, height;
    } huge[] = {{100000, 100000}, {INT32_MAX, INT32_MAX}, {65536, 65536}, {16385, 8192}};
    // Holds texts so that a refused resize that had already dropped or zeroed cells would show in
    // the dump.
    const double g = Make({{"a", "b"}});
    for (const auto& c : huge) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        BuiltinCall create = CallBuiltin("ds_grid_create", {c.width, c.height});
        ASSERT_EQ(create.errors.size(), 1u);
        EXPECT_NE(create.errors[0].find("ds_grid_create: a grid of"), std::string::npos) << create.errors[0];
        EXPECT_EQ(create.Kind(), KIND_UNDEFINED);
        BuiltinCall resize = CallBuiltin("ds_grid_resize", {g, c.width, c.height});
        ASSERT_EQ(resize.errors.size(), 1u);
        EXPECT_NE(resize.errors[0].find("ds_grid_resize"), std::string::npos);
        EXPECT_EQ(Dump(g), "'a' 'b'");
    }
    int32_t used = 0;
    // The one slot in use belongs to g, made before the loop.
    GetDsGridArray(&used);
    EXPECT_EQ(used, 1) << "a refused create takes no slot";
}

TEST_F(DsGridBuiltins, CheckedAccessorsPrintBoundsLinesAndChangeNothing)
{
    const double g = Zeros(3, 2);
    // Columns run from 0 to 2, so 3 is the first one outside. The line gives the cell as [x,y] and
    // the size as [width,height], and the call raises no error.
    BuiltinCall set = CallBuiltin("ds_grid_set", {g, 3, 0, 5});
    EXPECT_TRUE(set.errors.empty());
    EXPECT_EQ(set.console, std::vector<std::string>{"Grid 0, index out of bounds writing [3,0] - size is [3,2]"});
    BuiltinCall get = CallBuiltin("ds_grid_get", {g, -1, 0});
    EXPECT_EQ(get.console, std::vector<std::string>{"Grid 0, index out of bounds reading [-1,0] - size is [3,2]"});
    EXPECT_EQ(get.Kind(), KIND_UNDEFINED);
    // Here the column is good and row 2 is the first outside, so the height is checked as well as
    // the width.
    for (const char* name : {"ds_grid_set_pre", "ds_grid_set_post"}) {
        BuiltinCall call = CallBuiltin(name, {g, 0, 2, 5});
        EXPECT_EQ(call.Kind(), KIND_UNDEFINED) << name;
        EXPECT_EQ(call.console, std::vector<std::string>{"Grid 0, index out of bounds writing [0,2] - size is [3,2]"});
    }
    EXPECT_EQ(Dump(g), "0 0 0 | 0 0 0");

    // The post form answers the value it replaces and the pre form the value it stores. The cell
    // goes 0, 5, 6, "seven", so the answers are 0, then 6 as the new value, then 6 again as the
    // old one.
    EXPECT_EQ(Run("ds_grid_set_post", {g, 1, 1, 5}).Number(), 0);
    EXPECT_EQ(Run("ds_grid_set_pre", {g, 1, 1, 6}).Number(), 6);
    EXPECT_EQ(Run("ds_grid_set_post", {g, 1, 1, "seven"}).Number(), 6);
    EXPECT_EQ(Run("ds_grid_get", {g, 1, 1}).Text(), "seven");
    // The dump marks a 32-bit integer with an i, so i9 below shows that the store did not turn it
    // into a plain number.
    Run("ds_grid_set", {g, 2, 0, BuiltinArg::Raw(KIND_INT32, 9)});
    EXPECT_EQ(Run("ds_grid_get", {g, 2, 0}).Kind(), KIND_INT32) << "values keep their kind";
    EXPECT_EQ(Dump(g), "0 0 i9 | 0 'seven' 0");
}

TEST_F(DsGridBuiltins, ReleaseModeAccessorsSkipChecksButStayInsideTheGrid)
{
    const double g = Zeros(2, 2);
    // The switch belongs to no single grid; it stays off until it is set again further down.
    DsSetGridAccessChecks(false);
    Run("ds_grid_set", {g, 1, 0, 4});
    EXPECT_EQ(Run("ds_grid_get", {g, 1, 0}).Number(), 4);
    // A column past the end, a negative column, a row past the end, both extremes of the 32-bit
    // range, a grid never made and a negative grid id. Even without checks a store must not reach
    // memory outside the grid, so these calls do nothing.
    for (const std::vector<BuiltinArg>& cell :
         {std::vector<BuiltinArg>{g, 2, 0}, {g, -1, 0}, {g, 0, 5}, {g, INT32_MIN, INT32_MAX}, {9, 0, 0}, {-3, 0, 0}}) {
        // The same grid and cell serve both calls; the store just needs its value added at the
        // end.
        std::vector<BuiltinArg> setArgs = cell;
        setArgs.push_back("x");
        BuiltinCall set = CallBuiltin("ds_grid_set", setArgs);
        BuiltinCall get = CallBuiltin("ds_grid_get", cell);
        // Unlike the checked mode, neither the missing cell nor the missing grid leaves an error
        // or a console line.
        EXPECT_TRUE(set.errors.empty() && set.console.empty() && get.errors.empty() && get.console.empty());
        EXPECT_EQ(get.Kind(), KIND_UNDEFINED);
    }
    EXPECT_EQ(Dump(g), "0 4 | 0 0");
    // The variants stay checked.
    EXPECT_EQ(CallBuiltin("ds_grid_set_pre", {g, 2, 0, 1}).console.size(), 1u);
    // With the checks back on, a read that was silent above reports again, as a console line for a
    // bad cell and as an error for a bad grid id.
    DsSetGridAccessChecks(true);
    EXPECT_EQ(CallBuiltin("ds_grid_get", {g, 2, 0}).console.size(), 1u);
    EXPECT_EQ(CallBuiltin("ds_grid_get", {9, 0, 0}).errors.size(), 1u);
}

TEST_F(DsGridBuiltins, AddAndMultiplyCombineByKind)
{
    // Two texts join. When adding a number and a text, the added value replaces the cell, so "a"
    // plus 5 is 5 and 5 plus "a" is 'a'. When multiplying, a text on either side leaves the cell
    // as it was. Integers and booleans count as numbers, and the result is a plain number: 3 + 2
    // shows as 5, not i5.
    const struct {
        const char* op;
        BuiltinArg cell;
        BuiltinArg value;
        const char* after;
    } cases[] = {
        {"ds_grid_add", "a", "b", "'ab'"},
        {"ds_grid_add", "a", 5, "5"},
        {"ds_grid_add", 5, "a", "'a'"},
        {"ds_grid_add", BuiltinArg::Raw(KIND_INT32, 3), 2, "5"},
        {"ds_grid_add", 1.5, BuiltinArg::Raw(KIND_BOOL, 0), "1.5"},
        {"ds_grid_multiply", "a", 2, "'a'"},
        {"ds_grid_multiply", 3, "b", "3"},
        {"ds_grid_multiply", BuiltinArg::Raw(KIND_INT64, 4), 2.5, "10"},
        {"ds_grid_multiply", 3, 2, "6"},
    };
    for (const auto& c : cases) {
        const double g = Make({{c.cell}});
        Run(c.op, {g, 0, 0, c.value});
        EXPECT_EQ(Dump(g), c.after) << c.op << " -> " << c.after;
        // Frees slot 0, so the grid made after the loop is Grid 0 again, as the console line at
        // the end expects.
        Run("ds_grid_destroy", {g});
    }
    // A join is not cut short, however long.
    const std::string longText(3000, 'z');
    // The length is far beyond what a small fixed buffer holds, and the join must come out at 3001
    // characters.
    const double g = Make({{longText.c_str()}});
    Run("ds_grid_add", {g, 0, 0, "!"});
    EXPECT_EQ(Run("ds_grid_get", {g, 0, 0}).Text(), longText + "!");
    // The grid is one cell wide, so column 1 is outside. An add reports the cell as a write
    // although it also reads it.
    BuiltinCall outside = CallBuiltin("ds_grid_add", {g, 1, 0, 1});
    EXPECT_EQ(outside.console, std::vector<std::string>{"Grid 0, index out of bounds writing [1,0] - size is [1,1]"});
}

TEST_F(DsGridBuiltins, RegionsClampToTheGridWithCornersInAnyOrder)
{
    // Both corners belong to the region: 1,0 to 2,1 is columns 1 and 2 of rows 0 and 1. A region
    // partly outside is cut to the grid, so -5,-5 to 0,0 leaves the one cell 0,0. A region wholly
    // outside, such as column 4 of a grid four wide, takes no cells and is not pulled back to the
    // nearest column.
    const struct {
        int32_t x1, y1, x2, y2;
        const char* after;
    } cases[] = {
        {1, 0, 2, 1, "0 1 1 0 | 0 1 1 0 | 0 0 0 0"},
        {2, 1, 1, 0, "0 1 1 0 | 0 1 1 0 | 0 0 0 0"},
        {-5, -5, 0, 0, "1 0 0 0 | 0 0 0 0 | 0 0 0 0"},
        {3, 2, 100, 100, "0 0 0 0 | 0 0 0 0 | 0 0 0 1"},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, "1 1 1 1 | 1 1 1 1 | 1 1 1 1"},
        {4, 0, 4, 2, "0 0 0 0 | 0 0 0 0 | 0 0 0 0"},
        {-1, 3, -9, 8, "0 0 0 0 | 0 0 0 0 | 0 0 0 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " " + std::to_string(c.x2) + "," +
                     std::to_string(c.y2));
        const double g = Zeros(4, 3);
        Run("ds_grid_set_region", {g, c.x1, c.y1, c.x2, c.y2, 1});
        EXPECT_EQ(Dump(g), c.after);
        // The add gets the two corners swapped, so the corner order is tried on this built-in too.
        Run("ds_grid_add_region", {g, c.x2, c.y2, c.x1, c.y1, 2});
        Run("ds_grid_multiply_region", {g, c.x1, c.y1, c.x2, c.y2, 10});
        // The set cells hold 1, then 1 + 2 = 3, then 3 x 10 = 30, while the others stay 0. The
        // expected dump follows the same steps; the last needs a new string because 30 is longer
        // than 3.
        std::string tripled = c.after;
        std::replace(tripled.begin(), tripled.end(), '1', '3');
        std::string expected;
        for (char ch : tripled)
            expected += ch == '3' ? std::string("30") : std::string(1, ch);
        EXPECT_EQ(Dump(g), expected) << "(1 + 2) x 10 on the same cells";
        Run("ds_grid_destroy", {g});
    }
}

TEST_F(DsGridBuiltins, DisksTakeCellsWithinTheRadiusAndClampAtTheEdges)
{
    // A cell belongs when its distance from the centre is at most the radius. With radius 1 the
    // four neighbours count but the diagonals, about 1.41 away, do not; 1.5 takes those too. A
    // centre outside still reaches in: from -1,2 the cell 0,2 is 1 away. A radius of -1 must take
    // nothing, although its square equals that of 1. The far centre and NAN must be settled before
    // they become cell numbers.
    const struct {
        double x, y, r;
        const char* after;
    } cases[] = {
        {2, 2, 1, "0 0 0 0 0 | 0 0 1 0 0 | 0 1 1 1 0 | 0 0 1 0 0 | 0 0 0 0 0"},
        {2, 2, 1.5, "0 0 0 0 0 | 0 1 1 1 0 | 0 1 1 1 0 | 0 1 1 1 0 | 0 0 0 0 0"},
        {0, 0, 1, "1 1 0 0 0 | 1 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0"},
        {4, 4, 1.2, "0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 1 | 0 0 0 1 1"},
        {-1, 2, 1, "0 0 0 0 0 | 0 0 0 0 0 | 1 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0"},
        {2, 2, 100, "1 1 1 1 1 | 1 1 1 1 1 | 1 1 1 1 1 | 1 1 1 1 1 | 1 1 1 1 1"},
        {2, 2, 0, "0 0 0 0 0 | 0 0 0 0 0 | 0 0 1 0 0 | 0 0 0 0 0 | 0 0 0 0 0"},
        {2, 2, -1, "0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0"},
        {-1e300, 2, 5, "0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0"},
        {2, 2, NAN, "0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0"},
        {10, 10, 2, "0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0 | 0 0 0 0 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " r " + std::to_string(c.r));
        const double g = Zeros(5, 5);
        Run("ds_grid_set_disk", {g, c.x, c.y, c.r, 1});
        EXPECT_EQ(Dump(g), c.after);
        Run("ds_grid_add_disk", {g, c.x, c.y, c.r, 1});
        Run("ds_grid_multiply_disk", {g, c.x, c.y, c.r, 4});
        std::string expected = c.after;
        // Cells in the disk go 1, then 1 + 1 = 2, then 2 x 4 = 8. One digit replaces another, so
        // the dump keeps its length.
        std::replace(expected.begin(), expected.end(), '1', '8');
        EXPECT_EQ(Dump(g), expected);
        Run("ds_grid_destroy", {g});
    }
}

TEST_F(DsGridBuiltins, GridRegionsCopyBetweenAndWithinGrids)
{
    // Within one grid, overlapping copies read every source cell before writing over it.
    const double row = Make({{"a", "b", "c", "d", "e"}});
    // The arguments are the target, the source, the source's two corners and the target's top left
    // cell. Columns 0 to 2 move one to the right; copying left to right in place would spread 'a'
    // over columns 1 to 3.
    Run("ds_grid_set_grid_region", {row, row, 0, 0, 2, 0, 1, 0});
    EXPECT_EQ(Dump(row), "'a' 'a' 'b' 'c' 'e'");
    // The opposite direction, with the corners reversed: columns 1 to 4 move one to the left, and
    // the last cell keeps its 'e'.
    Run("ds_grid_set_grid_region", {row, row, 4, 0, 1, 0, 0, 0});
    EXPECT_EQ(Dump(row), "'a' 'b' 'c' 'e' 'e'");

    const double source = Make({{1, 2, 3}, {4, 5, 6}});
    // The source region is first cut to the source, then what would land outside the target is
    // dropped. At -1,-1 the first row and column fall away, leaving 5 and 6. Cutting -3,-3 to 9,9
    // does not shift the target: the six cells still start at 0,1. With a target row of INT32_MAX,
    // adding the second row's offset would overflow 32 bits, and nothing may be written.
    const struct {
        const char* op;
        int32_t x1, y1, x2, y2, x, y;
        const char* after;
    } cases[] = {
        {"ds_grid_set_grid_region", 0, 0, 2, 1, 1, 1, "0 0 0 0 | 0 1 2 3 | 0 4 5 6"},
        {"ds_grid_set_grid_region", 2, 1, 0, 0, 0, 0, "1 2 3 0 | 4 5 6 0 | 0 0 0 0"},
        {"ds_grid_set_grid_region", 0, 0, 2, 1, 2, 2, "0 0 0 0 | 0 0 0 0 | 0 0 1 2"},
        {"ds_grid_set_grid_region", 0, 0, 2, 1, -1, -1, "5 6 0 0 | 0 0 0 0 | 0 0 0 0"},
        {"ds_grid_set_grid_region", -3, -3, 9, 9, 0, 1, "0 0 0 0 | 1 2 3 0 | 4 5 6 0"},
        {"ds_grid_set_grid_region", 0, 0, 2, 1, 4, 0, "0 0 0 0 | 0 0 0 0 | 0 0 0 0"},
        {"ds_grid_set_grid_region", 0, 0, 2, 1, INT32_MIN, INT32_MAX, "0 0 0 0 | 0 0 0 0 | 0 0 0 0"},
        {"ds_grid_set_grid_region", 5, 5, 9, 9, 0, 0, "0 0 0 0 | 0 0 0 0 | 0 0 0 0"},
        {"ds_grid_add_grid_region", 1, 0, 2, 1, 0, 0, "3 4 1 1 | 6 7 1 1 | 1 1 1 1"},
        {"ds_grid_multiply_grid_region", 0, 1, 2, 1, 1, 2, "1 1 1 1 | 1 1 1 1 | 1 4 5 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        const double g = Zeros(4, 3);
        // Starts from ones for adding and multiplying; on zeros, multiplying could never show a
        // change. Adding 2 3 over 5 6 then gives 3 4 over 6 7.
        if (std::string(c.op) != "ds_grid_set_grid_region")
            Run("ds_grid_clear", {g, 1});
        Run(c.op, {g, source, c.x1, c.y1, c.x2, c.y2, c.x, c.y});
        EXPECT_EQ(Dump(g), c.after);
        Run("ds_grid_destroy", {g});
    }
    EXPECT_EQ(Dump(source), "1 2 3 | 4 5 6");
}

TEST_F(DsGridBuiltins, ClearCopyAndResizeKeepWhatTheyShould)
{
    const double g = Make({{"a", "b"}, {"c", "d"}});
    // Larger than its source on purpose: the copy takes over the 2 x 2 size and does not just fill
    // a corner.
    const double copy = Zeros(5, 5);
    Run("ds_grid_copy", {copy, g});
    EXPECT_EQ(Dump(copy), "'a' 'b' | 'c' 'd'");
    Run("ds_grid_set", {copy, 0, 0, "changed"});
    EXPECT_EQ(Dump(g), "'a' 'b' | 'c' 'd'") << "the copy is independent";

    // Cells keep their column and row when the width changes. Moving them as one flat run would
    // put 'c' at the end of the first row.
    Run("ds_grid_resize", {g, 3, 3});
    EXPECT_EQ(Dump(g), "'a' 'b' 0 | 'c' 'd' 0 | 0 0 0");
    Run("ds_grid_resize", {g, 1, 1});
    EXPECT_EQ(Dump(g), "'a'");
    Run("ds_grid_resize", {g, 0, 3});
    EXPECT_EQ(Run("ds_grid_height", {g}).Number(), 3);
    EXPECT_EQ(Dump(g), " |  | "); // three rows without cells
    // The grid had no cells left, so growing it gives zeros and 'a' does not come back.
    Run("ds_grid_resize", {g, 2, 1});
    EXPECT_EQ(Dump(g), "0 0");
    Run("ds_grid_clear", {g, "x"});
    EXPECT_EQ(Dump(g), "'x' 'x'");
    // The source is also the target; releasing the old cells before reading them would lose both.
    Run("ds_grid_copy", {g, g});
    EXPECT_EQ(Dump(g), "'x' 'x'");
}

TEST_F(DsGridBuiltins, SortOrdersRowsByOneColumn)
{
    // Two rows share the key 1, which shows whether equal keys keep their order. The arguments
    // after the grid are the column and 1 for ascending or 0 for descending.
    const double g = Make({{3, "c"}, {1, "a"}, {2, "b"}, {1, "a2"}});
    Run("ds_grid_sort", {g, 0, 1});
    EXPECT_EQ(Dump(g), "1 'a' | 1 'a2' | 2 'b' | 3 'c'") << "ascending; equal keys keep their order";
    Run("ds_grid_sort", {g, 1, 0});
    EXPECT_EQ(Dump(g), "3 'c' | 2 'b' | 1 'a2' | 1 'a'");
    // The grid has columns 0 and 1, so 2 and -1 are the nearest ones outside on either side.
    Run("ds_grid_sort", {g, 2, 1});
    Run("ds_grid_sort", {g, -1, 1});
    EXPECT_EQ(Dump(g), "3 'c' | 2 'b' | 1 'a2' | 1 'a'") << "a column outside the grid does nothing";

    // Mixed kinds have no consistent order (numbers and texts each compare as after the other);
    // the rows still end as a permutation of what they were.
    std::vector<std::vector<BuiltinArg>> rows;
    // Every third row starts with a text, t0, t3 and so on; the others start with a number from 0
    // to 12, such as 7 for row 1 and 14 % 13 = 1 for row 2. The second column holds the row
    // number, which makes each row distinct.
    for (int32_t i = 0; i < 40; ++i)
        rows.push_back(
            {i % 3 == 0 ? BuiltinArg(("t" + std::to_string(i)).c_str()) : BuiltinArg(i * 7 % 13), BuiltinArg(i)});
    const double mixed = Make(rows);
    const std::vector<std::string> before = SortedCells(Dump(mixed));
    Run("ds_grid_sort", {mixed, 0, 1});
    EXPECT_EQ(SortedCells(Dump(mixed)), before);
    Run("ds_grid_sort", {mixed, 0, 0});
    EXPECT_EQ(SortedCells(Dump(mixed)), before);
}

TEST_F(DsGridBuiltins, ShuffleIsSeededAndKeepsEveryValue)
{
    const std::vector<std::vector<BuiltinArg>> rows{{1, 2, 3, 4}, {"a", "b", "c", "d"}, {5, 6, 7, 8}};
    const double a = Make(rows);
    const double b = Make(rows);
    const std::string original = Dump(a);
    Random_SetSeed(42);
    Run("ds_grid_shuffle", {a});
    // The first shuffle moved the generator on, so the seed is set again to give b the same draws.
    Random_SetSeed(42);
    Run("ds_grid_shuffle", {b});
    EXPECT_EQ(Dump(a), Dump(b)) << "the same seed gives the same shuffle";
    EXPECT_NE(Dump(a), original);
    EXPECT_EQ(SortedCells(Dump(a)), SortedCells(original));
    Random_SetSeed(7);
    // b starts from the arrangement it shares with a, so another seed has to lead it away from
    // that.
    Run("ds_grid_shuffle", {b});
    EXPECT_NE(Dump(a), Dump(b));
    // No cells and a single cell are the sizes where there is nothing to swap.
    const double empty = Zeros(0, 3);
    const double one = Make({{"only"}});
    Run("ds_grid_shuffle", {empty});
    Run("ds_grid_shuffle", {one});
    EXPECT_EQ(Dump(one), "'only'");
}

TEST_F(DsGridBuiltins, ArraysStoredInCellsGiveTheGridAProxyForGood)
{
    const double g = Zeros(2, 2);
    EXPECT_EQ(Grid(g)->proxy, nullptr) << "numbers and strings need none";
    Run("ds_grid_set", {g, 0, 0, "text"});
    EXPECT_EQ(Grid(g)->proxy, nullptr);
    // The test holds its own reference to this array through the calls below and releases it at
    // the end.
    RValue array = ArrayOf({Number(1)});
    Run("ds_grid_set", {g, 1, 0, array});
    DS_GCProxy* proxy = Grid(g)->proxy;
    ASSERT_NE(proxy, nullptr);
    // Overwrites the array, so g holds only numbers from here on, and the proxy must stay all the
    // same.
    Run("ds_grid_set", {g, 1, 0, 3});
    Run("ds_grid_clear", {g, 0});
    Run("ds_grid_resize", {g, 4, 4});
    EXPECT_EQ(Grid(g)->proxy, proxy) << "kept through stores, clears and resizes";
    const double other = Zeros(1, 1);
    // Since g holds no array any more, the new proxy follows from the source having one and not
    // from the cells copied.
    Run("ds_grid_copy", {other, g});
    EXPECT_NE(Grid(other)->proxy, nullptr) << "a copy of a grid with a proxy has its own";
    const double region = Zeros(1, 1);
    EXPECT_EQ(CallBuiltin("ds_grid_add", {region, 0, 0, array}).errors.size(), 1u) << "an array is no number";
    // The failed add before this left an error; a region store is a second way in which an array
    // brings a proxy.
    Run("ds_grid_set_region", {region, 0, 0, 0, 0, array});
    EXPECT_NE(Grid(region)->proxy, nullptr);
    RValue_Free(&array);
}

TEST_F(DsGridBuiltins, RegistersTheGridNamesInOrderWithTheirCounts)
{
    // The counts include the grid id: ds_grid_set has 4 for the grid, column, row and value. The
    // order matters as well, since the loop finds the names by consecutive ids.
    const struct {
        const char* name;
        int32_t count;
    } rows[] = {
        {"ds_grid_create", 2},
        {"ds_grid_destroy", 1},
        {"ds_grid_copy", 2},
        {"ds_grid_resize", 3},
        {"ds_grid_width", 1},
        {"ds_grid_height", 1},
        {"ds_grid_clear", 2},
        {"ds_grid_set", 4},
        {"ds_grid_set_pre", 4},
        {"ds_grid_set_post", 4},
        {"ds_grid_add", 4},
        {"ds_grid_multiply", 4},
        {"ds_grid_set_region", 6},
        {"ds_grid_add_region", 6},
        {"ds_grid_multiply_region", 6},
        {"ds_grid_set_disk", 5},
        {"ds_grid_add_disk", 5},
        {"ds_grid_multiply_disk", 5},
        {"ds_grid_set_grid_region", 8},
        {"ds_grid_add_grid_region", 8},
        {"ds_grid_multiply_grid_region", 8},
        {"ds_grid_get", 3},
        {"ds_grid_get_sum", 5},
        {"ds_grid_get_max", 5},
        {"ds_grid_get_min", 5},
        {"ds_grid_get_mean", 5},
        {"ds_grid_get_disk_sum", 4},
        {"ds_grid_get_disk_max", 4},
        {"ds_grid_get_disk_min", 4},
        {"ds_grid_get_disk_mean", 4},
        {"ds_grid_value_exists", 6},
        {"ds_grid_value_x", 6},
        {"ds_grid_value_y", 6},
        {"ds_grid_value_disk_exists", 5},
        {"ds_grid_value_disk_x", 5},
        {"ds_grid_value_disk_y", 5},
        {"ds_grid_shuffle", 1},
        {"ds_grid_write", 1},
        {"ds_grid_read", 2},
        {"ds_grid_sort", 3},
    };
    int32_t first = -1;
    ASSERT_TRUE(Function_Find("ds_grid_create", &first));
    // Fatal, so that the loop does not ask for ids past the end of the table.
    ASSERT_LE(first + int32_t(std::size(rows)), g_BuiltinFunctions.count);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const char* name = nullptr;
        // No row expects -100, so a count that was never filled in fails the comparison.
        int32_t count = -100;
        Function_Get(first + int32_t(i), &name, nullptr, &count);
        EXPECT_STREQ(name, rows[i].name) << i;
        EXPECT_EQ(count, rows[i].count) << rows[i].name;
    }
    // A built-in registered after ds_grid_sort makes this fail, as does one missing from the rows.
    EXPECT_EQ(first + int32_t(std::size(rows)), g_BuiltinFunctions.count) << "the grid's names end the family";
}
