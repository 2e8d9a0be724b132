#pragma once
// The per-call scratch arena: temporary texts and values handed out for one built-in call.

#include <cstdint>

// A block of that many bytes, valid until the next ScratchReset.
void* ScratchAlloc(uint32_t bytes);
// Returns the cursor to the base; blocks outgrown since the last reset are freed.
void ScratchReset();
