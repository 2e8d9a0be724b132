#include "Files/Support/Support_Data_Structures_Tables.h"

#include "Files/Support/DS_List.h"
#include "Files/Support/DS_List_Table.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Map_Table.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Sequences.h"

DsSlotTable<CDS_Stack>& DsStackTable()
{
    static DsSlotTable<CDS_Stack> table;
    return table;
}

DsSlotTable<CDS_Queue>& DsQueueTable()
{
    static DsSlotTable<CDS_Queue> table;
    return table;
}

DsSlotTable<CDS_Priority>& DsPriorityTable()
{
    static DsSlotTable<CDS_Priority> table;
    return table;
}

DsSlotTable<CDS_Grid>& DsGridTable()
{
    static DsSlotTable<CDS_Grid> table;
    return table;
}

bool g_DsAccessChecks = true;

int32_t CreateDsGrid(int32_t width, int32_t height)
{
    if (!DsGridSizeFits(width, height))
        return -1;
    auto* grid = new CDS_Grid(width, height);
    if (grid->cells == nullptr && width > 0 && height > 0) {
        delete grid;
        return -1;
    }
    return DsGridTable().Add(grid);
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

bool DsExists(int32_t id, int32_t kind)
{
    DsMutexLock lock;
    switch (kind) {
    case DS_KIND_MAP:
        return DsMapTable().Exists(id);
    case DS_KIND_LIST:
        return DsListTable().Exists(id);
    case DS_KIND_STACK:
        return DsStackTable().Exists(id);
    case DS_KIND_QUEUE:
        return DsQueueTable().Exists(id);
    case DS_KIND_GRID:
        return DsGridTable().Exists(id);
    case DS_KIND_PRIORITY:
        return DsPriorityTable().Exists(id);
    default:
        return false;
    }
}
