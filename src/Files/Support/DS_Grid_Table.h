#pragma once
// The ds_grid id table (DS_SlotTable.h).

#include "Files/Support/DS_SlotTable.h"

#include <cstdint>

class CDS_Grid;

DsSlotTable<CDS_Grid>& DsGridTable();

// A new grid of the size (cells as the grid constructor sets them) in the lowest free slot.
int32_t CreateDsGrid(int32_t width, int32_t height);
// The same, under the name the platform layer uses.
inline int32_t DsGrid_Create(int32_t width, int32_t height)
{
    return CreateDsGrid(width, height);
}

// Destroys the grid of the id and empties its slot; false when the id names no grid.
bool DestroyDsGrid(int32_t id);

// The slot array (null slots are free; null when no grid was ever made); *count is the number of
// slots handed out so far.
CDS_Grid** GetDsGridArray(int32_t* count);
