/*
 * Owns the slot tables that turn an id into a live structure, one for each kind, and the calls
 * that find, count and destroy through them. List and grid creation adds an object and gives back
 * its slot number; destruction takes the object out of its slot and then deletes it. The map
 * calls, DsExists and CreateDsList hold DsMutex while they work, whereas the other calls here take
 * no lock themselves.
 */
#include "Files/Support/Support_Data_Structures_Tables.h"

#include "Files/Code/Code_Error.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Sequences.h"
#include "Platform/Mutex.h"

namespace {
// Made once, whichever thread asks first; never destroyed.
Mutex& DsMutex()
{
    // Held through a pointer that is not deleted, so destructors run at program exit can still
    // lock it.
    static Mutex* mutex = new Mutex("DsMutex");
    return *mutex;
}

template <typename T> int32_t CountSlots(const DsSlotTable<T>& table, int32_t* maxIndex, int32_t* length)
{
    table.Array(length);
    *maxIndex = table.MaxIndex();
    return table.LiveCount();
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
    // The lock covers the lookup alone. A caller whose map could be destroyed by another thread
    // must hold its own DsMutexLock for as long as it uses the pointer.
    DsMutexLock lock;
    return DsMapTable().Get(id);
}

bool DsDestroyMap(int32_t id)
{
    // Stays held through the delete, during which a nested map can lead back here on the same
    // thread, so the mutex has to be re-entrant.
    DsMutexLock lock;
    // Out of its slot first, so that nothing its clear reaches can find it again.
    CDS_Map* map = DsMapTable().Take(id);
    delete map;
    return map != nullptr;
}

// Initialized as a constant, so the inline accessor needs no first-use check and works during
// static start-up.
constinit DsSlotTable<CDS_List> g_DsListTable;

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
    // A null cell block means the cells could not be made, unless a side is 0, where there are
    // none to make.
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

int32_t AllocDsListIndex()
{
    return DsListTable().AllocIndex();
}

int32_t CreateDsList()
{
    DsMutexLock lock;
    return DsListTable().Add(new CDS_List());
}

void DestroyDsList(int32_t id)
{
    int32_t used = 0;
    DsListTable().Array(&used);
    // With three slots handed out, -1 and 3 raise the error, while 0 to 2 go on even if empty,
    // since deleting null does nothing.
    if (id < 0 || id >= used) {
        KKError("Data structure with index does not exist.");
        return;
    }
    // The slot is emptied first, so a marked entry that names this list again finds nothing.
    delete DsListTable().Take(id);
}

CDS_List* GetDsList(int32_t id)
{
    if (CDS_List* list = DsListTable().Get(id))
        return list;
    KKError("Data structure with index does not exist.");
    return nullptr;
}

int32_t GetDsListSize(int32_t id)
{
    const CDS_List* list = GetDsList(id);
    return list != nullptr ? list->Size() : 0;
}

int32_t CountDsMaps(int32_t* maxIndex, int32_t* length)
{
    DsMutexLock lock;
    return CountSlots(DsMapTable(), maxIndex, length);
}

int32_t CountDsLists(int32_t* maxIndex, int32_t* length)
{
    return CountSlots(DsListTable(), maxIndex, length);
}

int32_t CountDsStacks(int32_t* maxIndex, int32_t* length)
{
    return CountSlots(DsStackTable(), maxIndex, length);
}

int32_t CountDsQueues(int32_t* maxIndex, int32_t* length)
{
    return CountSlots(DsQueueTable(), maxIndex, length);
}

int32_t CountDsGrids(int32_t* maxIndex, int32_t* length)
{
    return CountSlots(DsGridTable(), maxIndex, length);
}

int32_t CountDsPriorities(int32_t* maxIndex, int32_t* length)
{
    return CountSlots(DsPriorityTable(), maxIndex, length);
}
