#pragma once
// The ds_list entry points handed to native extension code. They follow the ds_list built-ins'
// rules: a bad list id raises "Data structure with index does not exist.".

#include <cstdint>

// Under "DsMutex": appends the map id as a number and marks it as a nested map (the map id is not
// checked, so a list may name a map that does not exist).
void DsListAddMap(int32_t listId, int32_t mapId);
// Under "DsMutex": clears the list, destroying what its marked entries name.
void DsListClear(int32_t id);
// Appends an int64; no lock.
void DsListAddInt64(int32_t id, int64_t value);
