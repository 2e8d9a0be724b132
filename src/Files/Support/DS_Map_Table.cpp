/*
 * Keeps the ds_maps in one slot table guarded by DsMutex, which the id functions hold for the
 * table access alone, while DsMapTable and GetDsMapArray leave the locking to their callers.
 */
#include "Files/Support/DS_Map_Table.h"

#include "Files/Support/DS_Map.h"
#include "Platform/Mutex.h"

#include <cstdarg>

namespace {
// Made once, whichever thread asks first; never destroyed.
Mutex& DsMutex()
{
    static Mutex* mutex = new Mutex("DsMutex");
    return *mutex;
}

} // namespace

DsSlotTable<CDS_Map>& DsMapTable()
{
    static DsSlotTable<CDS_Map> table;
    return table;
}

DsMutexLock::DsMutexLock()
{
    DsMutex().Lock();
}

DsMutexLock::~DsMutexLock()
{
    DsMutex().Unlock();
}

int32_t AllocDsMapIndex()
{
    DsMutexLock lock;
    return DsMapTable().AllocIndex();
}

int32_t CreateDsMap(int32_t count, ...)
{
    auto* map = new CDS_Map();
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(args, const char*);
        // Variable arguments carry no types, so each number must be passed as a double: 1.0, not
        // 1.
        const double number = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        map->AddStringKey(key, number, text);
    }
    va_end(args);
    // The slot search and the store form one step, so that two threads never share a slot.
    DsMutexLock lock;
    return DsMapTable().Add(map);
}

CDS_Map* GetDsMap(int32_t id)
{
    DsMutexLock lock;
    return DsMapTable().Get(id);
}

bool DestroyDsMap(int32_t id)
{
    CDS_Map* map;
    {
        // The lock ends with this block; the map has left the table by then, so the delete below
        // needs no lock.
        DsMutexLock lock;
        map = DsMapTable().Take(id);
    }
    delete map;
    return map != nullptr;
}

bool DsMapExists(int32_t id)
{
    DsMutexLock lock;
    return DsMapTable().Exists(id);
}

CDS_Map** GetDsMapArray(int32_t* count)
{
    return DsMapTable().Array(count);
}
