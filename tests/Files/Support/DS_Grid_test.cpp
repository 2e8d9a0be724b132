/*
 * Checks CDS_Grid both as a local object and through the id table behind CreateDsGrid and
 * DestroyDsGrid: sizes and their limit, string cells, reuse of ids and release of memory. The
 * tests read cells straight from the grid's storage and judge ownership by
 * MemoryManager::HeapBlockCount, taken before and after a scope, so a block left behind shows up
 * as a difference. Tests that create ids share one table and run on the GridTable fixture, which
 * empties it around each of them. The others rely on the destructor of a local grid to release
 * everything.
 */
#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {
// Cells lie row by row: in a grid 3 wide, cell (2, 1) is at index 1 * 3 + 2 = 5. Widening y first
// keeps the product out of 32-bit arithmetic. Nothing is checked here, so the grid must have cells
// and the position must lie inside.
const RValue& CellAt(const CDS_Grid& grid, int32_t x, int32_t y)
{
    return grid.cells[int64_t{y} * grid.width + x];
}

// The flags are compared too, so a cell that kept flags from an earlier value does not pass as
// new.
bool IsNumberZero(const RValue& cell)
{
    return RValue_Kind(cell) == KIND_NUMBER && cell.val == 0.0 && cell.flags == 0;
}

// A cell of another kind gives a marker text, so a comparison fails with a readable message
// instead of following pRefString in a value that holds no string.
std::string TextOf(const RValue& cell)
{
    return RValue_Kind(cell) == KIND_STRING ? std::string(cell.pRefString->m_pText) : std::string("<not a string>");
}

// The count covers used slots, not live grids, so emptied slots come up as null and are skipped.
// The array is fetched once, which relies on DestroyDsGrid leaving it in place.
void DestroyAllGrids()
{
    int32_t count = 0;
    CDS_Grid** grids = GetDsGridArray(&count);
    for (int32_t id = 0; id < count; ++id)
        if (grids[id] != nullptr)
            DestroyDsGrid(id);
}

// Every test starts and ends with no live grid, so that ids start over from 0.
class GridTable : public testing::Test {
protected:
    void SetUp() override { DestroyAllGrids(); }
    void TearDown() override { DestroyAllGrids(); }
};
} // namespace

TEST(DsGrid, NewCellsAreTheNumberZero)
{
    CDS_Grid grid(3, 2);
    // Fatal on failure, because the loop below reads through this pointer.
    ASSERT_NE(grid.cells, nullptr);
    EXPECT_EQ(grid.width, 3);
    EXPECT_EQ(grid.height, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_TRUE(IsNumberZero(CellAt(grid, x, y))) << x << "," << y;
}

TEST(DsGrid, SizeBelowOneKeepsTheSizeWithoutCells)
{
    // Each size has a side that is 0 or negative. The grid still reports the sides it was given,
    // so width and height alone do not prove that cells exist.
    const struct {
        int32_t width, height;
    } cases[] = {{0, 5}, {5, 0}, {-1, 3}, {3, -7}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        CDS_Grid grid(c.width, c.height);
        EXPECT_EQ(grid.cells, nullptr);
        EXPECT_EQ(grid.width, c.width);
        EXPECT_EQ(grid.height, c.height);
        grid.SetCellString(0, 0, "x"); // no cell to write
        EXPECT_EQ(grid.cells, nullptr);
    }
}

TEST(DsGrid, SizePastTheCellLimitIsRefusedAndChangesNothing)
{
    // The string at (1, 1) is the witness: a refused size must leave both the sides and the cells
    // as they were.
    CDS_Grid grid(2, 2);
    grid.SetCellString(1, 1, "kept");
    // Several of these products would look harmless in 32 bits: 65536 * 32768 is 2^31 and wraps to
    // a negative number, INT32_MAX squared wraps to 1, and INT32_MAX * 2 wraps to -2. The last two
    // lie just past the limit of 2^27 = 134217728 cells: one cell more, and 16385 * 8192 =
    // 134225920.
    const struct {
        int32_t width, height;
    } huge[] = {{65536, 32768}, {INT32_MAX, INT32_MAX}, {INT32_MAX, 2}, {(1 << 27) + 1, 1}, {16385, 8192}};
    for (const auto& c : huge) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_FALSE(DsGridSizeFits(c.width, c.height));
        EXPECT_FALSE(grid.SetSize(c.width, c.height));
        EXPECT_FALSE(grid.Resize(c.width, c.height));
        EXPECT_EQ(grid.width, 2);
        EXPECT_EQ(grid.height, 2);
        EXPECT_EQ(TextOf(CellAt(grid, 1, 1)), "kept");
        EXPECT_EQ(CreateDsGrid(c.width, c.height), -1);
    }
    EXPECT_TRUE(DsGridSizeFits(16384, 8192));  // exactly the limit
    EXPECT_TRUE(DsGridSizeFits(INT32_MAX, 0)); // no cells
    EXPECT_TRUE(grid.SetSize(65535, 1));
    EXPECT_NE(grid.cells, nullptr);
}

TEST(DsGrid, SetCellStringStoresInsideAndIgnoresOutside)
{
    CDS_Grid grid(3, 2);
    grid.SetCellString(0, 0, "a");
    grid.SetCellString(2, 1, "z");
    grid.SetCellString(1, 0, "");
    EXPECT_EQ(TextOf(CellAt(grid, 0, 0)), "a");
    EXPECT_EQ(TextOf(CellAt(grid, 2, 1)), "z");
    EXPECT_EQ(TextOf(CellAt(grid, 1, 0)), "");
    EXPECT_EQ(CellAt(grid, 2, 1).flags, 0u);

    // In a 3 by 2 grid, x = 3 with y = 0 computes to index 3, which is the real cell (0, 1). Each
    // coordinate therefore needs its own range check, since a check of the index alone would let
    // this write through.
    const struct {
        int32_t x, y;
    } outside[] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {3, 2}, {INT32_MIN, 0}, {0, INT32_MAX}};
    // Taken after the three stores above, so only the writes outside can change it.
    const uint32_t blocks = MemoryManager::HeapBlockCount();
    for (const auto& c : outside) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        grid.SetCellString(c.x, c.y, "outside");
        EXPECT_EQ(MemoryManager::HeapBlockCount(), blocks); // no string was even made
    }
    EXPECT_EQ(TextOf(CellAt(grid, 0, 0)), "a");
    EXPECT_EQ(TextOf(CellAt(grid, 2, 1)), "z");
    EXPECT_TRUE(IsNumberZero(CellAt(grid, 0, 1)));
    EXPECT_TRUE(IsNumberZero(CellAt(grid, 1, 1)));
    EXPECT_TRUE(IsNumberZero(CellAt(grid, 2, 0)));
}

TEST(DsGrid, OverwrittenAndDestroyedStringsAreReleased)
{
    const uint32_t blocks = MemoryManager::HeapBlockCount();
    {
        CDS_Grid grid(2, 2);
        grid.SetCellString(0, 0, "first");
        const uint32_t withOne = MemoryManager::HeapBlockCount();
        grid.SetCellString(0, 0, "second");
        // The count stays level because the new string's block is balanced by the release of the
        // old one.
        EXPECT_EQ(MemoryManager::HeapBlockCount(), withOne);
        EXPECT_EQ(TextOf(CellAt(grid, 0, 0)), "second");

        // A string shared with another value keeps living in that value.
        RValue shared{};
        // The target starts as undefined, so it holds no reference when the copy is made.
        shared.kind = KIND_UNDEFINED;
        RValue_Copy(&shared, &CellAt(grid, 0, 0));
        grid.SetCellString(1, 1, "last");
        // SetSize starts the cells afresh, even those inside both sizes: (0, 0) held "second" and
        // now reads as 0.
        EXPECT_TRUE(grid.SetSize(1, 1)); // a resize releases the old cells
        EXPECT_TRUE(IsNumberZero(CellAt(grid, 0, 0)));
        EXPECT_EQ(std::string(shared.pRefString->m_pText), "second");
        RValue_Free(&shared);
        // Leaves one string in the grid for the destructor to release at the end of the scope.
        grid.SetCellString(0, 0, "again");
    }
    EXPECT_EQ(MemoryManager::HeapBlockCount(), blocks);
}

TEST_F(GridTable, IdsTakeTheLowestFreeSlot)
{
    EXPECT_EQ(CreateDsGrid(2, 2), 0);
    EXPECT_EQ(CreateDsGrid(3, 1), 1);
    EXPECT_EQ(CreateDsGrid(1, 1), 2);
    ASSERT_TRUE(DestroyDsGrid(1));
    EXPECT_FALSE(DestroyDsGrid(1)); // already empty

    int32_t count = 0;
    // The used count never shrinks, so earlier tests may have left it higher.
    CDS_Grid** grids = GetDsGridArray(&count);
    EXPECT_GE(count, 3);
    EXPECT_EQ(grids[1], nullptr);
    ASSERT_NE(grids[0], nullptr);
    EXPECT_EQ(grids[0]->width, 2);

    // Slot 1 is the only gap among 0 to 2, so it is filled first. With the gap closed the next
    // grid gets 3.
    EXPECT_EQ(CreateDsGrid(4, 5), 1);
    EXPECT_EQ(CreateDsGrid(1, 1), 3);
    // Fetched again, since a create may have grown the table and moved the array.
    grids = GetDsGridArray(&count);
    EXPECT_GE(count, 4);
    EXPECT_EQ(grids[1]->width, 4);
    EXPECT_EQ(grids[1]->height, 5);
}

TEST_F(GridTable, TableGrowsAndRefusesBadIds)
{
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 40; ++i)
        ids.push_back(CreateDsGrid(1, 1));
    for (int32_t i = 0; i < 40; ++i)
        EXPECT_EQ(ids[i], i);
    int32_t count = 0;
    CDS_Grid** grids = GetDsGridArray(&count);
    ASSERT_GE(count, 40);
    // The count can exceed 40 after earlier tests, and slots from 40 on must then be empty.
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(grids[i] != nullptr, i < 40) << i;

    // These cover ids below 0, ids just past the live ones, ids at and beyond the used count, and
    // both ends of the integer range.
    for (int32_t bad : {-1, 40, 41, count, count + 16, INT32_MAX, INT32_MIN})
        EXPECT_FALSE(DestroyDsGrid(bad)) << bad;
    const int32_t used = count;
    EXPECT_EQ(GetDsGridArray(&count), grids);
    EXPECT_EQ(count, used);
}

TEST_F(GridTable, DestroyReleasesTheCells)
{
    const uint32_t blocks = MemoryManager::HeapBlockCount();
    // The table's own slot block may be made by the first create; make it before counting.
    const int32_t warm = CreateDsGrid(1, 1);
    ASSERT_TRUE(DestroyDsGrid(warm));
    const uint32_t withTable = MemoryManager::HeapBlockCount();

    const int32_t id = CreateDsGrid(4, 3);
    int32_t count = 0;
    CDS_Grid* grid = GetDsGridArray(&count)[id];
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            grid->SetCellString(x, y, ("cell " + std::to_string(x) + "," + std::to_string(y)).c_str());
    // The grid, its cells and twelve strings now add blocks, all of which the destroy below has to
    // return.
    EXPECT_GT(MemoryManager::HeapBlockCount(), withTable);
    ASSERT_TRUE(DestroyDsGrid(id));
    EXPECT_EQ(MemoryManager::HeapBlockCount(), withTable);
    // The slot block stays with the table after a destroy, so this count may be higher than the
    // first one but not lower.
    EXPECT_GE(withTable, blocks);
}

// Every operation that moves, copies or drops cells keeps the strings' counts right: after the
// grids are gone, no block is left over and none was freed twice.
TEST(DsGrid, StringsSurviveEveryOperationWithoutLeaksOrDoubleReleases)
{
    const uint32_t blocks = MemoryManager::HeapBlockCount();
    {
        CDS_Grid grid(4, 3);
        CDS_Grid other(2, 2);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x)
                grid.SetCellString(x, y, ("s" + std::to_string(y * 4 + x)).c_str());
        RValue text{};
        text.kind = KIND_UNDEFINED;
        KKSetString(&text, "t");
        grid.RegionOp(DS_GRID_ADD, 0, 0, 1, 1, text);
        grid.DiskOp(DS_GRID_SET, 3, 2, 1, text);
        // The grid is both target and source in these two calls, so strings are read from and
        // written to the same storage within one operation.
        grid.GridRegionOp(DS_GRID_SET, grid, 0, 0, 2, 2, 1, 0);
        grid.GridRegionOp(DS_GRID_ADD, grid, 1, 0, 3, 2, 0, 0);
        other.Assign(grid);
        grid.Sort(0, -1);
        grid.Shuffle();
        // From 4 by 3 to 6 by 2 drops a row and adds two columns; then 2 by 5 drops four columns
        // and adds three rows. Each step has to release some strings and carry others over.
        EXPECT_TRUE(grid.Resize(6, 2));
        EXPECT_TRUE(grid.Resize(2, 5));
        char* written = nullptr;
        other.WriteToString(&written);
        // The text was written from the 4 by 3 copy, so reading it replaces the 2 by 5 grid, size
        // included.
        EXPECT_EQ(grid.ReadFromString(written, false), DsReadResult::Read);
        EXPECT_EQ(grid.width, 4);
        EXPECT_EQ(TextOf(CellAt(grid, 1, 0)), TextOf(CellAt(other, 1, 0)));
        // The written text belongs to the caller and counts as a heap block until it is freed
        // here.
        MemoryManager::Free(written);
        other.Clear(text);
        // The cells hold their own references, so the text at (3, 2) outlives the local value.
        RValue_Free(&text);
        EXPECT_EQ(TextOf(CellAt(other, 3, 2)), "t");
    }
    EXPECT_EQ(MemoryManager::HeapBlockCount(), blocks);
}
