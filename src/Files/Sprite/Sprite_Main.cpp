#include "Files/Sprite/Sprite_Main.h"

// Sprites are not in the runner yet: there are no textures to make and no names to free.
void Sprite_InitTextures() {}
void Sprite_FreeNames() {}
