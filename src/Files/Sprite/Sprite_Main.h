#pragma once
// The sprite table: every sprite of the run by index (empty slots allowed), their names and the
// name map behind Sprite_Find. Filled from the "SPRT" chunk; emptied before each game file load
// and at game end.

#include <cstdint>

class CSprite;

// Empties the table before a game file is loaded.
void Sprite_Init();
// The "SPRT" chunk loader: body = u32 count N and N record offsets (0 = an empty slot).
bool Sprite_Load(uint8_t* body, uint32_t length, uint8_t* data);
// Makes the textures of sprites that hold frame bitmaps, once the device exists.
void Sprite_InitTextures();
// Game end: frees the names, the sprites' textures and the records.
void Sprite_Free();
void Sprite_DeleteAll();
void Sprite_FreeAllTextures();

// The table's size, empty slots included, and the number of slots in use.
int32_t Sprite_Number();
int32_t Sprite_CountUsed();
// The sprite, or null (index outside the table or empty slot).
CSprite* Sprite_Data(int32_t index);
bool Sprite_Exists(int32_t index);
// The name, or "<undefined>" for a missing sprite.
const char* Sprite_GetName(int32_t index);
// The index registered under the name, or -1.
int32_t Sprite_Find(const char* name);
