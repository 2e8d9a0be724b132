#pragma once
// The GPU side of a background record made at run time: the texture of its bitmap and the page
// entry covering that texture.

class CBackground;

// A texture from the bitmap (none without one), preloaded when the record asks for it.
void Background_CreateTexture(CBackground& background);
// An entry of its own over the whole texture, unless the record draws from the game file's entry.
void Background_CreateOwnEntry(CBackground& background);
void Background_FreeTexture(CBackground& background);
