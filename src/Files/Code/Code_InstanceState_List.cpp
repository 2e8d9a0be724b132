/*
 * Implements an ordered list of borrowed pointers: adding searches linearly and grows the array
 * only when full, removing keeps the order, and freeing releases the array but not what the
 * entries point to.
 */
#include "Files/Code/Code_InstanceState_List.h"

#include "Platform/MemoryManager.h"

#include <cstring>

bool PointerList_Contains(const PointerList* list, const void* pointer)
{
    for (int32_t i = 0; i < list->count; ++i)
        if (list->items[i] == pointer)
            return true;
    return false;
}

void PointerList_AddUnique(PointerList* list, void* pointer)
{
    if (PointerList_Contains(list, pointer))
        return;
    if (list->count == list->capacity) {
        const int32_t capacity = list->capacity == 0 ? 4 : list->capacity * 2;
        void* items = MemoryManager::ReAlloc(list->items, uint64_t(capacity) * sizeof(void*), __FILE__, __LINE__);
        // The list's fields change only after growth succeeds; on failure it keeps its entries and
        // the new pointer is not added.
        if (items == nullptr)
            return;
        list->items = static_cast<void**>(items);
        list->capacity = capacity;
    }
    list->items[list->count++] = pointer;
}

bool PointerList_Remove(PointerList* list, void* pointer)
{
    for (int32_t i = 0; i < list->count; ++i) {
        if (list->items[i] != pointer)
            continue;
        // Removing index 1 of 4 moves two pointers down; removing the last moves none.
        std::memmove(&list->items[i], &list->items[i + 1], size_t(list->count - i - 1) * sizeof(void*));
        --list->count;
        return true;
    }
    return false;
}

void PointerList_Free(PointerList* list)
{
    MemoryManager::Free(list->items);
    *list = PointerList{};
}
