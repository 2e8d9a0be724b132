/*
 * Queues what is left over when dead objects are freed, so that a later step can finish the
 * release. FreeWithContext is handed the release list, while KKObjectBase_FreeToPending chains the
 * emptied shells of four kinds onto one list per kind.
 */
#include "Files/Code/GC_ReleaseList.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/GC_GrowDoubling.h"
#include "Platform/MemoryManager.h"

GCReleaseList g_GCReleaseList;
ObjectPendingList g_ObjectPendingLists[OBJECT_KIND_COUNT];

void GCReleaseList_AddValue(GCReleaseList* list, RValue* value, bool returnCell)
{
    if (list->deferredCount == list->deferredCapacity) {
        // Both arrays grow to the same capacity; the capacity moves only once both have.
        int32_t capacity = list->deferredCapacity;
        if (!GC_GrowDoubling(&list->deferredValues, &capacity, list->deferredCount))
            return;
        // Start again from the old capacity so that the marks grow from the same point as the
        // values.
        capacity = list->deferredCapacity;
        if (!GC_GrowDoubling(&list->deferredMarks, &capacity, list->deferredCount))
            return;
        list->deferredCapacity = capacity;
    }
    list->deferredValues[list->deferredCount] = value;
    list->deferredMarks[list->deferredCount] = returnCell ? 1 : 0;
    ++list->deferredCount;
}

void GCReleaseList_AddArray(GCReleaseList* list, RefDynamicArrayOfRValue* array)
{
    if (!GC_GrowDoubling(&list->arrays, &list->arrayCapacity, list->arrayCount))
        return;
    list->arrays[list->arrayCount++] = array;
}

void GCReleaseList_Clear(GCReleaseList* list)
{
    MemoryManager::Free(list->deferredValues);
    MemoryManager::Free(list->deferredMarks);
    MemoryManager::Free(list->arrays);
    *list = GCReleaseList{};
}

void KKObjectBase_FreeToPending(KKObjectBase* object, bool keepStorage, GCReleaseList* list)
{
    // Read the kind first: an unpooled object deletes itself in FreeWithContext and must not be
    // touched afterwards.
    const int32_t kind = object->m_objectKind;
    const bool pooled = kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_METHOD ||
                        kind == OBJECT_KIND_PROPERTY;
    object->FreeWithContext(keepStorage, list);
    if (!pooled)
        return;
    ObjectPendingList& pending = g_ObjectPendingLists[kind];
    object->m_pNext = pending.head;
    pending.head = object;
    // The first shell stays the tail: after A and then B, head is B, B points to A and tail is A.
    if (pending.tail == nullptr)
        pending.tail = object;
}
