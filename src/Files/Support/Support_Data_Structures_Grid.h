#pragma once
// A ds_grid's storage: width x height script values in one block, row after row, so that cell
// (x, y) sits at y * width + x. Cells change one at a time, over a rectangle, over a disk or from
// a rectangle of another grid, each by one of three operations; the read-only rectangle and disk
// queries sit beside them. Rectangles and disks are clipped to the grid, corners in any order.

#include "Files/Support/Support_Data_Structures_Text.h"

#include <cstdint>

class DS_GCProxy;
struct RValue;

// How a value is combined with a cell.
enum DsGridOp : int32_t {
    DS_GRID_SET = 1,
    DS_GRID_ADD = 2,
    DS_GRID_MULTIPLY = 3,
};

// The most cells one grid holds; a larger size is refused rather than allocated.
constexpr int64_t DS_GRID_MAX_CELLS = int64_t{1} << 27;

// Combines the value into the cell: set copies it; add joins two strings, sums two non-string
// non-object values as numbers and otherwise stores the value; multiply multiplies two
// non-string values as numbers and leaves a string cell (or a string value) alone.
void DsGridCellOp(int32_t op, RValue* cell, const RValue* value);

class CDS_Grid {
public:
    // Every cell starts as the number 0. A size that DsGridSizeFits refuses gives no cells.
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Releases every cell, then gives the grid width x height cells, all the number 0. A width or
    // height below 1 is stored as given with no cells. A size with too many cells changes nothing
    // and answers false.
    bool SetSize(int32_t width, int32_t height);
    // Keeps the cells that both sizes share; new cells are the number 0. False (nothing changed)
    // for a size with too many cells.
    bool Resize(int32_t width, int32_t height);

    bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // The cell, or null outside the grid.
    RValue* Cell(int32_t x, int32_t y) const;
    // Stores a copy of the value in cell (x, y), making the proxy for an array, struct or
    // accessor; a cell outside the grid is left alone.
    void SetCell(int32_t x, int32_t y, const RValue& value);
    // Stores a new string of the text in cell (x, y); a cell outside the grid is left alone.
    void SetCellString(int32_t x, int32_t y, const char* text);

    // One cell by an operation; outside the grid it prints the out-of-bounds line naming the id.
    void CellOp(int32_t id, int32_t op, int32_t x, int32_t y, const RValue& value);
    void RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value);
    // Cells whose integer coordinates lie within r of (xm, ym).
    void DiskOp(int32_t op, double xm, double ym, double r, const RValue& value);
    // The source rectangle applied with its top-left corner at (x, y); the source may be this grid.
    void GridRegionOp(int32_t op, const CDS_Grid& source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x,
                      int32_t y);
    // Every cell becomes a copy of the value.
    void Clear(const RValue& value);
    // Becomes a copy of the source (size and cells).
    void Assign(const CDS_Grid& source);
    // Orders the rows by the values in the column, ascending for direction 1, descending for -1;
    // equal rows keep their order. A column outside the grid changes nothing.
    void Sort(int32_t column, int32_t direction);
    // Swaps random pairs of cells, width x height x 8 times.
    void Shuffle();

    // Rectangle queries (x1, y1, x2, y2) and disk queries (xm, ym, r). Cells are visited column
    // by column. Max and min leave the result as it was when the region has no cell.
    void GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    // The mean of the plain number cells, 0 when none.
    void GetMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    // Every cell read as a number argument (a cell that is not one raises the argument error).
    void GetSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetDiskMax(RValue* result, double xm, double ym, double r) const;
    void GetDiskMin(RValue* result, double xm, double ym, double r) const;
    void GetDiskMean(RValue* result, double xm, double ym, double r) const;
    // The sum of the plain number cells.
    void GetDiskSum(RValue* result, double xm, double ym, double r) const;
    // 1 or 0; the column of the first equal cell or -1; its row or -1.
    void ValueExists(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) const;
    void ValueX(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) const;
    void ValueY(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) const;
    void ValueDiskExists(RValue* result, double xm, double ym, double r, const RValue& value) const;
    void ValueDiskX(RValue* result, double xm, double ym, double r, const RValue& value) const;
    void ValueDiskY(RValue* result, double xm, double ym, double r, const RValue& value) const;

    // The text form (a new text the caller frees), and the reader that replaces size and cells
    // with what a text holds; on a bad version, a malformed text or a size with too many cells
    // nothing changes.
    void WriteToString(char** text) const;
    DsReadResult ReadFromString(const char* text, bool legacy);

    RValue* cells = nullptr; // width * height values when both are at least 1, else null
    int32_t width = 0;
    int32_t height = 0;
    DS_GCProxy* proxy = nullptr; // made by the first store of an array, struct or accessor

    // Makes the proxy when there is none.
    void MakeProxy();

private:
    void FreeCells();
};

// Whether a grid of the size can have its cells: false when width x height exceeds
// DS_GRID_MAX_CELLS (a size below 1 has no cells and always fits).
bool DsGridSizeFits(int32_t width, int32_t height);
