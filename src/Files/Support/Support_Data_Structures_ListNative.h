#pragma once
// The ds_list entry points handed to native extension code. They follow the ds_list built-ins'
// rules: a bad list id raises "Data structure with index does not exist."; texts are copied.

#include <cstdint>

// Under "DsMutex": appends the map id as a number and marks it as a nested map (the map id is not
// checked, so a list may name a map that does not exist).
void DsListAddMap(int32_t listId, int32_t mapId);
// Under "DsMutex": clears the list, destroying what its marked entries name.
void DsListClear(int32_t id);
// Appends an int64; no lock.
void DsListAddInt64(int32_t id, int64_t value);

// Native libraries find the rest by name in the executable (C symbols).
extern "C" {
// Append a number (double and int alike) or a new string; no lock.
void DsListAddDouble(int32_t id, double value);
void DsListAddInt(int32_t id, int32_t value);
void DsListAddString(int32_t id, const char* text);
// The number of entries; 0 for a bad id.
int32_t DsListSize(int32_t id);
// The entry's value as a number: numbers, bools and the integer kinds; 0 for an entry of another
// kind or a position outside the list.
double DsListGetDouble(int32_t id, int32_t position);
// The entry's text when it is a string, else null; valid while the entry stays in the list.
const char* DsListGetString(int32_t id, int32_t position);
}
