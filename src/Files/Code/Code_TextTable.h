#pragma once
// A counted table of texts: each distinct text once, with how many times it was added. Tallies of
// names (which strings, which kinds) are gathered in one.

#include <cstdint>

struct TextTableEntry {
    char* text;    // an owned copy (tracked allocator); null stands for a null text
    int32_t count; // times the text was added
};

struct TextTable {
    TextTableEntry* entries = nullptr; // grows by doubling from 1
    int32_t count = 0;
    int32_t capacity = 0;
};

// Counts the text once more: an equal entry (a null entry for a null text) gains one, otherwise a
// copy is appended with count 1. False only when the table could not grow.
bool TextTable_Add(TextTable* table, const char* text);
// Frees every text and the entries; the table is empty and can be filled again.
void TextTable_Clear(TextTable* table);
