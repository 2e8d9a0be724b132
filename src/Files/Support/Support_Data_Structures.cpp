#include "Files/Support/Support_Data_Structures.h"

#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Sequences.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

int32_t g_AsyncLoadMap = -1;

namespace {
// Each map and list leaves its slot before it is destroyed, so a marked value that names one
// already destroyed finds an empty slot.
template <typename Structure>
void FreeOneByOne(DsSlotTable<Structure>& table)
{
    int32_t used = 0;
    table.Array(&used);
    for (int32_t id = 0; id < used; ++id)
        delete table.Take(id);
    table.FreeAll();
}
} // namespace

void DS_FreeAll()
{
    DsMutexLock lock;
    // Maps first, so that each takes the structures its marked values name with it.
    FreeOneByOne(DsMapTable());
    FreeOneByOne(DsListTable());
    DsGridTable().FreeAll();
    DsStackTable().FreeAll();
    DsQueueTable().FreeAll();
    DsPriorityTable().FreeAll();
    // The asynchronous event's map is gone with the rest.
    g_AsyncLoadMap = -1;
}
