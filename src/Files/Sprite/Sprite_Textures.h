#pragma once
// The GPU side of a sprite record: the textures of its frame bitmaps and the skeleton made from its
// skeletal block.

class CSprite;

// Textures from the frame bitmaps (sprites made at run time), one per bitmap; and their release.
// A skeleton sprite makes its skeleton (with its page textures) when it has none yet.
void Sprite_CreateTextures(CSprite& sprite);
void Sprite_FreeTextures(CSprite& sprite);
// The skeleton of the skeletal block, once; a block that does not load prints the error banner
// naming the sprite (name, given while loading before the sprite's own name is stored).
void Sprite_CreateSkeleton(CSprite& sprite, const char* name = nullptr);
