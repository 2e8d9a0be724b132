#pragma once
// The per-call scratch arena: temporary texts and values handed out for one built-in call. The
// interpreter resets it after every built-in call and at the start of each frame.

#include <cstdint>

// A block of that many bytes (16-byte aligned), valid until the next ScratchReset, also when a
// later request makes the arena grow. Null only when memory runs out.
void* ScratchAlloc(uint32_t bytes);
// Returns the cursor to the base; blocks outgrown since the last reset are freed, the newest
// (largest) is kept for the next call.
void ScratchReset();
// Capacity in bytes of the block requests are served from; 0 before the first request.
uint64_t ScratchCapacity();
