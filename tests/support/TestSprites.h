#pragma once
// Sprites for tests, loaded the way the runner loads them: written with the game-file builder and
// read by the sprite chunk loader.

#include "support/GameFileBuilder_Sprite.h"

#include <cstdint>
#include <optional>
#include <vector>

// The sprite most collision tests draw on: 16 x 16, origin at 0, its box covering it whole
// (0..15), one frame without a texture, rectangle collision.
SpriteEntry SquareSpriteEntry(const char* name = "spr_square");
// "spr_walk", a sprite whose fields all differ from the defaults: 32 x 24, origin (16, 12), a manual
// box (3, 4)..(28, 20), opaque, smooth, not preloaded; no frames and rectangle collision.
SpriteEntry WalkSpriteEntry();
// Loads a file that holds only these sprites through the sprite chunk loader; the file is kept
// until the next call or FreeTestSprites. Throws when the loader refuses them.
void LoadTestSprites(const std::vector<std::optional<SpriteEntry>>& sprites);
// Runs the sprite chunk loader on the "SPRT" chunk of a whole file, which is kept as above; the
// loader's answer (false also when the load reported bad data).
bool LoadSpriteFile(std::vector<uint8_t> file);
// Empties the sprite table and frees the kept file.
void FreeTestSprites();
