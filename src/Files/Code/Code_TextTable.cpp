/*
 * Tallies texts by linear search, so each add costs time in proportion to the distinct texts held,
 * and entries keep their first-seen order until the whole table is cleared.
 */
#include "Files/Code/Code_TextTable.h"

#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

// Null matches only null, which keeps a null text apart from an empty one and null pointers out of
// strcmp.
bool SameText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

} // namespace

bool TextTable_Add(TextTable* table, const char* text)
{
    for (int32_t i = 0; i < table->count; ++i) {
        if (SameText(table->entries[i].text, text)) {
            ++table->entries[i].count;
            return true;
        }
    }
    if (table->count == table->capacity) {
        // A fifth distinct text finds count 4 equal to capacity 4 and grows the table to 8.
        const int32_t capacity = table->capacity == 0 ? 1 : table->capacity * 2;
        auto* grown = static_cast<TextTableEntry*>(KK_REALLOC(table->entries, sizeof(TextTableEntry) * capacity));
        if (grown == nullptr)
            return false;
        table->entries = grown;
        table->capacity = capacity;
    }
    char* copy = KKStrDup(text);
    if (text != nullptr && copy == nullptr)
        return false;
    table->entries[table->count++] = {copy, 1};
    return true;
}

void TextTable_Clear(TextTable* table)
{
    for (int32_t i = 0; i < table->count; ++i)
        MemoryManager::Free(table->entries[i].text);
    MemoryManager::Free(table->entries);
    *table = TextTable{};
}
