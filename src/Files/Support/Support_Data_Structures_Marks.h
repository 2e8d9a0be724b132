#pragma once
// Marks on stored values: bit 31 of a value's kind word names it as the id of a nested ds_map,
// bit 30 as the id of a nested ds_list. Clearing or destroying the holding map or list destroys
// the structures so named.

#include <cstdint>

struct RValue;

constexpr uint32_t DS_MARK_MAP = 0x80000000u;
constexpr uint32_t DS_MARK_LIST = 0x40000000u;
constexpr uint32_t DS_MARKS = DS_MARK_MAP | DS_MARK_LIST;

// Destroys the structure that a marked value names (a map when both marks are set) and empties
// its slot. Nothing happens when the value is not marked, its id does not read as a whole number,
// names no structure, or names one that is being cleared, so marks that lead in a circle destroy
// each structure once.
void DsDestroyMarked(const RValue& value);
