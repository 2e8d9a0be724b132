#include "Files/Support/Support_Bits.h"

namespace {
// Spreads the highest set bit of v into every lower bit.
uint32_t SmearDown(uint32_t v)
{
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v;
}

// Bit index by the top five bits of (2^(k+1) - 1) * 0x07C4ACDD, a de Bruijn sequence.
constexpr int kDeBruijnBitIndex[32] = {0, 9,  1,  10, 13, 21, 2,  29, 11, 14, 16, 18, 22, 25, 3, 30,
                                       8, 12, 20, 28, 15, 17, 24, 7,  19, 27, 23, 6,  26, 5,  4, 31};
} // namespace

uint32_t NextPowerOfTwo(uint32_t x)
{
    return SmearDown(x - 1) + 1;
}

int Log2OfPowerOfTwo(uint32_t x)
{
    return kDeBruijnBitIndex[(SmearDown(x) * 0x07C4ACDDu) >> 27];
}

bool Platform_NeedsBufferResync()
{
    return false;
}
