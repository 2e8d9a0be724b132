#pragma once
// Argument getters: a built-in reads argument `index` (0-based) of its argument list with the
// getter of the type it wants. A kind the getter does not accept raises the run-time error
// "<function> argument <index + 1> incorrect type (<kind>) expecting a ..." and gives the neutral
// value. Getters of numbers never allocate; texts handed out live in the scratch arena until it is
// reset after the call.

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Value.h"

#include <cstdint>

bool KKGetBool(const RValue* args, int index);
double KKGetReal(const RValue* args, int index);
float KKGetFloat(const RValue* args, int index);
int32_t KKGetInt32(const RValue* args, int index);
// KKGetInt32 of an argument whose kind it reads as it is (a number, bool or integer); false,
// with nothing read and no error, for any other kind. A number is read inline.
bool KKPeekInt32NotNumber(const RValue* args, int index, int32_t* out);
inline bool KKPeekInt32(const RValue* args, int index, int32_t* out)
{
    if (RValue_Kind(args[index]) != KIND_NUMBER)
        return KKPeekInt32NotNumber(args, index, out);
    *out = Double_WrapToInt32(args[index].val);
    return true;
}
uint32_t KKGetUint32(const RValue* args, int index);
int64_t KKGetInt64(const RValue* args, int index);
void* KKGetPtr(const RValue* args, int index);
int64_t KKGetPtrOrInt(const RValue* args, int index);
const char* KKGetString(const RValue* args, int index);
