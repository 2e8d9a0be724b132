#pragma once
// The buffer built-ins ("buffer_create", ...) and the buffer locks.

#include <cstdint>

struct RValue;

// Registers the buffer family in its order.
void InitBufferFunctions();
// The table buffer's WriteArray(1) / Write, for engine writers; a bad id raises and gives -1.
int32_t Buffer_WriteBytes(int32_t id, const uint8_t* bytes, int32_t count);
int32_t Buffer_WriteValue(int32_t id, int32_t type, const RValue* value);
