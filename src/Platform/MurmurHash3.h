#pragma once
// MurmurHash3, x86 32-bit variant: the hash of the string-keyed maps.

#include <cstdint>

uint32_t MurmurHash3_32(const void* bytes, uint32_t length, uint32_t seed);
