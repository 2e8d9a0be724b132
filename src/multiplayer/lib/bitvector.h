#pragma once
// Bit-level writing and reading of the peer protocol's compressed inputs: bit n is bit n mod 8 of
// byte n / 8; a "nibble" here is 8 bits, least significant first.

#include <cstdint>

constexpr int BITVECTOR_NIBBLE_SIZE = 8;

void BitVector_PutBit(uint8_t* vector, int* offset, bool value);
void BitVector_PutNibble(uint8_t* vector, int* offset, int nibble);
bool BitVector_GetBit(const uint8_t* vector, int* offset);
int BitVector_GetNibble(const uint8_t* vector, int* offset);
