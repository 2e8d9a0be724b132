#pragma once
// A ds_grid's storage: width x height script values in one block, row after row, so that cell
// (x, y) sits at y * width + x. A plain record; the grid id table keeps them by id.

#include <cstdint>

struct RValue;

class CDS_Grid {
public:
    // Every cell starts as the number 0.
    CDS_Grid(int32_t width, int32_t height);
    // Releases every cell and the cell storage.
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Releases every cell, then gives the grid width x height cells, all the number 0. A width or
    // height below 1 is stored as given with no cells. A size whose cells cannot be had (more than
    // the int32 index range, or no memory) leaves the grid 0 x 0 without cells and answers false.
    bool SetSize(int32_t width, int32_t height);

    // Stores a new string of the text in cell (x, y); a cell outside the grid is left alone.
    void SetCellString(int32_t x, int32_t y, const char* text);

    RValue* cells = nullptr; // width * height values when both are at least 1, else null
    int32_t width = 0;
    int32_t height = 0;

private:
    void FreeCells();
};
