#pragma once
// The value conventions every built-in variable accessor follows: how a stored value becomes a
// number, a rounded or truncated integer, a flag or an index, and how results are written.

#include <cstdint>

struct RValue;

// The value's number: a number directly, any other kind through RValue_ToReal (which raises its
// own error for a value that is no number).
double Variable_Number(const RValue* value);
// The number rounded to nearest, ties to even, as a 32-bit integer.
int32_t Variable_Rounded(const RValue* value);
// The number narrowed to a float first, then rounded.
int32_t Variable_RoundedFloat(const RValue* value);
// The number toward zero as a 32-bit integer.
int32_t Variable_Truncated(const RValue* value);
// True when the rounded number is above 0.5 (0.5 gives false, 1.5 true, negatives false).
bool Variable_FlagAboveHalf(const RValue* value);
// True when the number narrowed to a float and rounded is not 0 (-1 gives true).
bool Variable_FlagNonZero(const RValue* value);
// The element 0..n-1 an array index selects; anything outside (no index, negative) selects 0.
inline int32_t Variable_IndexClamp(int32_t index, int32_t n)
{
    return index >= 0 && index < n ? index : 0;
}

// Results: the old content of out is released first.
void Variable_SetNumber(RValue* out, double number);
// A new string value of the text (empty for null).
void Variable_SetString(RValue* out, const char* text);
void Variable_SetKind(RValue* out, uint32_t kind, int64_t payload);
