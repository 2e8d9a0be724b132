#include "Files/Support/DS_Map_Table.h"

#include "Files/Support/DS_Map.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

#include <cstdarg>

namespace {
CDS_Map** s_slots = nullptr;
int32_t s_usedCount = 0;      // slots handed out so far; never decreases
int32_t s_allocatedCount = 0; // room in s_slots; the tail past s_usedCount is null

// Made once, whichever thread asks first; never destroyed.
Mutex& DsMutex()
{
    static Mutex* mutex = new Mutex("DsMutex");
    return *mutex;
}

bool Exists(int32_t id)
{
    return id >= 0 && id < s_usedCount && s_slots[id] != nullptr;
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

int32_t AllocDsMapIndex()
{
    DsMutexLock lock;
    for (int32_t i = 0; i < s_usedCount; ++i)
        if (s_slots[i] == nullptr)
            return i;
    if (s_usedCount == s_allocatedCount) {
        const int32_t length = s_allocatedCount + 16;
        if (MemoryManager::SetLength(reinterpret_cast<void**>(&s_slots), sizeof(CDS_Map*) * uint64_t(length), __FILE__,
                                     __LINE__) == nullptr)
            return -1;
        s_allocatedCount = length;
    }
    return s_usedCount++;
}

int32_t CreateDsMap(int32_t count, ...)
{
    auto* map = new CDS_Map();
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(args, const char*);
        const double number = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        map->AddStringKey(key, number, text);
    }
    va_end(args);
    // The slot search and the store form one step, so that two threads never share a slot.
    DsMutexLock lock;
    const int32_t id = AllocDsMapIndex();
    if (id < 0) {
        delete map;
        return -1;
    }
    s_slots[id] = map;
    return id;
}

CDS_Map* GetDsMap(int32_t id)
{
    DsMutexLock lock;
    return Exists(id) ? s_slots[id] : nullptr;
}

bool DestroyDsMap(int32_t id)
{
    CDS_Map* map;
    {
        DsMutexLock lock;
        if (!Exists(id))
            return false;
        map = s_slots[id];
        s_slots[id] = nullptr;
    }
    delete map;
    return true;
}

bool DsMapExists(int32_t id)
{
    DsMutexLock lock;
    return Exists(id);
}

CDS_Map** GetDsMapArray(int32_t* count)
{
    *count = s_usedCount;
    return s_slots;
}
