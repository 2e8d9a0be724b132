#pragma once
// The cells a rectangle or a disk covers, clipped to a grid: the storage's operations and its
// queries walk the same ranges.

#include "Files/Support/Support_Data_Structures_Grid.h"

#include <cstdint>

// Columns x0 .. x1 and rows y0 .. y1, both ends included; empty when x0 > x1 or y0 > y1.
struct DsGridRect {
    int32_t x0 = 0;
    int32_t x1 = -1;
    int32_t y0 = 0;
    int32_t y1 = -1;
    bool Empty() const { return x0 > x1 || y0 > y1; }
};

// The rectangle with corners in any order, clipped to the grid.
DsGridRect DsGridClipRect(const CDS_Grid& grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The disk's bounding box clipped to the grid, and the test of a cell of it.
struct DsGridDisk {
    DsGridRect box;
    double xm = 0;
    double ym = 0;
    double r = 0;
    bool Holds(int32_t x, int32_t y) const
    {
        const double dx = x - xm;
        const double dy = y - ym;
        return r * r >= dy * dy + dx * dx;
    }
};

DsGridDisk DsGridClipDisk(const CDS_Grid& grid, double xm, double ym, double r);

// Calls visit(x, y, cell) for every cell of the rectangle, columns in the outer loop; stops early
// when visit answers false.
template <typename Visit> void DsGridWalkRect(const CDS_Grid& grid, const DsGridRect& rect, Visit visit)
{
    for (int32_t x = rect.x0; x <= rect.x1; ++x)
        for (int32_t y = rect.y0; y <= rect.y1; ++y)
            if (!visit(x, y, grid.cells[int64_t{y} * grid.width + x]))
                return;
}

// The same over the cells of the disk.
template <typename Visit> void DsGridWalkDisk(const CDS_Grid& grid, const DsGridDisk& disk, Visit visit)
{
    for (int32_t x = disk.box.x0; x <= disk.box.x1; ++x)
        for (int32_t y = disk.box.y0; y <= disk.box.y1; ++y)
            if (disk.Holds(x, y) && !visit(x, y, grid.cells[int64_t{y} * grid.width + x]))
                return;
}
