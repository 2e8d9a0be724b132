#pragma once
// The buffer built-ins that copy the vertices of a vertex buffer into a buffer.

#include <cstdint>

struct RValue;
class CInstance;

void F_BufferCreateFromVertexBuffer(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferCreateFromVertexBufferExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferCopyFromVertexBuffer(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
