#include "Files/Support/Support_Data_Structures_Tables.h"

#include "Files/Support/DS_Grid.h"
#include "Files/Support/DS_Grid_Table.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_List_Table.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Sequences.h"
#include "Platform/Mutex.h"

#include <algorithm>
#include <vector>

uint32_t g_DsVisitCounter = 1;
uint32_t g_DsMapVisitStamp = 1;
uint32_t g_DsListVisitStamp = 1;

namespace {
// Made once, whichever thread asks first; never destroyed.
Mutex& DsMutex()
{
    static Mutex* mutex = new Mutex("DsMutex");
    return *mutex;
}

// The structures whose clear or destroy is under way (only touched under "DsMutex").
std::vector<const void*>& ClearingStructures()
{
    static std::vector<const void*> structures;
    return structures;
}

bool IsClearing(const void* structure)
{
    const std::vector<const void*>& clearing = ClearingStructures();
    return std::find(clearing.begin(), clearing.end(), structure) != clearing.end();
}

uint32_t NextVisitStamp()
{
    return ++g_DsVisitCounter;
}
} // namespace

DsMutexLock::DsMutexLock()
{
    DsMutex().Lock();
}

DsMutexLock::~DsMutexLock()
{
    DsMutex().Unlock();
}

DsSlotTable<CDS_Map>& DsMapTable()
{
    static DsSlotTable<CDS_Map> table;
    return table;
}

int32_t AllocDsMapIndex()
{
    DsMutexLock lock;
    return DsMapTable().AllocIndex();
}

CDS_Map* GetDsMap(int32_t id)
{
    DsMutexLock lock;
    return DsMapTable().Get(id);
}

DsClearGuard::DsClearGuard(const void* structure)
{
    ClearingStructures().push_back(structure);
}

DsClearGuard::~DsClearGuard()
{
    ClearingStructures().pop_back();
}

void DsDestroyNested(const RValue& value)
{
    if ((value.kind & (DS_MARK_MAP | DS_MARK_LIST)) == 0)
        return;
    DsMutexLock lock;
    RValue bare = value;
    bare.kind &= KIND_MASK;
    const int32_t id = RValue_ToInt32(&bare);
    if ((value.kind & DS_MARK_MAP) != 0) {
        CDS_Map* map = DsMapTable().Get(id);
        if (map == nullptr || map->visitStamp >= g_DsMapVisitStamp || IsClearing(map))
            return;
        g_DsMapVisitStamp = map->visitStamp = NextVisitStamp();
        delete DsMapTable().Take(id);
        return;
    }
    CDS_List* list = DsListTable().Get(id);
    if (list == nullptr || IsClearing(list))
        return;
    g_DsListVisitStamp = NextVisitStamp();
    delete DsListTable().Take(id);
}

bool DsDestroyMap(int32_t id)
{
    DsMutexLock lock;
    // Out of its slot first, so that nothing its clear reaches can find it again.
    CDS_Map* map = DsMapTable().Take(id);
    delete map;
    return map != nullptr;
}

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
