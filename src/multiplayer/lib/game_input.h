#pragma once
// One player's input for one frame (or, for spectators, every player's input of a frame).

#include "multiplayer/lib/types.h"

#include <cstddef>
#include <cstdint>

struct GameInput {
    static constexpr int NullFrame = -1;
    static constexpr int MaxBytes = 30; // every player's input of a frame, for the spectator stream

    int32_t generation = -1;
    int32_t frame = NullFrame;
    int32_t size = 0;
    uint8_t bits[MaxBytes] = {};

    void Init(const void* bytes, int32_t newSize);
    bool Value(int i) const { return (bits[i / 8] & (1 << (i % 8))) != 0; }
    void Set(int i) { bits[i / 8] |= static_cast<uint8_t>(1 << (i % 8)); }
    void Clear(int i) { bits[i / 8] &= static_cast<uint8_t>(~(1 << (i % 8))); }
    void Erase();
    void Describe(char* buffer, size_t bufferSize, bool withFrame = true) const;
    bool Equal(const GameInput& other, bool bitsOnly = false) const;
};
