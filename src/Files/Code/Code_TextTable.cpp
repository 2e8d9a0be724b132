#include "Files/Code/Code_TextTable.h"

#include "Platform/MemoryManager.h"

#include <cstring>

void TextTable_Add(TextTable* table, const char* text)
{
    for (int32_t i = 0; i < table->count; ++i) {
        const char* entry = table->entries[i].text;
        if ((entry == nullptr && text == nullptr) ||
            (entry != nullptr && text != nullptr && std::strcmp(entry, text) == 0)) {
            ++table->entries[i].count;
            return;
        }
    }
    if (table->count == table->capacity) {
        const int32_t capacity = table->capacity == 0 ? 1 : table->capacity * 2;
        auto* entries = static_cast<TextTableEntry*>(
            MemoryManager::ReAlloc(table->entries, uint64_t(capacity) * sizeof(TextTableEntry), __FILE__, __LINE__));
        if (entries == nullptr)
            return;
        table->entries = entries;
        table->capacity = capacity;
    }
    char* copy = KKStrDup(text);
    if (text != nullptr && copy == nullptr)
        return;
    table->entries[table->count++] = TextTableEntry{copy, 1};
}

void TextTable_Clear(TextTable* table)
{
    for (int32_t i = 0; i < table->count; ++i)
        MemoryManager::Free(table->entries[i].text);
    MemoryManager::Free(table->entries);
    *table = TextTable{};
}
