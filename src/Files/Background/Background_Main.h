#pragma once
// The background table's filling: the "BGND" chunk, run-time backgrounds added at the end, their
// textures. Lookups are the table's own (Background_Table.h).

#include "Files/Background/Asset/Background_Table.h"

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

// Run-time backgrounds. A name is looked for in the save area, then in the game's bundle.
int32_t Background_AddEmpty();
bool Background_Delete(int32_t index);
