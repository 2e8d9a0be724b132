/*
 * Appends text to a string record in its own buffer, reallocating only when the block is too
 * small.
 */
#include "Files/Code/VM_StringAppend.h"

#include "Files/Code/Code_String.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

bool VM_AppendInPlace(RefString* record, const char* text)
{
    if (record == nullptr || record->m_pText == nullptr || text == nullptr)
        return false;
    const uint64_t extra = std::strlen(text);
    const uint64_t length = uint64_t(record->m_length) + extra;
    // Keeps the new length within the 32-bit m_length, with room for the terminator's extra byte.
    if (length >= UINT32_MAX)
        return false;
    // A block of ours always has room for the old text and its terminator; 0 means it is not ours.
    const uint64_t room = MemoryManager::GetSize(record->m_pText);
    if (room == 0)
        return false;
    auto* buffer = const_cast<char*>(record->m_pText);
    if (room < length + 1) {
        // With 10 characters held and 3 added, 14 bytes are needed, but max(14, 22) asks for 22.
        const uint64_t grown = std::max(length + 1, 2 * (uint64_t(record->m_length) + 1));
        buffer = static_cast<char*>(MemoryManager::ReAllocUncleared(buffer, grown, __FILE__, __LINE__));
        if (buffer == nullptr)
            return false;
        // Stored at once, since the reallocation may have moved the text and released the old
        // block.
        record->m_pText = buffer;
    }
    // The extra byte copies the terminator.
    std::memcpy(buffer + record->m_length, text, extra + 1);
    record->m_length = static_cast<uint32_t>(length);
    return true;
}
