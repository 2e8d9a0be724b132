#pragma once
// The type-test and conversion rows of the Math family.

#include <cstdint>

struct RValue;
class CInstance;

// Whether argument 0's whole kind word is the kind, so that a value carrying marks above the kind
// is none of them.
void KindWordIs(RValue* result, const RValue* args, uint32_t kind);

// is_bool, is_string and the other tests of one kind.
template <uint32_t kind> void F_IsKind(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    KindWordIs(result, args, kind);
}

void F_IsNumeric(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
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
