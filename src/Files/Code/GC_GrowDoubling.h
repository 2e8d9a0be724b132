#pragma once
// Growth of the collector's plain arrays, made with the memory manager.

#include "Platform/MemoryManager.h"

#include <cstdint>

// Makes room for one more item past count: a full array doubles (from 1 when empty). False, with
// the array and capacity untouched, when the memory is not there.
template <typename T> bool GC_GrowDoubling(T** items, int32_t* capacity, int32_t count)
{
    if (count < *capacity)
        return true;
    const int32_t grown = *capacity == 0 ? 1 : *capacity * 2;
    auto* p = static_cast<T*>(MemoryManager::ReAlloc(*items, uint64_t(grown) * sizeof(T), __FILE__, __LINE__));
    if (p == nullptr)
        return false;
    *items = p;
    *capacity = grown;
    return true;
}
