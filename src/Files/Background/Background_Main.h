#pragma once
// The background table: every background and tile set of the run by index (empty slots allowed) with
// their names. Filled from the "BGND" chunk; run-time backgrounds are added at the end.

#include <cstdint>

struct FormChunk;
class CBackground;

// The "BGND" chunk loader: body = u32 count N and N entry offsets (0 = an empty slot).
bool Background_Load(const FormChunk& chunk);
// Empties the table before a game file is loaded.
void Background_DeleteAll();
// Makes the textures of backgrounds that hold bitmaps, once the device exists.
void Background_InitTextures();
// Shutdown: frees every record, name and texture.
void Background_Free();

// The record, or null (index outside the table or empty slot).
CBackground* Background_Data(int32_t index);
bool Background_Exists(int32_t index);
// The name, or "<undefined>" for a missing background.
const char* Background_GetName(int32_t index);
// The first index holding a record of that name (compared byte for byte), or -1.
int32_t Background_Find(const char* name);
int32_t Background_Count();

// Run-time backgrounds. A name is looked for in the save area, then in the game's bundle.
int32_t Background_AddEmpty();
bool Background_Delete(int32_t index);
