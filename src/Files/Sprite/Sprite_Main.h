#pragma once
// The sprite table: every sprite of the run by index (empty slots allowed), their names and the
// name map behind Sprite_Find. Filled from the "SPRT" chunk; emptied before each game file load
// and at game end.

#include <cstddef>
#include <cstdint>

struct FormChunk;
class CSprite;

// Empties the table before a game file is loaded.
void Sprite_Init();
// The "SPRT" chunk loader: body = u32 count N and N record offsets (0 = an empty slot).
bool Sprite_Load(const FormChunk& chunk);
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

// Sprites made at run time. A new slot is appended and named "__newsprite<index>"; a deleted slot
// stays empty (the count keeps it).
// A file of the save area or the bundle; the new index, or -1 (no slot left behind). An http:// or
// https:// address gets its slot at once and is filled when the download completes.
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin);
int32_t Sprite_AddEmpty();
// True when the file loaded into the sprite; false for an index outside the table or a failure,
// and for an address (its download fills the sprite later).
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin);
// Image bytes (JPEG, GIF or PNG) loaded into an existing slot; false, the sprite as it was, otherwise.
bool Sprite_LoadData(int32_t index, const uint8_t* data, size_t size, int32_t frames, bool precise,
                     bool removeBackground, bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin);
// A new named slot for a library's own download and its request context (flags word as in
// Sprite_Http.h), for Sprite_AddHttpComplete.
void* Sprite_AddAsyncSlot(int32_t* index, int32_t xOrigin, int32_t yOrigin, int32_t frames, uint32_t flags);
bool Sprite_Assign(int32_t destination, int32_t source);
// The new index, or -1 for a missing source.
int32_t Sprite_Duplicate(int32_t source);
bool Sprite_Delete(int32_t index);
