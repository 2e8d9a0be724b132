#include "Files/Support/Support_Data_Structures.h"

#include "Files/Support/DS_Grid.h"
#include "Files/Support/DS_Grid_Table.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_List_Table.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Sequences.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/Variable/Variable_State.h"

void DS_FreeAll()
{
    DsMutexLock lock;
    // Maps first, one by one, so that each takes the structures its marked values name with it.
    int32_t maps = 0;
    DsMapTable().Array(&maps);
    for (int32_t id = 0; id < maps; ++id)
        DsDestroyMap(id);
    DsMapTable().FreeAll();
    DsListTable().FreeAll();
    DsGridTable().FreeAll();
    DsStackTable().FreeAll();
    DsQueueTable().FreeAll();
    DsPriorityTable().FreeAll();
    // The asynchronous event's map is gone with the rest.
    g_AsyncLoadMap = -1;
}
