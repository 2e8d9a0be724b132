#pragma once
// The background table as a whole.

// Sets up the textures of the built-in backgrounds once the device has started.
void Background_InitTextures();
// Frees the backgrounds (shutdown).
void Background_FreeAll();
