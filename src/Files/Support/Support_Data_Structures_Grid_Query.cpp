// The read-only rectangle and disk queries of a grid.

#include "Files/Base/Console.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures_Compare.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Grid_Range.h"

namespace {
// Calls visit(x, y, cell) over the rectangle.
struct RectWalk {
    // Held by reference, so a walk must not outlive its grid; the queries below build one as a
    // temporary and use it up within the same call.
    const CDS_Grid& grid;
    DsGridRect rect;
    template <typename Visit> void operator()(Visit visit) const { DsGridWalkRect(grid, rect, visit); }
};

// Called the same way as RectWalk, so Choose, NumberSum and Find take either shape. A cell on the
// rim counts: with centre (2, 2) and radius 1, cell (1, 2) is in, since 1 >= 1, and cell (1, 1) is
// out, since 1 < 2.
struct DiskWalk {
    const CDS_Grid& grid;
    DsGridDisk disk;
    template <typename Visit> void operator()(Visit visit) const { DsGridWalkDisk(grid, disk, visit); }
};

RectWalk Rect(const CDS_Grid& grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return {grid, DsGridClipRect(grid, x1, y1, x2, y2)};
}

DiskWalk Disk(const CDS_Grid& grid, double xm, double ym, double r)
{
    return {grid, DsGridClipDisk(grid, xm, ym, r)};
}

// The greatest (sign 1) or smallest (sign -1) cell, the first visited on ties; the warning is
// printed when strings and other kinds were compared.
template <typename Walk> void Choose(RValue* result, int sign, const char* warning, const Walk& walk)
{
    // Points into the grid's own storage while the walk runs; the one copy is made at the end, so
    // passing over a string cell takes no reference.
    const RValue* chosen = nullptr;
    bool strings = false;
    bool others = false;
    walk([&](int32_t, int32_t, const RValue& cell) {
        if (RValue_Kind(cell) == KIND_STRING)
            strings = true;
        else
            others = true;
        if (chosen == nullptr)
            chosen = &cell;
        else {
            // Both tests are strict, so an equal cell never displaces the chosen one. With sign 1
            // and cells 3, 7, 7 the first 7 replaces 3, and the second compares as 0 and is passed
            // over.
            const int order = KKCompareVal(chosen, &cell, g_DsPrecision, false);
            if (sign > 0 ? order < 0 : order > 0)
                chosen = &cell;
        }
        return true;
    });
    // With no cell visited the result keeps what the caller put there, whereas NumberSum and Find
    // store a number before they walk.
    if (chosen == nullptr)
        return;
    if (strings && others)
        OutputConsole.Output("%s", warning);
    RValue_Copy(result, chosen);
}

// Plain numbers only: integers, bools, strings and the rest are left out.
template <typename Walk> void NumberSum(RValue* result, bool mean, const Walk& walk)
{
    RValue_SetNumber(result, 0);
    double sum = 0;
    int64_t count = 0;
    walk([&](int32_t, int32_t, const RValue& cell) {
        // Cells 2, "a" and 4 give sum 6 and count 2, so the mean is 3: a skipped cell does not
        // weigh on the divisor either.
        if (cell.kind == KIND_NUMBER) {
            sum += cell.val;
            ++count;
        }
        return true;
    });
    // Without a counted cell the 0 stored above stands, and the mean never divides by zero.
    if (count > 0)
        result->val = mean ? sum / double(count) : sum;
}

enum class Answer { Exists, Column, Row };

// Answers from the first equal cell in walk order, which is the lowest column and then the lowest
// row in it. With matches at (2, 0) and (1, 5), Column gives 1 and Row gives 5, so both answers
// describe the same cell.
template <typename Walk> void Find(RValue* result, Answer answer, const RValue& value, const Walk& walk)
{
    // This is the answer when nothing matches, and it makes the result a number, so a hit only has
    // to write val. The result must not be the searched value itself, which is still read
    // afterwards.
    RValue_SetNumber(result, answer == Answer::Exists ? 0 : -1);
    walk([&](int32_t x, int32_t y, const RValue& cell) {
        if (KKCompareVal(&cell, &value, g_DsPrecision, false) != 0)
            return true;
        result->val = answer == Answer::Exists ? 1 : answer == Answer::Column ? x : y;
        // Ends the walk; going on would let a later match overwrite the first.
        return false;
    });
}

const char* const kMaxWarning = "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n";
} // namespace

void CDS_Grid::GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    Choose(result, 1, kMaxWarning, Rect(*this, x1, y1, x2, y2));
}

void CDS_Grid::GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    Choose(result, -1, "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n",
           Rect(*this, x1, y1, x2, y2));
}

void CDS_Grid::GetMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    NumberSum(result, true, Rect(*this, x1, y1, x2, y2));
}

// Unlike NumberSum, this converts cells of other kinds instead of skipping them, so an integer
// cell counts in the sum but not in GetMean.
void CDS_Grid::GetSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    RValue_SetNumber(result, 0);
    double sum = 0;
    // Every cell is read as a number argument would be; one that is not a number is that error.
    Rect(*this, x1, y1, x2, y2)([&](int32_t, int32_t, const RValue& cell) {
        sum += cell.kind == KIND_NUMBER ? cell.val : KKGetReal(&cell, 0);
        return true;
    });
    result->val = sum;
}

void CDS_Grid::GetDiskMax(RValue* result, double xm, double ym, double r) const
{
    Choose(result, 1, kMaxWarning, Disk(*this, xm, ym, r));
}

void CDS_Grid::GetDiskMin(RValue* result, double xm, double ym, double r) const
{
    Choose(result, -1, "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n",
           Disk(*this, xm, ym, r));
}

void CDS_Grid::GetDiskMean(RValue* result, double xm, double ym, double r) const
{
    NumberSum(result, true, Disk(*this, xm, ym, r));
}

// Skips cells that are not plain numbers, where GetSum would convert them or raise an error.
void CDS_Grid::GetDiskSum(RValue* result, double xm, double ym, double r) const
{
    NumberSum(result, false, Disk(*this, xm, ym, r));
}

void CDS_Grid::ValueExists(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) const
{
    Find(result, Answer::Exists, value, Rect(*this, x1, y1, x2, y2));
}

// The column is counted from the grid's left edge, not from x1; -1 means no match.
void CDS_Grid::ValueX(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) const
{
    Find(result, Answer::Column, value, Rect(*this, x1, y1, x2, y2));
}

void CDS_Grid::ValueY(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) const
{
    Find(result, Answer::Row, value, Rect(*this, x1, y1, x2, y2));
}

void CDS_Grid::ValueDiskExists(RValue* result, double xm, double ym, double r, const RValue& value) const
{
    Find(result, Answer::Exists, value, Disk(*this, xm, ym, r));
}

void CDS_Grid::ValueDiskX(RValue* result, double xm, double ym, double r, const RValue& value) const
{
    Find(result, Answer::Column, value, Disk(*this, xm, ym, r));
}

void CDS_Grid::ValueDiskY(RValue* result, double xm, double ym, double r, const RValue& value) const
{
    Find(result, Answer::Row, value, Disk(*this, xm, ym, r));
}
