#include "Files/Support/Support_Data_Structures_Tables.h"

#include "Files/Support/DS_Grid.h"
#include "Files/Support/DS_Grid_Table.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_List_Table.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Map_Table.h"
#include "Files/Support/Support_Data_Structures_Sequences.h"

namespace {
template <typename T> int32_t CountTable(const DsSlotTable<T>& table, int32_t* maxIndex, int32_t* length)
{
    table.Array(length);
    *maxIndex = table.MaxIndex();
    return table.LiveCount();
}
} // namespace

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

CDS_Stack** GetDsStackArray(int32_t* count)
{
    return DsStackTable().Array(count);
}

CDS_Queue** GetDsQueueArray(int32_t* count)
{
    return DsQueueTable().Array(count);
}

CDS_Priority** GetDsPriorityArray(int32_t* count)
{
    return DsPriorityTable().Array(count);
}

int32_t CountDsStacks(int32_t* maxIndex, int32_t* length)
{
    return CountTable(DsStackTable(), maxIndex, length);
}

int32_t CountDsQueues(int32_t* maxIndex, int32_t* length)
{
    return CountTable(DsQueueTable(), maxIndex, length);
}

int32_t CountDsPriorities(int32_t* maxIndex, int32_t* length)
{
    return CountTable(DsPriorityTable(), maxIndex, length);
}
