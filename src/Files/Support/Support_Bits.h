#pragma once
// Power-of-two arithmetic for texture and buffer sizes, and the platform's buffer-layout query.

#include <cstdint>

// Smallest power of two not below x, in 32-bit arithmetic: 0 gives 0, and so does any x above
// 0x80000000, for which no 32-bit power of two exists.
uint32_t NextPowerOfTwo(uint32_t x);

// Index of the highest set bit of x (0 for 0); exact for powers of two.
int Log2OfPowerOfTwo(uint32_t x);

// Whether vertex data copied from a buffer must be converted to the device's layout: never here.
bool Platform_NeedsBufferResync();
