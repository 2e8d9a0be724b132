#pragma once
// The data-structure tables (ds_list, ds_map, ds_grid, ...) as a whole.

// Frees every data structure (shutdown).
void DS_FreeAll();
