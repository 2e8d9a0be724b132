#pragma once
// The sprite most collision tests draw on: 16 x 16, origin at 0, its mask covering it whole (0..15).

#include <cstdint>

class CSprite;

// A new such sprite, not yet in the sprite table, for a test to adjust before it adds it.
CSprite* NewSquareSprite();
// Adds a new such sprite to the table; its index.
int32_t AddSquareSprite();
