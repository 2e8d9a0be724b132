#pragma once
// The buffer table: a buffer id is the index of its slot; creation takes the lowest empty slot.

#include <cstdint>

class IBuffer;
class Mutex;

// "g_pBufferMutex": held by the main thread for the whole frame, and by the buffer functions that
// native extensions call from their own threads.
extern Mutex* g_pBufferMutex;

// Reserves the lowest empty slot (growing the table to 32, then doubling) and returns its index.
int32_t AllocBufferSlot();
// Puts the buffer into a reserved slot (null empties it).
void Buffer_FillSlot(int32_t id, IBuffer* buffer);
// A new table buffer of the kind; an unknown kind raises an error and leaves the id empty.
int32_t CreateBuffer(int32_t size, int32_t kind, int32_t alignment);
// A table buffer over the bytes (owned when owns is set; kind 3 copies them instead); used size =
// size. Returns its id.
int32_t CreateBufferFromMemory(void* data, int32_t size, bool owns, int32_t kind, int32_t alignment);
// The buffer of the id, or null for an id outside the table, an empty or a reserved slot.
IBuffer* GetIBuffer(int32_t id);
// Destroys the buffer of the id and empties its slot; nothing for a bad id.
void DeleteIBuffer(int32_t id);
// Destroys every table buffer (game end); the table stays.
void FreeAllBuffers();
// Number of live buffers; highest live id (-1 when none) and table length.
int32_t CountBuffers(int32_t* highestId, int32_t* tableLength);
// Number of slots of the table.
int32_t Buffer_TableLength();
