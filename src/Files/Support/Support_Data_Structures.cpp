#include "Files/Support/Support_Data_Structures.h"

#include "Files/Support/DS_List.h"
#include "Files/Support/DS_List_Table.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Map_Table.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Sequences.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

void DS_FreeAll()
{
    DsListTable().FreeAll();
    DsGridTable().FreeAll();
    DsStackTable().FreeAll();
    DsQueueTable().FreeAll();
    DsPriorityTable().FreeAll();
    DsMutexLock lock;
    DsMapTable().FreeAll();
}
