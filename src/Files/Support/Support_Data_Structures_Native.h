#pragma once
// The data-structure entry points handed to native extension libraries. They work on the same id
// tables and storage as the ds_* built-ins and follow their rules: ids are table slots, texts are
// the caller's and are copied, values are read through their pointers and copied, never kept.

#include <cstdint>

struct RValue;

// Cell (x, y) of grid id into *result, which is returned. With the access checks on, a bad id is
// the missing-structure error and a cell outside the grid prints the reading line; either way, and
// with the checks off, anything that names no cell gives undefined.
RValue* DsGridGet(RValue* result, int32_t id, int32_t x, int32_t y);
// Stores a copy of *value in cell (x, y) of grid id, as ds_grid_set does. With the checks on, a bad
// id is the missing-structure error and a cell outside the grid prints the writing line; with them
// off nothing is reported, and nothing is stored outside the grid or for a null value.
void DsGridSet(int32_t id, int32_t x, int32_t y, const RValue* value);
