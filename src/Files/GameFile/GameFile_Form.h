#pragma once
// The game data file's reader: the container of tagged chunks, the chunk handed to each loader,
// and the load's error report.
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
#include <vector>

// The game file read whole, NUL-terminated one byte past its size, while a game is loaded; null
// otherwise. The runner's loader reads it and frees it at shutdown; loaders keep pointers into it.
extern uint8_t* g_pGameFile;
extern uint32_t g_GameFileSize;
// True when the pointer lies in the loaded game file, start and end included.
bool Game_IsDataPointer(const void* pointer);

// A chunk's tag as a number: its four characters, the first in the lowest byte.
constexpr uint32_t Form_Tag(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

// A tag as text, for messages.
struct FormTagText {
    char text[5];
};
FormTagText Form_TagText(uint32_t tag);

// One chunk of the container: its tag and where its body lies in the file.
struct FormChunkEntry {
    uint32_t tag;
    uint32_t offset;
    uint32_t length;
};

// Reads the container's chunk table: the length word must be the size - 8, and every chunk
// header and body must lie in the data. On failure, message describes the fault.
bool Form_ReadChunkTable(ByteReader file, std::vector<FormChunkEntry>& chunks, char* message, size_t messageBytes);

// A chunk handed to its loader: its body and the whole file that its offsets point into. The file
// stays in memory while the game runs, so a loader may keep pointers into it; a loader that fixes
// data up in place writes through data or body.
struct FormChunk {
    uint8_t* data = nullptr; // the whole file
    uint32_t size = 0;
    uint8_t* body = nullptr; // the chunk's body, inside the file
    uint32_t length = 0;

    ByteReader File() const { return ByteReader(data, size); }
    ByteReader Body() const { return ByteReader(body, length); }
};

// Loader of one chunk. Its result is not used; bad data is reported with Form_LoadError.
using ChunkLoader = bool (*)(const FormChunk& chunk);

// Starts a load of the file: offsets resolve against it from now on, and no bad data has been met.
// The header pass and the dispatcher call it.
void Form_BeginLoad(uint8_t* data, uint32_t size);
// The chunk being loaded (its tag as read from the file), named by load errors; 0 for none.
void Form_SetCurrentChunk(uint32_t tag);
// Reports data of the file under load that breaks the file's rules: "Error on load" and the
// text, after the chunk's tag while a chunk is loaded, on the debug console. The load fails.
void Form_LoadError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports a chunk whose tag no loader knows ("unknown Chunk" on the debug console). The walk goes
// on, but the load fails at its end, naming the first such chunk when nothing else went wrong.
void Form_UnknownChunk(uint32_t tag);
// True once the load under way has met bad data.
bool Form_LoadFailed();
// Why the last load failed, in one line (its first problem).
const char* Form_LoadFailure();
// The file of the load under way (or of the last one), for following file offsets after the load.
// Loaders follow the file they are handed instead.
ByteReader Form_File();
// The text at an offset of the file: null for offset 0. False, with a load error naming the
// field, when the text does not start and end inside the file.
bool Form_ReadString(const ByteReader& file, uint32_t offset, const char** text, const char* field);

// A count and the address of that many u32 words (unaligned) in the file.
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

// A u32 count and that many u32 words at the reader's cursor; false when they do not fit.
bool Form_ReadIndexList(ByteReader& r, FormIndexList& list);
