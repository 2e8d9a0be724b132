#pragma once
// The vertex_* built-ins: creating and deleting vertex buffers, building them between vertex_begin
// and vertex_end, freezing, submitting them through the batcher and making them from data buffers.

#include <cstdint>

struct RValue;
class CInstance;

void F_VertexCreateBuffer(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VertexCreateBufferExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VertexDeleteBuffer(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VertexBegin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VertexEnd(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VertexSubmit(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VertexFreeze(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VertexGetNumber(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VertexGetBufferSize(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VertexCreateBufferFromBuffer(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VertexCreateBufferFromBufferExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// The forms of vertex_submit and vertex_freeze without the argument-count check, bound when the
// checks are off.
void F_VertexSubmitFast(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VertexFreezeFast(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
