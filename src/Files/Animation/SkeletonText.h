#pragma once
// The stored form of a skeleton's JSON and atlas texts in the game file: each byte carries the low
// byte of a generator that starts at a fixed seed and steps state × (state + 1). The game-file
// writer scrambles with the same seed.

#include <cstddef>
#include <cstdint>

constexpr uint32_t SKELETON_TEXT_SEED = 0x5A17E70Bu;

inline void SkeletonText_Unscramble(uint8_t* text, size_t length)
{
    uint32_t state = SKELETON_TEXT_SEED;
    for (size_t i = 0; i < length; ++i) {
        text[i] = static_cast<uint8_t>(text[i] - (state & 0xFF));
        state = state * (state + 1);
    }
}

inline void SkeletonText_Scramble(uint8_t* text, size_t length)
{
    uint32_t state = SKELETON_TEXT_SEED;
    for (size_t i = 0; i < length; ++i) {
        text[i] = static_cast<uint8_t>(text[i] + (state & 0xFF));
        state = state * (state + 1);
    }
}
