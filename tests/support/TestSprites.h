#pragma once
// Sprites for tests, loaded the way the runner loads them: written with the game-file builder and
// read by the sprite chunk loader.

#include "support/GameFileBuilder_Sprite.h"

#include <optional>
#include <vector>

// The sprite most collision tests draw on: 16 x 16, origin at 0, its box covering it whole
// (0..15), one frame without a texture, rectangle collision.
SpriteEntry SquareSpriteEntry(const char* name = "spr_square");
// Loads a file that holds only these sprites through the sprite chunk loader; the file is kept
// until the next call or FreeTestSprites.
void LoadTestSprites(const std::vector<std::optional<SpriteEntry>>& sprites);
// Empties the sprite table and frees the kept file.
void FreeTestSprites();
