#pragma once
// The sprite table as a whole.

// Sets up the textures of the built-in sprites once the device has started.
void Sprite_InitTextures();
// Frees the sprite name table (shutdown).
void Sprite_FreeNames();
