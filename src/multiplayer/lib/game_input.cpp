/*
 * Fills, prints and compares input records. Init has to give a record its size first, since
 * Describe and Equal both assert that it is not zero.
 */
#include "multiplayer/lib/game_input.h"

#include "multiplayer/lib/log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Null bytes give a blank input. Generation and frame are reset as well, so callers set them
// afterwards.
void GameInput::Init(const void* bytes, int32_t newSize)
{
    RB_ASSERT(newSize);
    RB_ASSERT(newSize <= MaxBytes);
    generation = -1;
    frame = NullFrame;
    size = newSize;
    Erase();
    if (bytes)
        std::memcpy(bits, bytes, static_cast<size_t>(newSize));
}

void GameInput::Erase()
{
    std::memset(bits, 0, sizeof bits);
}

void GameInput::Describe(char* buffer, size_t bufferSize, bool withFrame) const
{
    RB_ASSERT(buffer);
    RB_ASSERT(size);
    int used = withFrame
                   ? std::snprintf(buffer, bufferSize, "(gen: %d, frame: %d, size: %d, bits:", generation, frame, size)
                   : std::snprintf(buffer, bufferSize, "(size:%d, bits:", size);
    // snprintf returns the length it wanted, which may exceed the buffer, so the position is
    // capped at the terminator; an error starts the text at 0.
    size_t at = used > 0 ? std::min(static_cast<size_t>(used), bufferSize - 1) : 0;
    auto put = [&](char c) {
        if (at + 1 < bufferSize) {
            buffer[at++] = c;
            buffer[at] = 0;
        }
    };
    // Bits appear lowest first: a byte of value 1 prints as 10000000.
    for (int i = 0; i < size * 8; i++) {
        if (i % 8 == 0)
            put(' ');
        put(Value(i) ? '1' : '0');
    }
    put(')');
}

bool GameInput::Equal(const GameInput& other, bool bitsOnly) const
{
    RB_ASSERT(size && other.size);
    // There is no early return, so every mismatch gets logged. With bitsOnly, generation and frame
    // are ignored, as a prediction needs: its frame can differ from that of the input it is
    // checked against.
    bool equal = true;
    if (!bitsOnly && generation != other.generation) {
        Log("generations don't match: %d, %d\n", generation, other.generation);
        equal = false;
    }
    if (!bitsOnly && frame != other.frame) {
        Log("frames don't match: %d, %d\n", frame, other.frame);
        equal = false;
    }
    if (size != other.size) {
        Log("sizes don't match: %d, %d\n", size, other.size);
        equal = false;
    }
    if (size == other.size && std::memcmp(bits, other.bits, static_cast<size_t>(size)) != 0) {
        Log("bits don't match\n");
        equal = false;
    }
    return equal;
}
