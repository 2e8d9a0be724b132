#pragma once
// The script table: one slot per script of the game file, named by the stored names. The loader
// of the scripts chunk fills it; lookups by name read it.

#include <cstdint>

// Number of slots, and one name per slot (null for an empty slot).
extern int32_t Script_Main_number;
extern char** Script_Main_names;

// Index of the script with exactly this name; the highest index wins; -1 when none.
int32_t Script_Find(const char* name);
