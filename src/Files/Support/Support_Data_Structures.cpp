#include "Files/Support/Support_Data_Structures.h"

#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Map_Table.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Sequences.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

namespace {
// Each list leaves its slot before it is destroyed, so a marked entry that names a list already
// destroyed finds an empty slot.
void FreeAllLists()
{
    int32_t used = 0;
    DsListTable().Array(&used);
    for (int32_t id = 0; id < used; ++id)
        delete DsListTable().Take(id);
    DsListTable().FreeAll();
}
} // namespace

void DS_FreeAll()
{
    DsGridTable().FreeAll();
    DsStackTable().FreeAll();
    DsQueueTable().FreeAll();
    DsPriorityTable().FreeAll();
    DsMutexLock lock;
    DsMapTable().FreeAll();
    FreeAllLists();
}
