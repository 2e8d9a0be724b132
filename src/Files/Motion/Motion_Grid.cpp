#include "Files/Motion/Motion_Grid.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/GameFile/GameFile_Options.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Asset/Sprite_Table.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
std::vector<std::unique_ptr<CGrid>> s_grids;

// A room coordinate over a cell size, truncated toward zero, kept inside 32 bits.
int32_t CellOf(int64_t offset, int32_t size)
{
    return static_cast<int32_t>(std::clamp<int64_t>(offset / size, INT32_MIN, INT32_MAX));
}

int32_t CellOfFloat(float offset, int32_t size)
{
    const double cell = std::trunc(static_cast<double>(offset / static_cast<float>(size)));
    if (std::isnan(cell))
        return 0;
    return static_cast<int32_t>(std::clamp(cell, double{INT32_MIN}, double{INT32_MAX}));
}

void FillRectangle(CGrid* grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value)
{
    const int32_t firstX = std::max(0, CellOf(int64_t{std::min(x1, x2)} - grid->m_left, grid->m_cellWidth));
    const int32_t lastX =
        std::min(grid->m_hCells - 1, CellOf(int64_t{std::max(x1, x2)} - grid->m_left, grid->m_cellWidth));
    const int32_t firstY = std::max(0, CellOf(int64_t{std::min(y1, y2)} - grid->m_top, grid->m_cellHeight));
    const int32_t lastY =
        std::min(grid->m_vCells - 1, CellOf(int64_t{std::max(y1, y2)} - grid->m_top, grid->m_cellHeight));
    for (int32_t x = firstX; x <= lastX; ++x)
        for (int32_t y = firstY; y <= lastY; ++y)
            grid->Cell(x, y) = value;
}

void SetCell(int32_t id, int32_t x, int32_t y, int32_t value)
{
    CGrid* grid = Motion_Grid_Get(id);
    if (grid != nullptr && grid->Contains(x, y))
        grid->Cell(x, y) = value;
}

} // namespace

CGrid::CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellwidth, int32_t cellheight)
    : m_left(left), m_top(top), m_cellWidth(cellwidth), m_cellHeight(cellheight), m_hCells(hcells), m_vCells(vcells),
      m_cells(static_cast<size_t>(hcells) * static_cast<size_t>(vcells), MOTION_GRID_FREE), m_cellCount(hcells * vcells)
{
}

void CGrid::AddInstance(CInstance* instance, bool precise)
{
    const float e = g_Options.collisionCompatibility ? 0.0f : 0.0001f;
    if ((instance->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0)
        instance->Compute_BoundingBox(true);
    const int32_t firstX = std::max(0, CellOfFloat(instance->m_bboxLeft + e - static_cast<float>(m_left), m_cellWidth));
    const int32_t lastX =
        std::min(m_hCells - 1, CellOfFloat(instance->m_bboxRight - e - static_cast<float>(m_left), m_cellWidth));
    const int32_t firstY = std::max(0, CellOfFloat(instance->m_bboxTop + e - static_cast<float>(m_top), m_cellHeight));
    const int32_t lastY =
        std::min(m_vCells - 1, CellOfFloat(instance->m_bboxBottom - e - static_cast<float>(m_top), m_cellHeight));
    if (firstX > lastX)
        return;
    const CSprite* sprite = Sprite_Data(instance->m_spriteIndex);
    const bool exact = precise || (instance->m_maskIndex < 0 && sprite != nullptr && sprite->m_rotatedRect);
    for (int32_t x = firstX; x <= lastX; ++x) {
        for (int32_t y = firstY; y <= lastY; ++y) {
            int32_t& cell = Cell(x, y);
            if (!exact) {
                cell = MOTION_GRID_FORBIDDEN;
                continue;
            }
            if (cell == MOTION_GRID_FORBIDDEN)
                continue;
            const float x1 = static_cast<float>(int64_t{m_left} + int64_t{x} * m_cellWidth);
            const float y1 = static_cast<float>(int64_t{m_top} + int64_t{y} * m_cellHeight);
            if (Collision_Rectangle(instance, x1, y1, x1 + static_cast<float>(m_cellWidth - 1),
                                    y1 + static_cast<float>(m_cellHeight - 1), true))
                cell = MOTION_GRID_FORBIDDEN;
        }
    }
}

bool Motion_Grid_SizeFits(int32_t hcells, int32_t vcells, int32_t cellwidth, int32_t cellheight)
{
    return hcells >= 0 && vcells >= 0 && cellwidth > 0 && cellheight > 0 &&
           int64_t{hcells} * int64_t{vcells} <= MOTION_GRID_MAX_CELLS;
}

int32_t Motion_Grid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellwidth,
                           int32_t cellheight)
{
    if (!Motion_Grid_SizeFits(hcells, vcells, cellwidth, cellheight))
        return -1;
    auto grid = std::make_unique<CGrid>(left, top, hcells, vcells, cellwidth, cellheight);
    for (size_t i = 0; i < s_grids.size(); ++i) {
        if (s_grids[i] == nullptr) {
            s_grids[i] = std::move(grid);
            return static_cast<int32_t>(i);
        }
    }
    s_grids.push_back(std::move(grid));
    return static_cast<int32_t>(s_grids.size() - 1);
}

CGrid* Motion_Grid_Get(int32_t id)
{
    return id >= 0 && static_cast<size_t>(id) < s_grids.size() ? s_grids[static_cast<size_t>(id)].get() : nullptr;
}

void Motion_Grid_Destroy(int32_t id)
{
    if (Motion_Grid_Get(id) != nullptr)
        s_grids[static_cast<size_t>(id)].reset();
}

void Motion_Grid_DestroyAll()
{
    s_grids.clear();
    s_grids.shrink_to_fit();
}

int32_t Motion_Grid_Count(int32_t* maxIndex, int32_t* tableSize)
{
    int32_t count = 0;
    *maxIndex = -1;
    for (size_t i = 0; i < s_grids.size(); ++i) {
        if (s_grids[i] != nullptr) {
            ++count;
            *maxIndex = static_cast<int32_t>(i);
        }
    }
    *tableSize = static_cast<int32_t>(s_grids.size());
    return count;
}

void Motion_Grid_AddCell(int32_t id, int32_t x, int32_t y)
{
    SetCell(id, x, y, MOTION_GRID_FORBIDDEN);
}

void Motion_Grid_ClearCell(int32_t id, int32_t x, int32_t y)
{
    SetCell(id, x, y, MOTION_GRID_FREE);
}

int32_t Motion_Grid_GetCell(int32_t id, int32_t x, int32_t y)
{
    const CGrid* grid = Motion_Grid_Get(id);
    if (grid == nullptr || !grid->Contains(x, y))
        return MOTION_GRID_FORBIDDEN;
    return grid->Cell(x, y);
}

void Motion_Grid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (CGrid* grid = Motion_Grid_Get(id))
        FillRectangle(grid, x1, y1, x2, y2, MOTION_GRID_FORBIDDEN);
}

void Motion_Grid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (CGrid* grid = Motion_Grid_Get(id))
        FillRectangle(grid, x1, y1, x2, y2, MOTION_GRID_FREE);
}

void Motion_Grid_ClearAll(int32_t id)
{
    if (CGrid* grid = Motion_Grid_Get(id))
        std::fill(grid->m_cells.begin(), grid->m_cells.end(), MOTION_GRID_FREE);
}

void Motion_Grid_AddInstance(int32_t id, CInstance* instance, bool precise)
{
    if (CGrid* grid = Motion_Grid_Get(id); grid != nullptr && instance != nullptr)
        grid->AddInstance(instance, precise);
}

bool Motion_Grid_Path(int32_t id, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                      bool allowDiagonal)
{
    CGrid* grid = Motion_Grid_Get(id);
    return grid != nullptr && grid->Path(path, xstart, ystart, xgoal, ygoal, allowDiagonal);
}

void Motion_Grid_ToDsGrid(int32_t id, int32_t dsGridId)
{
    const CGrid* grid = Motion_Grid_Get(id);
    CDS_Grid* target = DsGridTable().Get(dsGridId);
    if (grid == nullptr || target == nullptr) {
        KKError("Invalid source or destination grid");
        return;
    }
    if (target->width != grid->m_hCells || target->height != grid->m_vCells) {
        KKError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
        return;
    }
    for (int32_t x = 0; x < grid->m_hCells; ++x)
        for (int32_t y = 0; y < grid->m_vCells; ++y)
            RValue_SetNumber(target->Cell(x, y), grid->Cell(x, y));
}
