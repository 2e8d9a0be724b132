#include "Files/Support/DS_Grid.h"

#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

#include <cstdint>

CDS_Grid::CDS_Grid(int32_t width, int32_t height)
{
    SetSize(width, height);
}

CDS_Grid::~CDS_Grid()
{
    FreeCells();
    width = 0;
    height = 0;
}

void CDS_Grid::FreeCells()
{
    if (cells != nullptr) {
        const int64_t count = int64_t{width} * height;
        for (int64_t i = 0; i < count; ++i)
            RValue_Free(&cells[i]);
        MemoryManager::Free(cells);
        cells = nullptr;
    }
}

bool CDS_Grid::SetSize(int32_t newWidth, int32_t newHeight)
{
    FreeCells();
    width = newWidth;
    height = newHeight;
    if (newWidth < 1 || newHeight < 1)
        return true;
    // Cell indices are int32 everywhere grids are used, so the cell count must be one too.
    const int64_t count = int64_t{newWidth} * newHeight;
    if (count <= INT32_MAX)
        cells = static_cast<RValue*>(KK_ALLOC(static_cast<uint64_t>(count) * sizeof(RValue), true));
    if (cells == nullptr) {
        width = 0;
        height = 0;
        return false;
    }
    // All-zero bytes are the number 0 (kind 0, flags 0).
    return true;
}

void CDS_Grid::SetCellString(int32_t x, int32_t y, const char* text)
{
    if (x < 0 || y < 0 || x >= width || y >= height || cells == nullptr)
        return;
    // A string is not traced by the collector, so the store needs no proxy on the context stack.
    KKSetString(&cells[int64_t{y} * width + x], text);
}
