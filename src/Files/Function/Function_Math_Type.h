#pragma once
// The type-test and conversion rows of the Math family.

#include <cstdint>

struct RValue;
class CInstance;

void F_IsBool(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsReal(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsNumeric(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsArray(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsUndefined(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsInt32(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsInt64(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsPtr(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsVec3(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsVec4(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsMatrix(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsStruct(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsMethod(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsNaN(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsInfinity(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Typeof(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Instanceof(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Bool(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Int64(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Ptr(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
