#include "Files/Support/DS_Grid_Table.h"

#include "Files/Support/DS_Grid.h"
#include "Platform/MemoryManager.h"

namespace {
CDS_Grid** s_slots = nullptr;
int32_t s_usedCount = 0;      // slots handed out so far; never decreases
int32_t s_allocatedCount = 0; // room in s_slots; the tail past s_usedCount is null

// The lowest empty slot, or a new one past the used ones; -1 when the table cannot grow.
int32_t FindFreeSlot()
{
    for (int32_t i = 0; i < s_usedCount; ++i)
        if (s_slots[i] == nullptr)
            return i;
    if (s_usedCount == s_allocatedCount) {
        const int32_t length = s_allocatedCount + 16;
        if (MemoryManager::SetLength(reinterpret_cast<void**>(&s_slots), sizeof(CDS_Grid*) * uint64_t(length), __FILE__,
                                     __LINE__) == nullptr)
            return -1;
        s_allocatedCount = length;
    }
    return s_usedCount++;
}
} // namespace

int32_t CreateDsGrid(int32_t width, int32_t height)
{
    const int32_t id = FindFreeSlot();
    if (id >= 0)
        s_slots[id] = new CDS_Grid(width, height);
    return id;
}

bool DestroyDsGrid(int32_t id)
{
    if (id < 0 || id >= s_usedCount || s_slots[id] == nullptr)
        return false;
    delete s_slots[id];
    s_slots[id] = nullptr;
    return true;
}

CDS_Grid** GetDsGridArray(int32_t* count)
{
    *count = s_usedCount;
    return s_slots;
}
