#pragma once
// The id tables of the six ds kinds (DS_SlotTable.h), the kind numbers they share, and "DsMutex".

#include "Files/Support/DS_SlotTable.h"

#include <cstdint>

class CDS_List;
class CDS_Stack;
class CDS_Queue;
class CDS_Priority;
class CDS_Grid;
class CDS_Map;
struct RValue;

enum DsKind : int32_t {
    DS_KIND_MAP = 1,
    DS_KIND_LIST = 2,
    DS_KIND_STACK = 3,
    DS_KIND_QUEUE = 4,
    DS_KIND_GRID = 5,
    DS_KIND_PRIORITY = 6,
};

DsSlotTable<CDS_Map>& DsMapTable();
// The lists' table is read by every quick list entry: its accessor is inline.
extern constinit DsSlotTable<CDS_List> g_DsListTable;
inline DsSlotTable<CDS_List>& DsListTable()
{
    return g_DsListTable;
}
DsSlotTable<CDS_Stack>& DsStackTable();
DsSlotTable<CDS_Queue>& DsQueueTable();
DsSlotTable<CDS_Priority>& DsPriorityTable();
DsSlotTable<CDS_Grid>& DsGridTable();

// A new grid of the size (every cell the number 0) in the lowest free slot; -1, with no slot
// taken, for a size with too many cells or when the table cannot grow.
int32_t CreateDsGrid(int32_t width, int32_t height);
// Destroys the grid of the id and empties its slot; false when the id names no grid.
bool DestroyDsGrid(int32_t id);
// The grid slot array (null slots are free; null when no grid was ever made); *count is the
// number of slots handed out so far.
CDS_Grid** GetDsGridArray(int32_t* count);
// Whether ds_grid_get, ds_grid_set and the native grid accessors check ids and cells: true until
// release mode turns the checks off.
extern bool g_DsAccessChecks;

// The live structures of a kind; *maxIndex the highest id in use (-1 when none) and *length the
// slots handed out so far.
int32_t CountDsMaps(int32_t* maxIndex, int32_t* length);
int32_t CountDsLists(int32_t* maxIndex, int32_t* length);
int32_t CountDsStacks(int32_t* maxIndex, int32_t* length);
int32_t CountDsQueues(int32_t* maxIndex, int32_t* length);
int32_t CountDsGrids(int32_t* maxIndex, int32_t* length);
int32_t CountDsPriorities(int32_t* maxIndex, int32_t* length);

// Whether the id names a live structure of the kind; false for any other kind.
bool DsExists(int32_t id, int32_t kind);

// The list table's slot search, the slot left empty for the caller to fill; no lock.
int32_t AllocDsListIndex();
// ds_list_create: under "DsMutex", a new empty list in the lowest free slot; its id.
int32_t CreateDsList();
// ds_list_destroy: the list of the id is destroyed (with what its marked entries name) and its
// slot emptied. An empty slot inside the table does nothing; an id outside it raises "Data
// structure with index does not exist.".
void DestroyDsList(int32_t id);
// The list of the id; an id that names no list raises "Data structure with index does not
// exist." and gives null.
CDS_List* GetDsList(int32_t id);
// The size of the list of the id; a bad id raises the same error and gives 0.
int32_t GetDsListSize(int32_t id);

// Holds "DsMutex", the re-entrant lock of the map and list tables, for its lifetime; the lock is
// made once, on first use. Code that builds event maps outside a script call takes it too.
class DsMutexLock {
public:
    DsMutexLock();
    ~DsMutexLock();
    DsMutexLock(const DsMutexLock&) = delete;
    DsMutexLock& operator=(const DsMutexLock&) = delete;
};

// Under "DsMutex": the lowest free map slot (or a new one), left empty for the caller to fill;
// -1 when the table cannot grow.
int32_t AllocDsMapIndex();
// The map in the slot, or null when the id names none (read under "DsMutex").
CDS_Map* GetDsMap(int32_t id);

// Destroys the map of the id (clearing it, so what its marks name goes with it) and empties the
// slot; false when the id names no map.
bool DsDestroyMap(int32_t id);
