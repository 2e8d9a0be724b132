#pragma once
// The "SEQN" chunk: the game's sequences with their tracks, keyframes and curves, entered into the
// sequence table at their entry's index.

#include <cstdint>

// Reads the chunk body. Bad data is a load error; the sequences and curves of this chunk then
// leave their tables.
bool Sequence_Load(uint8_t* body, uint32_t length, uint8_t* image);
