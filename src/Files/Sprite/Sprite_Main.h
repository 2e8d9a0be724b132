#pragma once
// The sprite table's filling: the "SPRT" chunk, sprites made at run time, their textures. Emptied
// before each game file load and at game end. Lookups are the table's own (Sprite_Table.h).

#include "Files/Sprite/Asset/Sprite_Table.h"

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

// Sprites made at run time. A new slot is appended and named "__newsprite<index>"; a deleted slot
// stays empty (the count keeps it).
// A file of the save area or the bundle; the new index, or -1 (no slot left behind). Addresses are
// the library's (Function_Resource_Sprite_Http.h): it downloads them into a slot of Sprite_AddEmpty.
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin);
int32_t Sprite_AddEmpty();
// True when the file loaded into the sprite; false for an index outside the table or a failure.
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin);
// Image bytes (JPEG, GIF or PNG) loaded into an existing slot; false, the sprite as it was, otherwise.
bool Sprite_LoadData(int32_t index, const uint8_t* data, size_t size, int32_t frames, bool precise,
                     bool removeBackground, bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin);
// A file of the save area or the bundle loaded with its background removed, into a new slot
// (registered at once) or into an existing one; -1 or false, and no slot, when the file is missing
// or does not load.
int32_t Sprite_AddFromFile(const char* name, int32_t frames, bool precise, bool preload, int32_t xOrigin,
                           int32_t yOrigin);
bool Sprite_ReplaceFromFile(int32_t index, const char* name, int32_t frames, bool precise, bool preload,
                            int32_t xOrigin, int32_t yOrigin);
// RGBA pixels, a strip of frames side by side, into a new slot; -1 when they do not cut into frames.
int32_t Sprite_AddFromPixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                             bool smooth, int32_t xOrigin, int32_t yOrigin);
// Fills the sprite with the stand-in image of one that could not be had: a disc of radius 32 in the
// current drawing colour on a 64 x 64 frame. The index, or -1 (the sprite as it was) outside the
// table or when no surface can be drawn on.
int32_t Sprite_CreatePlaceholder(int32_t index);
bool Sprite_Assign(int32_t destination, int32_t source);
// The new index, or -1 for a missing source.
int32_t Sprite_Duplicate(int32_t source);
bool Sprite_Delete(int32_t index);
