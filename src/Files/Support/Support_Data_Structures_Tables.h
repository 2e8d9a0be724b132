#pragma once
// The id tables of the sequence structures (DS_SlotTable.h) and the kind numbers shared by all
// six ds tables.

#include "Files/Support/DS_SlotTable.h"

#include <cstdint>

class CDS_Stack;
class CDS_Queue;
class CDS_Priority;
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
DsSlotTable<CDS_Stack>& DsStackTable();
DsSlotTable<CDS_Queue>& DsQueueTable();
DsSlotTable<CDS_Priority>& DsPriorityTable();

// Whether the id names a live structure of the kind; false for any other kind.
bool DsExists(int32_t id, int32_t kind);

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

// Marks carried in a stored value's kind word: the value is the id of a nested ds_map / ds_list.
constexpr uint32_t DS_MARK_MAP = 0x80000000u;
constexpr uint32_t DS_MARK_LIST = 0x40000000u;

// Nested-destroy stamps: a structure is destroyed through a mark only while its stamp is below its
// kind's current stamp; each such destroy raises the counter and gives it to both.
extern uint32_t g_DsVisitCounter;
extern uint32_t g_DsMapVisitStamp;
extern uint32_t g_DsListVisitStamp;

// Held by a map or list while it clears or is destroyed: DsDestroyNested never destroys a
// structure that holds one, so marks that lead back to it (a map marked as holding itself, maps
// and lists naming each other) end there.
class DsClearGuard {
public:
    explicit DsClearGuard(const void* structure);
    ~DsClearGuard();
    DsClearGuard(const DsClearGuard&) = delete;
    DsClearGuard& operator=(const DsClearGuard&) = delete;
};

// Under "DsMutex": when the value carries a mark, destroys the map or list its id names and empties
// the slot; nothing when the id names none or that structure is being cleared already.
void DsDestroyNested(const RValue& value);
// Destroys the map of the id (clearing it, so what its marks name goes with it) and empties the
// slot; false when the id names no map.
bool DsDestroyMap(int32_t id);
