#pragma once
// Files opened by the game through a handle: the whole file is read into a grow buffer when it is
// opened, every read, write and seek works on that buffer, and a handle opened for writing is
// written back whole into the save area when it is closed. No file stays open between calls.

#include <cstddef>
#include <cstdint>

class IBuffer;

struct LoadSaveFOpen_Handle {
    IBuffer* buffer; // grow buffer, alignment 1, owned
    uint8_t text;    // the mode held "t"
    char* name;      // where the handle is written back; null when it is not
    uint32_t write;  // written back at close
};

// Mode letters: "r" reads, "w" writes, "a" reads, writes and appends, "+" adds writing, "t" marks a
// text handle; others are ignored. The file is read from beside the game, else from the save area.
// Null when the file cannot be read and the mode does not write. A text handle starts after a UTF-8
// byte-order mark. A handle that read the file and writes keeps the whole old content as written,
// so closing it never shortens the file.
LoadSaveFOpen_Handle* LoadSaveFOpen_Open(const char* name, const char* mode);
// A reading handle over a copy of the bytes; it is never written back.
LoadSaveFOpen_Handle* LoadSaveFOpen_OpenBytes(const void* bytes, size_t count, bool text);
// Writes back a writing handle, then frees everything; false when the write-back failed.
bool LoadSaveFOpen_Close(LoadSaveFOpen_Handle* handle);

// size x count bytes from the position, clipped at the end; the bytes read.
size_t LoadSaveFOpen_Read(void* destination, size_t size, size_t count, LoadSaveFOpen_Handle* handle);
// size x count bytes at the position, growing the buffer; the bytes written.
size_t LoadSaveFOpen_Write(const void* source, size_t size, size_t count, LoadSaveFOpen_Handle* handle);
// whence 0 from the start, 1 from the position, 2 from the end; the position stays between 0 and the
// size. Another whence leaves it. Returns the position.
int32_t LoadSaveFOpen_Seek(LoadSaveFOpen_Handle* handle, int32_t offset, int32_t whence);
int32_t LoadSaveFOpen_Tell(LoadSaveFOpen_Handle* handle);
int32_t LoadSaveFOpen_Size(LoadSaveFOpen_Handle* handle);
// The byte at the position, which advances; at or past the end the position still advances and the
// result is 255 (test LoadSaveFOpen_Eof first to tell a real 255 from the end).
int32_t LoadSaveFOpen_ReadByte(LoadSaveFOpen_Handle* handle);
// The bytes from the position up to the next carriage return or line feed, which stays unread, or
// with readLineFeed up to and with the next line feed (a carriage return is then a byte like
// others); the position moves past what is handed out. Null, with length 0, at the end.
const char* LoadSaveFOpen_ReadLine(LoadSaveFOpen_Handle* handle, bool readLineFeed, size_t* length);
// Skips white space and reads a decimal number from the bytes of the file only; the characters
// consumed (0 when no number stands there, the value then 0).
int32_t LoadSaveFOpen_ReadReal(LoadSaveFOpen_Handle* handle, double* value);
// Writes the text, every line feed not preceded by a carriage return written as CR LF; the bytes
// written.
size_t LoadSaveFOpen_WriteText(LoadSaveFOpen_Handle* handle, const char* text);
bool LoadSaveFOpen_Eof(LoadSaveFOpen_Handle* handle);
// At the end, or at a carriage return or line feed.
bool LoadSaveFOpen_Eoln(LoadSaveFOpen_Handle* handle);
