#pragma once
// Allocation entry points handed to natives and extension libraries: blocks of the tracked
// allocator.

#include <cstddef>

// A block of that many bytes, not cleared; null for 0 bytes or when memory runs out.
void* KKAlloc(size_t size);
// Resizes a block (growth is zero-filled); a null block allocates, size 0 frees and gives null.
void* KKRealloc(void* block, size_t size);
// Frees a block; null does nothing.
void KKFree(void* block);
