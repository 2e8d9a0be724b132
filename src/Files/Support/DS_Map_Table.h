#pragma once
// The ds_map id table (DS_SlotTable.h). The table (and, when it comes,
// the ds_list table) is guarded by "DsMutex", a re-entrant lock that code building event maps
// outside a script call takes through DsMutexLock.

#include "Files/Support/DS_SlotTable.h"

#include <cstdint>

class CDS_Map;

// The table itself; callers that walk or change it hold DsMutexLock.
DsSlotTable<CDS_Map>& DsMapTable();

// Holds "DsMutex" for its lifetime; the lock is made once, on first use.
class DsMutexLock {
public:
    DsMutexLock();
    ~DsMutexLock();
    DsMutexLock(const DsMutexLock&) = delete;
    DsMutexLock& operator=(const DsMutexLock&) = delete;
};

// Under "DsMutex": the lowest free slot (or a new one), left empty for the caller to fill;
// -1 when the table cannot grow.
int32_t AllocDsMapIndex();
// A new map of 256 buckets holding count (key text, number, value text or null) triples, each
// as a string key with a string value when the text is given, else with the number; of two equal
// keys the first wins. Stored in the lowest free slot, whose id is the result; -1 (and no map)
// when the table cannot grow. CreateDsMap(0) makes an empty map.
int32_t CreateDsMap(int32_t count, ...);
// The map in the slot, or null when the id names none (read under "DsMutex").
CDS_Map* GetDsMap(int32_t id);
// Destroys the map of the id and empties its slot; false when the id names no map.
bool DestroyDsMap(int32_t id);
// Whether the id names a map.
bool DsMapExists(int32_t id);
// The slot array (null slots are free; null when no map was ever made); *count is the number of
// slots handed out so far.
CDS_Map** GetDsMapArray(int32_t* count);
