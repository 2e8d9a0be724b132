#pragma once
// The background table's filling: the "BGND" chunk, run-time backgrounds added at the end, their
// textures. Lookups are the table's own (Background_Table.h).

#include "Files/Background/Asset/Background_Table.h"

#include <cstddef>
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

// Run-time backgrounds, added at the end as "__newbackground<index>". A name is looked for in the
// save area, then in the game's bundle (Background_Create.h tells what the flags do).
int32_t Background_AddEmpty();
// The new index of the file's image; -1, no slot left behind, when the name is null, or the file is
// found nowhere or does not decode. An http:// or https:// address adds an empty slot at once and
// downloads into it (g_BackgroundDownload); -1 without a download service. Background_Add copies
// the pixels unless transparent; Background_AddFromFile loads them transparent, unsmoothed and copied.
int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload);
int32_t Background_AddFromFile(const char* name, bool preload);
// Loads the file's image into the slot, making a record in an empty one first; false for an index
// outside the table or a null name, and, the record as it was, for a file found nowhere or that
// does not decode. An address starts a download into the slot and gives false. The flags and the
// copy go as for the adds.
bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload);
bool Background_ReplaceFromFile(int32_t index, const char* name, bool preload);

// Bits of a download's flags word.
enum BackgroundLoadFlag : uint32_t {
    BACKGROUND_LOAD_TRANSPARENT = 1,
    BACKGROUND_LOAD_SMOOTH = 2,
    BACKGROUND_LOAD_PRELOAD = 4,
};
// Set by the runner: starts the download of an address into a slot, which
// Background_LoadDownloaded fills when it completes.
extern void (*g_BackgroundDownload)(const char* url, int32_t index, uint32_t flags);
// Decodes downloaded bytes into the slot (copied unless transparent); false when the slot holds no
// record any more or the bytes do not decode, with "Failed to decode background data in <url>" on
// the debug console then.
bool Background_LoadDownloaded(int32_t index, const char* url, const uint8_t* data, size_t size, uint32_t flags);
// The destination (a record made in an empty slot) becomes a copy of the source; false when either
// index is outside the table or the source slot is empty.
bool Background_Assign(int32_t destination, int32_t source);
// A new slot holding a copy of the background that owns its pixels; -1 for a missing source.
int32_t Background_Duplicate(int32_t index);
bool Background_Delete(int32_t index);
