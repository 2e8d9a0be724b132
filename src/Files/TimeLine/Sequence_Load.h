#pragma once
// The "SEQN" chunk: the game's sequences with their tracks, keyframes and curves, entered into the
// sequence table at their entry's index.

#include <cstdint>

struct FormChunk;

// Reads the chunk body. Bad data is a load error; the sequences and curves of this chunk then
// leave their tables.
bool Sequence_Load(const FormChunk& chunk);
