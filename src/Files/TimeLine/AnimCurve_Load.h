#pragma once
// The "ACRV" chunk: the game's animation curves, entered into the curve table at their entry's
// index.

#include <cstdint>

// Reads the chunk body. Bad data is a load error; the curves of this chunk then leave the table.
bool AnimCurve_Load(uint8_t* body, uint32_t length, uint8_t* image);
