/*
 * Stores script values in one block that grows as entries are appended, and releases the entries
 * before the block.
 */
#include "Files/Support/DS_List.h"

#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

#include <algorithm>

CDS_List::~CDS_List()
{
    for (int32_t i = 0; i < count; ++i)
        RValue_Free(&data[i]);
    MemoryManager::Free(data);
}

bool CDS_List::Add(const RValue& value)
{
    if (count >= capacity) {
        // Capacity runs 16, 32 and so on to 144, whose eighth is 18, giving 162. Growing may move
        // the block, so pointers from Get do not outlast it.
        const int32_t grown = count + std::max(capacity / 8, 16);
        // New bytes come zero-filled: a slot never used reads as the number 0.
        if (MemoryManager::SetLength(reinterpret_cast<void**>(&data), sizeof(RValue) * uint64_t(grown), __FILE__,
                                     __LINE__) == nullptr)
            return false;
        capacity = grown;
    }
    RValue_Copy(&data[count], &value);
    ++count;
    return true;
}

RValue* CDS_List::Get(int32_t index) const
{
    return index >= 0 && index < count ? &data[index] : nullptr;
}
