#pragma once
// A counted table of texts: equal texts share one entry and raise its count.

#include <cstdint>

struct TextTableEntry {
    char* text; // tracked-allocator copy, or null
    int32_t count;
};

struct TextTable {
    TextTableEntry* entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

void TextTable_Add(TextTable* table, const char* text);
// Frees every text and empties the table.
void TextTable_Clear(TextTable* table);
