/*
 * Keeps grids in one table made on first use; creating hands the new grid to the table, and
 * destroying takes it out before deleting it.
 */
#include "Files/Support/DS_Grid_Table.h"

#include "Files/Support/DS_Grid.h"

DsSlotTable<CDS_Grid>& DsGridTable()
{
    static DsSlotTable<CDS_Grid> table;
    return table;
}

int32_t CreateDsGrid(int32_t width, int32_t height)
{
    return DsGridTable().Add(new CDS_Grid(width, height));
}

bool DestroyDsGrid(int32_t id)
{
    CDS_Grid* grid = DsGridTable().Take(id);
    delete grid;
    return grid != nullptr;
}

CDS_Grid** GetDsGridArray(int32_t* count)
{
    return DsGridTable().Array(count);
}
