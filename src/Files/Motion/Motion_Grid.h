#pragma once
// The motion-planning grids as a whole.

// Frees every motion-planning grid (shutdown).
void MPGrid_FreeAll();
