#pragma once
// The data-structure tables (ds_list, ds_map, ds_grid, ...) as a whole.

#include <cstdint>

// Id of the ds_map the asynchronous event being run reads as async_load; -1 outside one. It lives
// with the maps, since freeing them all frees it too.
extern int32_t g_AsyncLoadMap;

// Frees every data structure (shutdown).
void DS_FreeAll();
