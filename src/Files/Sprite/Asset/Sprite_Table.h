#pragma once
// The sprite table as the world reads it: every sprite of the run by index (empty slots allowed),
// their names and the name map behind Sprite_Find. Loading, run-time sprites and textures fill and
// empty it from above (Sprite_Main.h); instances, collisions and sequences only look sprites up.

#include "Files/Asset/Asset_Table.h"

#include <cstdint>

class CSprite;

using SpriteTable = AssetTable<CSprite, SharedName::NewestRegistered>;

// The one table of the run.
SpriteTable& Sprite_Table();

// The table's size, empty slots included, and the number of slots in use.
int32_t Sprite_Number();
int32_t Sprite_CountUsed();
// The sprite, or null (index outside the table or empty slot).
CSprite* Sprite_Data(int32_t index);
bool Sprite_Exists(int32_t index);
// The name, or "<undefined>" for a missing sprite.
const char* Sprite_GetName(int32_t index);
// The lowest index holding a sprite of that name (compared byte for byte), or -1.
int32_t Sprite_Find(const char* name);
