#pragma once
// Motion-planning grids: a coarse grid of cells laid over the room, each free (0) or forbidden
// (-1), and a breadth-first search from a start point to a goal point whose route is written into
// a path through the cell centres. A grid's id is its index in the grid table; ids that name no
// grid make every operation do nothing.

#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;
class CPath;

// The most cells one grid may hold; a larger grid is refused rather than allocated.
constexpr int64_t MOTION_GRID_MAX_CELLS = int64_t{1} << 24;
constexpr int32_t MOTION_GRID_FREE = 0;
constexpr int32_t MOTION_GRID_FORBIDDEN = -1;

class CGrid {
public:
    CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellwidth, int32_t cellheight);
    virtual ~CGrid() = default;

    // Marks the cells that the instance covers, by its box or exactly.
    void AddInstance(CInstance* instance, bool precise);
    // Searches from the start point to the goal point; on success the path runs from the start
    // point through the cell centres to the goal point.
    bool Path(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool allowDiagonal);

    bool Contains(int32_t x, int32_t y) const { return x >= 0 && x < m_hCells && y >= 0 && y < m_vCells; }
    // Cell (x, y), which must lie inside the grid.
    int32_t& Cell(int32_t x, int32_t y) { return m_cells[static_cast<size_t>(x) * m_vCells + y]; }
    int32_t Cell(int32_t x, int32_t y) const { return m_cells[static_cast<size_t>(x) * m_vCells + y]; }

    int32_t m_left;
    int32_t m_top;
    int32_t m_cellWidth;
    int32_t m_cellHeight;
    int32_t m_hCells;
    int32_t m_vCells;
    // Column-major: cell (x, y) is element x * m_vCells + y.
    std::vector<int32_t> m_cells;
    int32_t m_cellCount;
};

// True when a grid of this shape can be made: counts not negative, cells at least one pixel, and
// no more than MOTION_GRID_MAX_CELLS cells.
bool Motion_Grid_SizeFits(int32_t hcells, int32_t vcells, int32_t cellwidth, int32_t cellheight);
// A new grid with every cell free; its id, or -1 when the size does not fit.
int32_t Motion_Grid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellwidth,
                           int32_t cellheight);
void Motion_Grid_Destroy(int32_t id);
// Frees every grid and the table (shutdown).
void Motion_Grid_DestroyAll();
// The number of grids; maxIndex is the highest index holding one (-1 when none).
int32_t Motion_Grid_Count(int32_t* maxIndex, int32_t* tableSize);
CGrid* Motion_Grid_Get(int32_t id);

void Motion_Grid_AddCell(int32_t id, int32_t x, int32_t y);
void Motion_Grid_ClearCell(int32_t id, int32_t x, int32_t y);
// The cell's value, -1 outside the grid or for a bad id.
int32_t Motion_Grid_GetCell(int32_t id, int32_t x, int32_t y);
// Rectangles are in room coordinates, corners in any order, clipped to the grid.
void Motion_Grid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void Motion_Grid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void Motion_Grid_ClearAll(int32_t id);
void Motion_Grid_AddInstance(int32_t id, CInstance* instance, bool precise);
bool Motion_Grid_Path(int32_t id, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                      bool allowDiagonal);
// Copies the cells into the ds_grid of the same size; raises an error otherwise.
void Motion_Grid_ToDsGrid(int32_t id, int32_t dsGridId);
