#pragma once
// The buffer table: a buffer id is the index of its slot; creation takes the lowest empty slot.

#include <cstdint>

class IBuffer;

// A new table buffer; returns its id.
int32_t CreateBuffer(int32_t size, int32_t kind, int32_t alignment);
// A table buffer over the bytes (owned when owns is set); returns its id.
int32_t CreateBufferFromMemory(void* data, int32_t size, bool owns, int32_t kind, int32_t alignment);
// The buffer of the id, or null for an id outside the table or an empty slot.
IBuffer* GetIBuffer(int32_t id);
// Destroys the buffer of the id and empties its slot; nothing for a bad id.
void DeleteIBuffer(int32_t id);
// Destroys every table buffer (game end).
void Buffer_FreeAll();
// Number of slots of the table.
int32_t Buffer_TableLength();
