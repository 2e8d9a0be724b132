#pragma once
// The process-wide pseudo-random generator (WELL512a) behind every random choice of a game. Its
// whole state can be saved and restored so a rewound frame replays the same numbers.

#include <cstdint>

// The generator's whole state, written and read as one block.
struct RandomSavedState {
    uint32_t state[16];
    uint32_t index; // 0 to 15
    uint32_t seed;
};
static_assert(sizeof(RandomSavedState) == 72);

uint32_t Random_Next();
// A value in [0, |n|); n = 0 gives 0 without a draw.
uint32_t Random_Int(int32_t n);
// A value with the sign of n and magnitude in [0, |n|); n = 0 gives 0 without a draw.
int64_t Random_Int64(int64_t n);
// A value in [0, x), or (x, 0] for a negative x.
double Random_Real(double x);
// The next output with bit 31 cleared.
uint32_t Random_Positive();
uint32_t Random_SetSeed(uint32_t seed);
void Random_Save(RandomSavedState* record);
void Random_Restore(const RandomSavedState* record);
