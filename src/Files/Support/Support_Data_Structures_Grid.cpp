#include "Files/Support/Support_Data_Structures_Grid.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/GC_Context.h"
#include "Files/Support/Support_Data_Structures_Compare.h"
#include "Files/Support/Support_Data_Structures_GCProxy.h"
#include "Files/Support/Support_Data_Structures_Grid_Range.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Platform/MemoryManager.h"
#include "Platform/Random.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {
// Keeps the grid's proxy on the collector's context stack while cells are written, making it
// first when the values stored are arrays, structs or accessors.
class ProxyHold {
public:
    ProxyHold(CDS_Grid* grid, bool tracked)
    {
        if (tracked)
            grid->MakeProxy();
        if (grid->proxy != nullptr) {
            PushContextStack(grid->proxy);
            m_pushed = true;
        }
    }
    ~ProxyHold()
    {
        if (m_pushed)
            PopContextStack(1);
    }
    ProxyHold(const ProxyHold&) = delete;
    ProxyHold& operator=(const ProxyHold&) = delete;

private:
    bool m_pushed = false;
};

double NumberOf(const RValue* value)
{
    return value->kind == KIND_NUMBER ? value->val : RValue_ToReal(value);
}

const char* TextOf(const RValue* value)
{
    return value->pRefString != nullptr && value->pRefString->m_pText != nullptr ? value->pRefString->m_pText : "";
}

// Cells of a new block, all the number 0 (zero bytes); null when count is 0 or memory runs out.
RValue* NewCells(int64_t count)
{
    if (count <= 0)
        return nullptr;
    return static_cast<RValue*>(KK_ALLOC(uint64_t(count) * sizeof(RValue), true));
}

int64_t CellCount(int32_t width, int32_t height)
{
    return width < 1 || height < 1 ? 0 : int64_t{width} * height;
}

// Rows ordered by key(row a) against key(row b): a bottom-up merge sort that takes the right-hand
// row only when it orders strictly first. It ends with a permutation of the rows whatever the
// comparison answers, so an order of mixed kinds that is not consistent cannot upset it.
template <typename Compare> std::vector<int32_t> SortedRows(int32_t rows, Compare compare)
{
    std::vector<int32_t> order(static_cast<size_t>(rows));
    for (int32_t i = 0; i < rows; ++i)
        order[size_t(i)] = i;
    std::vector<int32_t> merged(order.size());
    for (int64_t run = 1; run < rows; run *= 2) {
        for (int64_t left = 0; left < rows; left += 2 * run) {
            const int64_t middle = std::min<int64_t>(left + run, rows);
            const int64_t end = std::min<int64_t>(left + 2 * run, rows);
            int64_t a = left;
            int64_t b = middle;
            int64_t out = left;
            while (a < middle && b < end)
                merged[size_t(out++)] =
                    compare(order[size_t(b)], order[size_t(a)]) < 0 ? order[size_t(b++)] : order[size_t(a++)];
            while (a < middle)
                merged[size_t(out++)] = order[size_t(a++)];
            while (b < end)
                merged[size_t(out++)] = order[size_t(b++)];
        }
        order.swap(merged);
    }
    return order;
}
} // namespace

void DsGridCellOp(int32_t op, RValue* cell, const RValue* value)
{
    const bool cellString = RValue_Kind(*cell) == KIND_STRING;
    const bool valueString = RValue_Kind(*value) == KIND_STRING;
    switch (op) {
    case DS_GRID_SET:
        RValue_Copy(cell, value);
        break;
    case DS_GRID_ADD:
        if (cellString && valueString) {
            const std::string joined = std::string(TextOf(cell)) + TextOf(value);
            KKSetString(cell, joined.c_str());
        } else if (!cellString && !valueString && RValue_Kind(*cell) != KIND_OBJECT &&
                   RValue_Kind(*value) != KIND_OBJECT) {
            const double sum = NumberOf(cell) + NumberOf(value);
            RValue_SetNumber(cell, sum);
        } else
            RValue_Copy(cell, value);
        break;
    case DS_GRID_MULTIPLY:
        if (!cellString && !valueString) {
            const double product = NumberOf(cell) * NumberOf(value);
            RValue_SetNumber(cell, product);
        }
        break;
    default:
        break;
    }
}

bool DsGridSizeFits(int32_t width, int32_t height)
{
    return CellCount(width, height) <= DS_GRID_MAX_CELLS;
}

CDS_Grid::CDS_Grid(int32_t newWidth, int32_t newHeight)
{
    SetSize(newWidth, newHeight);
}

CDS_Grid::~CDS_Grid()
{
    FreeCells();
    width = 0;
    height = 0;
    DsDetachProxy(&proxy);
}

void CDS_Grid::MakeProxy()
{
    if (proxy == nullptr)
        proxy = new DS_GCProxy(DS_KIND_GRID, this);
}

void CDS_Grid::FreeCells()
{
    if (cells == nullptr)
        return;
    const int64_t count = CellCount(width, height);
    for (int64_t i = 0; i < count; ++i)
        RValue_Free(&cells[i]);
    MemoryManager::Free(cells);
    cells = nullptr;
}

bool CDS_Grid::SetSize(int32_t newWidth, int32_t newHeight)
{
    if (!DsGridSizeFits(newWidth, newHeight))
        return false;
    FreeCells();
    width = newWidth;
    height = newHeight;
    const int64_t count = CellCount(newWidth, newHeight);
    if (count == 0)
        return true;
    cells = NewCells(count);
    if (cells != nullptr)
        return true;
    width = 0;
    height = 0;
    return false;
}

bool CDS_Grid::Resize(int32_t newWidth, int32_t newHeight)
{
    if (!DsGridSizeFits(newWidth, newHeight))
        return false;
    const int64_t count = CellCount(newWidth, newHeight);
    RValue* fresh = NewCells(count);
    if (count > 0 && fresh == nullptr)
        return false;
    // The shared cells move over; the rest of the old block is released with it.
    const int32_t keepWidth = cells == nullptr ? 0 : std::min(width, newWidth);
    const int32_t keepHeight = cells == nullptr ? 0 : std::min(height, newHeight);
    for (int32_t y = 0; y < keepHeight; ++y)
        for (int32_t x = 0; x < keepWidth; ++x) {
            RValue* old = &cells[int64_t{y} * width + x];
            fresh[int64_t{y} * newWidth + x] = *old;
            *old = RValue{}; // the number 0, holding nothing to release
        }
    FreeCells();
    cells = fresh;
    width = newWidth;
    height = newHeight;
    return true;
}

RValue* CDS_Grid::Cell(int32_t x, int32_t y) const
{
    return Contains(x, y) ? &cells[int64_t{y} * width + x] : nullptr;
}

void CDS_Grid::SetCell(int32_t x, int32_t y, const RValue& value)
{
    RValue* cell = Cell(x, y);
    if (cell == nullptr)
        return;
    ProxyHold hold(this, DsIsGCTracked(value));
    RValue_Copy(cell, &value);
}

void CDS_Grid::SetCellString(int32_t x, int32_t y, const char* text)
{
    // A string is not traced by the collector, so the store needs no proxy on the context stack.
    if (RValue* cell = Cell(x, y))
        KKSetString(cell, text);
}

void CDS_Grid::CellOp(int32_t id, int32_t op, int32_t x, int32_t y, const RValue& value)
{
    RValue* cell = Cell(x, y);
    if (cell == nullptr) {
        OutputConsole.Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, width,
                             height);
        return;
    }
    ProxyHold hold(this, DsIsGCTracked(value));
    DsGridCellOp(op, cell, &value);
}

void CDS_Grid::RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value)
{
    const DsGridRect rect = DsGridClipRect(*this, x1, y1, x2, y2);
    if (rect.Empty())
        return;
    ProxyHold hold(this, DsIsGCTracked(value));
    // Cells do not depend on each other, so the walk follows the storage, row after row.
    for (int32_t y = rect.y0; y <= rect.y1; ++y) {
        RValue* row = &cells[int64_t{y} * width];
        for (int32_t x = rect.x0; x <= rect.x1; ++x)
            DsGridCellOp(op, &row[x], &value);
    }
}

void CDS_Grid::DiskOp(int32_t op, double xm, double ym, double r, const RValue& value)
{
    const DsGridDisk disk = DsGridClipDisk(*this, xm, ym, r);
    if (disk.box.Empty())
        return;
    ProxyHold hold(this, DsIsGCTracked(value));
    for (int32_t y = disk.box.y0; y <= disk.box.y1; ++y) {
        RValue* row = &cells[int64_t{y} * width];
        for (int32_t x = disk.box.x0; x <= disk.box.x1; ++x)
            if (disk.Holds(x, y))
                DsGridCellOp(op, &row[x], &value);
    }
}

void CDS_Grid::GridRegionOp(int32_t op, const CDS_Grid& source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t x, int32_t y)
{
    if (cells == nullptr || source.cells == nullptr)
        return;
    // A negative corner cuts the source columns or rows that would land left of or above the grid.
    const int64_t sx0 = std::max<int64_t>(std::min(x1, x2), 0) - std::min<int64_t>(x, 0);
    int64_t sx1 = std::min<int64_t>(std::max(x1, x2), int64_t{source.width} - 1);
    const int64_t sy0 = std::max<int64_t>(std::min(y1, y2), 0) - std::min<int64_t>(y, 0);
    int64_t sy1 = std::min<int64_t>(std::max(y1, y2), int64_t{source.height} - 1);
    const int64_t dx0 = std::max<int64_t>(x, 0);
    const int64_t dy0 = std::max<int64_t>(y, 0);
    sx1 = std::min(sx1, int64_t{width} - 1 + sx0 - dx0);
    sy1 = std::min(sy1, int64_t{height} - 1 + sy0 - dy0);
    if (sx0 > sx1 || sy0 > sy1)
        return;

    ProxyHold hold(this, source.proxy != nullptr);
    // Within one grid, walking away from the destination (rows first, then the columns of a row)
    // reads every source cell before it is overwritten. Rows outer follows the storage.
    const int64_t xStep = sx0 < dx0 ? -1 : 1;
    const int64_t yStep = sy0 < dy0 ? -1 : 1;
    const int64_t columns = sx1 - sx0 + 1;
    const int64_t rows = sy1 - sy0 + 1;
    for (int64_t j = 0; j < rows; ++j) {
        const int64_t sy = yStep > 0 ? sy0 + j : sy1 - j;
        const int64_t dy = dy0 + sy - sy0;
        if (sy < 0 || dy < 0 || dy >= height)
            continue;
        for (int64_t i = 0; i < columns; ++i) {
            const int64_t sx = xStep > 0 ? sx0 + i : sx1 - i;
            const int64_t dx = dx0 + sx - sx0;
            if (sx < 0 || dx < 0 || dx >= width)
                continue;
            DsGridCellOp(op, &cells[dy * width + dx], &source.cells[sy * source.width + sx]);
        }
    }
}

void CDS_Grid::Clear(const RValue& value)
{
    if (cells == nullptr)
        return;
    ProxyHold hold(this, DsIsGCTracked(value));
    const int64_t count = CellCount(width, height);
    for (int64_t i = 0; i < count; ++i)
        RValue_Copy(&cells[i], &value);
}

void CDS_Grid::Assign(const CDS_Grid& source)
{
    if (&source == this || !SetSize(source.width, source.height) || source.cells == nullptr)
        return;
    ProxyHold hold(this, source.proxy != nullptr);
    const int64_t count = CellCount(width, height);
    for (int64_t i = 0; i < count; ++i)
        RValue_Copy(&cells[i], &source.cells[i]);
}

void CDS_Grid::Sort(int32_t column, int32_t direction)
{
    if (cells == nullptr || column < 0 || column >= width)
        return;
    // The rows are ordered first and moved after, so a comparison that fails leaves the grid whole.
    const std::vector<int32_t> order = SortedRows(height, [&](int32_t a, int32_t b) {
        return KKCompareVal(&cells[int64_t{a} * width + column], &cells[int64_t{b} * width + column], g_DsPrecision,
                            false) *
               direction;
    });
    RValue* sorted = static_cast<RValue*>(KK_ALLOC(uint64_t(CellCount(width, height)) * sizeof(RValue), false));
    if (sorted == nullptr)
        return;
    const size_t rowBytes = size_t(width) * sizeof(RValue);
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(&sorted[int64_t{row} * width], &cells[int64_t{order[size_t(row)]} * width], rowBytes);
    // The cells moved bitwise, so the old block is freed without releasing them.
    MemoryManager::Free(cells);
    cells = sorted;
}

void CDS_Grid::Shuffle()
{
    if (cells == nullptr)
        return;
    const int64_t steps = CellCount(width, height) * 8;
    for (int64_t i = 0; i < steps; ++i) {
        const auto xa = int32_t(Random_Int(width));
        const auto xb = int32_t(Random_Int(width));
        const auto ya = int32_t(Random_Int(height));
        const auto yb = int32_t(Random_Int(height));
        if (xa != xb || ya != yb)
            std::swap(cells[int64_t{ya} * width + xa], cells[int64_t{yb} * width + xb]);
    }
}

DsGridRect DsGridClipRect(const CDS_Grid& grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    DsGridRect rect;
    if (grid.cells == nullptr)
        return rect;
    rect.x0 = std::max(std::min(x1, x2), 0);
    rect.x1 = std::min(std::max(x1, x2), grid.width - 1);
    rect.y0 = std::max(std::min(y1, y2), 0);
    rect.y1 = std::min(std::max(y1, y2), grid.height - 1);
    return rect;
}

DsGridDisk DsGridClipDisk(const CDS_Grid& grid, double xm, double ym, double r)
{
    DsGridDisk disk;
    disk.xm = xm;
    disk.ym = ym;
    disk.r = r;
    if (grid.cells == nullptr)
        return disk;
    // Clamped as doubles first, so a centre or radius far outside the grid (or not a number) never
    // reaches an integer conversion it does not fit.
    const double x0 = std::max(std::floor(xm - r), 0.0);
    const double x1 = std::min(std::ceil(xm + r), grid.width - 1.0);
    const double y0 = std::max(std::floor(ym - r), 0.0);
    const double y1 = std::min(std::ceil(ym + r), grid.height - 1.0);
    if (!(x0 <= x1 && y0 <= y1))
        return disk;
    disk.box.x0 = int32_t(x0);
    disk.box.x1 = int32_t(x1);
    disk.box.y0 = int32_t(y0);
    disk.box.y1 = int32_t(y1);
    return disk;
}
