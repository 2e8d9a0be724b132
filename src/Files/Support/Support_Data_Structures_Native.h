#pragma once
// The ds_stack and ds_grid entry points that native extension libraries find by name in the
// executable (C symbols). They work on the same id tables and storage as the ds_* built-ins:
// ids are table slots and values are read through their pointers and copied, never kept.

#include <cstdint>

struct RValue;

extern "C" {
// A new empty stack in the lowest free slot; its id (-1 when the table cannot grow). No lock.
int32_t CreateDsStack();
// *argv[0] is the stack's id; pushes *argv[1] .. *argv[argc - 1] in order. Fewer than two
// arguments, or an id that names no stack, raises "Data structure with index does not exist.".
void DsStackPush(int32_t argc, RValue** argv);
// Pops the top value: a pointer into the stack's storage, valid until the stack changes. An empty
// stack gives a shared value set to undefined on each such call; a bad id raises the error and
// gives null.
RValue* DsStackPop(int32_t id);
// Cell (x, y) of grid id into *result, which is returned. With the access checks on, a bad id is
// the missing-structure error and a cell outside the grid prints the reading line; either way, and
// with the checks off, anything that names no cell gives undefined.
RValue* DsGridGet(RValue* result, int32_t id, int32_t x, int32_t y);
// Stores a copy of *value in cell (x, y) of grid id, as ds_grid_set does. With the checks on, a bad
// id is the missing-structure error and a cell outside the grid prints the writing line; with them
// off nothing is reported, and nothing is stored outside the grid or for a null value.
void DsGridSet(int32_t id, int32_t x, int32_t y, const RValue* value);
}
