#pragma once
// The flat pointer list of the run loop's pending instance lists: items, capacity and count,
// doubling when full.

#include <cstdint>

struct PointerList {
    void** items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
};

// Appends the pointer unless it is present already.
void PointerList_AddUnique(PointerList* list, void* pointer);
// Removes the pointer (the later entries move down one place); false when absent.
bool PointerList_Remove(PointerList* list, void* pointer);
bool PointerList_Contains(const PointerList* list, const void* pointer);
// Frees the storage; the list is empty afterwards.
void PointerList_Free(PointerList* list);
