#pragma once
// What the collector thread hands back to the main thread while it frees dead objects: value
// cells, strings and arrays to release, arrays to delete and emptied object shells.

#include "Files/Code/Code_Object.h"

#include <cstdint>

class RefDynamicArrayOfRValue;
struct RValue;

struct GCReleaseList {
    RValue* cellHead = nullptr; // cells to splice onto the recycle list
    RValue* cellTail = nullptr;
    RValue** deferredValues = nullptr; // strings and arrays whose reference is released later
    uint8_t* deferredMarks = nullptr;  // 1: the value's cell goes back to the recycle list after
    int32_t deferredCapacity = 0;
    int32_t deferredCount = 0;
    RefDynamicArrayOfRValue** arrays = nullptr; // arrays to delete on the main thread
    int32_t arrayCapacity = 0;
    int32_t arrayCount = 0;
};

// Emptied object shells per kind, waiting to join their kind's free pool.
struct ObjectPendingList {
    KKObjectBase* head = nullptr;
    KKObjectBase* tail = nullptr;
};

extern GCReleaseList g_GCReleaseList;
extern ObjectPendingList g_ObjectPendingLists[OBJECT_KIND_COUNT];

void GCReleaseList_AddValue(GCReleaseList* list, RValue* value, bool returnCell);
void GCReleaseList_AddArray(GCReleaseList* list, RefDynamicArrayOfRValue* array);
// Frees the list's own storage and empties it (the entries are not processed).
void GCReleaseList_Clear(GCReleaseList* list);

// Frees a dead object on the collector thread: pooled kinds (0, 2, 3, 4) are emptied into the
// release list and put on their pending list; the others delete themselves.
void KKObjectBase_FreeToPending(KKObjectBase* object, bool keepStorage, GCReleaseList* list);
