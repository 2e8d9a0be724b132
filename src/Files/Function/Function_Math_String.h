#pragma once
// The string rows of the maths family: conversions between values and text, measuring and
// indexing by character, searching, and building new strings. Positions are 1-based characters
// except in the byte rows.

#include <cstdint>

struct RValue;
class CInstance;

#define ZV_STRING_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

ZV_STRING_BUILTIN(F_String);
ZV_STRING_BUILTIN(F_Real);
ZV_STRING_BUILTIN(F_StringFormat);
ZV_STRING_BUILTIN(F_Chr);
ZV_STRING_BUILTIN(F_AnsiChar);
ZV_STRING_BUILTIN(F_Ord);
ZV_STRING_BUILTIN(F_StringLength);
ZV_STRING_BUILTIN(F_StringByteLength);
ZV_STRING_BUILTIN(F_StringCharAt);
ZV_STRING_BUILTIN(F_StringOrdAt);
ZV_STRING_BUILTIN(F_StringByteAt);
ZV_STRING_BUILTIN(F_StringSetByteAt);
ZV_STRING_BUILTIN(F_StringPos);
ZV_STRING_BUILTIN(F_StringPosExt);
ZV_STRING_BUILTIN(F_StringLastPos);
ZV_STRING_BUILTIN(F_StringLastPosExt);
ZV_STRING_BUILTIN(F_StringCount);
ZV_STRING_BUILTIN(F_StringCopy);
ZV_STRING_BUILTIN(F_StringDelete);
ZV_STRING_BUILTIN(F_StringInsert);
ZV_STRING_BUILTIN(F_StringReplace);
ZV_STRING_BUILTIN(F_StringReplaceAll);
ZV_STRING_BUILTIN(F_StringRepeat);
ZV_STRING_BUILTIN(F_StringLower);
ZV_STRING_BUILTIN(F_StringUpper);
ZV_STRING_BUILTIN(F_StringLetters);
ZV_STRING_BUILTIN(F_StringDigits);
ZV_STRING_BUILTIN(F_StringLettersDigits);
ZV_STRING_BUILTIN(F_StringHashToNewline);

#undef ZV_STRING_BUILTIN
