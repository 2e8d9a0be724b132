#pragma once
// The stored form of a skeleton's JSON and atlas texts in the game file: scrambled from a fixed
// seed that the game-file writer shares.

#include "Files/Support/Support_Scramble.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t SKELETON_TEXT_SEED = 0x5A17E70Bu;

inline void SkeletonText_Unscramble(uint8_t* text, size_t length)
{
    Support_Unscramble(text, length, SKELETON_TEXT_SEED);
}

inline void SkeletonText_Scramble(uint8_t* text, size_t length)
{
    Support_Scramble(text, length, SKELETON_TEXT_SEED);
}
