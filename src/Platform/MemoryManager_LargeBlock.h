#pragma once
// The allocator's large blocks, each in memory of its own: a private mapping that starts on a huge
// page boundary, spans whole huge pages and asks the system for huge pages (where it gives them).
// The first touch of a small page costs a fault, and on virtual machines that keep the page tables
// in step by trapping, microseconds; a huge page takes one fault for 512 of them. A block grows by
// moving its pages, never by copying them.

#include <cstddef>

// The bytes of the mapping that holds a block of bytes: whole huge pages.
size_t LargeBlock_Mapping(size_t bytes);
// A block of at least bytes, every byte 0; null when the system refuses.
void* LargeBlock_Map(size_t bytes);
// The block of oldBytes resized to newBytes, at the same address or moved: the first
// min(oldBytes, newBytes) bytes are kept and bytes past the old mapping are 0. Null when the system
// refuses; the block is then as it was.
void* LargeBlock_Resize(void* block, size_t oldBytes, size_t newBytes);
// Gives back a block of bytes that LargeBlock_Map or LargeBlock_Resize gave.
void LargeBlock_Unmap(void* block, size_t bytes);
