#include "Files/Support/DS_List_Table.h"

#include "Files/Code/Code_Error.h"
#include "Files/Support/DS_List.h"
#include "Platform/MemoryManager.h"

namespace {
CDS_List** s_slots = nullptr;
int32_t s_usedCount = 0;      // slots handed out so far; never decreases
int32_t s_allocatedCount = 0; // room in s_slots; the tail past s_usedCount is null

bool Exists(int32_t id)
{
    return id >= 0 && id < s_usedCount && s_slots[id] != nullptr;
}
} // namespace

int32_t AllocDsListIndex()
{
    for (int32_t i = 0; i < s_usedCount; ++i)
        if (s_slots[i] == nullptr)
            return i;
    if (s_usedCount == s_allocatedCount) {
        const int32_t length = s_allocatedCount + 16;
        if (MemoryManager::SetLength(reinterpret_cast<void**>(&s_slots), sizeof(CDS_List*) * uint64_t(length), __FILE__,
                                     __LINE__) == nullptr)
            return -1;
        s_allocatedCount = length;
    }
    return s_usedCount++;
}

int32_t CreateDsList()
{
    const int32_t id = AllocDsListIndex();
    if (id >= 0)
        s_slots[id] = new CDS_List();
    return id;
}

bool DestroyDsList(int32_t id)
{
    if (!Exists(id))
        return false;
    delete s_slots[id];
    s_slots[id] = nullptr;
    return true;
}

CDS_List* GetDsList(int32_t id)
{
    if (Exists(id))
        return s_slots[id];
    KKError("Data structure with index does not exist.");
    return nullptr;
}

int32_t GetDsListSize(int32_t id)
{
    const CDS_List* list = GetDsList(id);
    return list != nullptr ? list->Size() : 0;
}
