#pragma once
// The array rows of the maths family: creating and measuring arrays, element and 2D accessors
// (also called by compiled code), growing, shrinking, copying, deep comparison and sorting.

#include <cstdint>

struct RValue;
class CInstance;

#define ZV_ARRAY_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

ZV_ARRAY_BUILTIN(F_ArrayLength);
ZV_ARRAY_BUILTIN(F_ArrayLength2D);
ZV_ARRAY_BUILTIN(F_ArrayHeight2D);
ZV_ARRAY_BUILTIN(F_ArrayGet);
ZV_ARRAY_BUILTIN(F_ArraySet);
ZV_ARRAY_BUILTIN(F_ArraySetPre);
ZV_ARRAY_BUILTIN(F_ArraySetPost);
ZV_ARRAY_BUILTIN(F_ArrayGet2D);
ZV_ARRAY_BUILTIN(F_ArraySet2D);
ZV_ARRAY_BUILTIN(F_ArraySet2DPre);
ZV_ARRAY_BUILTIN(F_ArraySet2DPost);
ZV_ARRAY_BUILTIN(F_ArrayEquals);
ZV_ARRAY_BUILTIN(F_ArrayCreate);
ZV_ARRAY_BUILTIN(F_ArrayCopy);
ZV_ARRAY_BUILTIN(F_ArrayResize);
ZV_ARRAY_BUILTIN(F_ArrayPush);
ZV_ARRAY_BUILTIN(F_ArrayPop);
ZV_ARRAY_BUILTIN(F_ArrayInsert);
ZV_ARRAY_BUILTIN(F_ArrayDelete);
ZV_ARRAY_BUILTIN(F_ArraySort);
ZV_ARRAY_BUILTIN(F_ArraySetOwner);

#undef ZV_ARRAY_BUILTIN
