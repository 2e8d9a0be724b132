#pragma once
// The pool of temporary surfaces that filters draw through: surfaces kept by size, handed out while
// in use and freed only after they have lain idle for more than a frame, so filters drawn every
// frame reuse the same surfaces.

#include <cstdint>

// A free pooled surface of that size, or a new one added to the pool; -1 when none can be made.
int32_t FX_AcquireTempSurface(int32_t width, int32_t height);
// Frees the pooled surface for reuse, stamped with the frame counter; a surface already free only
// gets a warning.
void FX_ReleaseTempSurface(int32_t surface);
// Frees the surfaces idle for more than a frame and those that no longer exist.
void FX_PruneTempSurfaces(int32_t frame);
// Frees every pooled surface and empties the pool (game end).
void FX_FreeTempSurfaces();
// Entries in the pool, in use or not.
int32_t FX_TempSurfaceCount();
