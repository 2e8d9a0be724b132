#pragma once
// The "ACRV" chunk: the game's animation curves, entered into the curve table at their entry's
// index.

#include <cstdint>

struct FormChunk;

// Reads the chunk body. Bad data is a load error; the curves of this chunk then leave the table.
bool AnimCurve_Load(const FormChunk& chunk);
