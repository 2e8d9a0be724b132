#pragma once
// The game data file: finding and reading it, the container of tagged chunks, the dispatcher that
// hands each chunk to its loader, the debug-symbol file beside it and the small tables kept from
// the chunks. The whole file stays in memory until shutdown; loaders keep pointers into it.
//
// Container: "FORM", a u32 length of everything after it (file size - 8), then chunks back to
// back: a four-character tag, a u32 body length and the body. A file offset counts from the
// file's first byte, 0 meaning none; a string is referred to by the offset of its first
// character. Everything in the file is untrusted: a loader checks each offset, count and length
// against the file and reports what does not fit with Form_LoadError, which fails the load.

#include "Platform/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class IniFile;

// The game file read whole, NUL-terminated one byte past its size; owned here.
extern uint8_t* g_pGameFile;
extern uint32_t g_GameFileSize;
// "options.ini" beside the game file, when there is one.
extern IniFile* g_pOptionsIni;

// Finds the game file (g_GameFilePath, made absolute by start-up; the open-file dialog when it
// is not set and dialogs are allowed), makes its folder the bundle, resolves the path in place,
// reads "options.ini" and the debug-symbol file beside it, and reads the game file whole. False
// when no game file could be had: the reason has been printed and shown, and start-up ends the
// process with exit code 1.
bool RunnerLoadGame();
// Prints "LoadGameData()" and dispatches the chunks of the file read by RunnerLoadGame.
bool LoadGameData();
// The chunk dispatcher. False for null data, a container or chunk table that does not fit the
// data, a chunk whose loader reported bad data (the walk stops there), or an unrecognised tag
// (reported; the walk goes on). The data must stay valid while the game runs.
bool ProcessGameChunks(uint8_t* data, uint32_t size);
// The open-file dialog for a game file: a new path (tracked allocator), or null when cancelled or
// when no dialog can be shown.
char* ChooseGameFile();
// The open-file dialog with the caller's filter ("description|patterns|...") into the caller's
// buffer, cleared first; false when cancelled or when the path does not fit. The owner window is
// not used by the dialogs here.
bool ChooseFileInto(void* ownerWindow, const char* filter, char* buffer, size_t bufferSize);
// Frees the game file, the debug-symbol data and the settings file, and empties the kept tables.
void FreeGameData();

// Loader of one chunk: (body, body length, file data). Its result is not used; bad data is
// reported with Form_LoadError.
using ChunkLoader = bool (*)(uint8_t* body, uint32_t length, uint8_t* data);

// Starts a load of the file: offsets resolve against it from now on, and no bad data has been met.
// The header pass and the dispatcher call it.
void Form_BeginLoad(uint8_t* data, uint32_t size);
// The chunk being loaded (its tag as read from the file), named by load errors; 0 for none.
void Form_SetCurrentChunk(uint32_t tag);
// Reports data of the file under load that breaks the file's rules: "Error on load" and the
// text, after the chunk's tag while a chunk is loaded, on the debug console. The load fails.
void Form_LoadError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True once the load under way has met bad data.
bool Form_LoadFailed();
// Why the last load failed, in one line (its first problem).
const char* Form_LoadFailure();
// The file under load, for following file offsets.
ByteReader Form_File();
// The text at a file offset of the file under load: null for offset 0. False, with a load error
// naming the field, when the text does not start and end inside the file.
bool Form_ReadString(uint32_t offset, const char** text, const char* field);

// Kept tables. "GLOB": code indices of the global-initialisation code; "ZVEN": of the game-end
// code. Each is a count and the address of that many u32 indices (unaligned; not yet checked
// against the code table).
struct FormIndexList {
    const uint8_t* indices = nullptr;
    uint32_t count = 0;

    // Entry i, which the caller has checked against count.
    uint32_t Get(uint32_t i) const
    {
        uint32_t value;
        std::memcpy(&value, indices + size_t{i} * 4, sizeof value);
        return value;
    }
};
extern FormIndexList g_GlobalInitCode;
extern FormIndexList g_GameEndCode;
// "TPAG": the count and the u32 file offsets of the texture-page entries, for "TXTR".
extern FormIndexList g_TexturePageEntries;
// True when the name equals one of the "FEAT" feature names.
bool Feature_IsNamed(const char* name);

// Walks a debug-symbol container and keeps its tables, here and in the code tables. False,
// keeping nothing, when the container or one of its tables does not fit the data.
bool DebugInfo_ProcessChunks(uint8_t* data, uint32_t size);
// The line table of a code entry (a u32 count and that many u32 entries, all inside the
// debug-symbol data), or null when there is none.
const uint8_t* DebugInfo_GetLineTable(int32_t codeIndex);

// What the debug-symbol file gave: the data and the three tables, each a count and the address
// of that many u32 words.
struct DebugInfoTables {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    FormIndexList lineIndices;   // "DBGI": per code entry, an index into lineTables
    FormIndexList lineTables;    // "DBGI": debug-file offsets of line tables
    FormIndexList sourceTexts;   // "SCPT": per code entry, debug-file offset of a source record
    FormIndexList instanceCodes; // "INST": debug-file offsets of creation-code name records
};
extern DebugInfoTables g_DebugInfo;
