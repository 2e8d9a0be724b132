#pragma once
// The vertex-format built-ins: a format is begun, given its elements in order and ended, which
// registers it under a new id; deleting an id frees its format.

#include <cstdint>

struct RValue;
class CInstance;

void F_VertexFormatBegin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VertexFormatAddPosition(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VertexFormatAddPosition3d(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VertexFormatAddColour(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VertexFormatAddNormal(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VertexFormatAddTexcoord(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VertexFormatAddCustom(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VertexFormatEnd(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_VertexFormatDelete(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
