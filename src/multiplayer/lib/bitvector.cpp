/*
 * Packs and unpacks bits at an offset the caller owns and each call advances, so reads must follow
 * the order and widths of the writes.
 */
#include "multiplayer/lib/bitvector.h"

#include "multiplayer/lib/log.h"

void BitVector_PutBit(uint8_t* vector, int* offset, bool value)
{
    // Offset 10 gives byte 1 and mask 4. Zeros are written too, so the buffer needs no clearing
    // first.
    uint8_t mask = static_cast<uint8_t>(1 << (*offset % 8));
    if (value)
        vector[*offset / 8] |= mask;
    else
        vector[*offset / 8] &= static_cast<uint8_t>(~mask);
    ++*offset;
}

void BitVector_PutNibble(uint8_t* vector, int* offset, int nibble)
{
    RB_ASSERT(nibble < (1 << BITVECTOR_NIBBLE_SIZE));
    for (int i = 0; i < BITVECTOR_NIBBLE_SIZE; i++)
        BitVector_PutBit(vector, offset, (nibble & (1 << i)) != 0);
}

bool BitVector_GetBit(const uint8_t* vector, int* offset)
{
    bool value = (vector[*offset / 8] & (1 << (*offset % 8))) != 0;
    ++*offset;
    return value;
}

int BitVector_GetNibble(const uint8_t* vector, int* offset)
{
    int nibble = 0;
    for (int i = 0; i < BITVECTOR_NIBBLE_SIZE; i++)
        if (BitVector_GetBit(vector, offset))
            nibble |= 1 << i;
    return nibble;
}
