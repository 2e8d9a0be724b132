#pragma once
// The game file's scrambled texts: each byte carries the low byte of a generator that starts at a
// seed and steps state × (state + 1). The game-file writer scrambles with the same seed.

#include <cstddef>
#include <cstdint>

inline void Support_Unscramble(uint8_t* bytes, size_t length, uint32_t seed)
{
    uint32_t state = seed;
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(bytes[i] - (state & 0xFF));
        state = state * (state + 1);
    }
}

inline void Support_Scramble(uint8_t* bytes, size_t length, uint32_t seed)
{
    uint32_t state = seed;
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(bytes[i] + (state & 0xFF));
        state = state * (state + 1);
    }
}
