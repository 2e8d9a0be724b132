#pragma once
// Values as text: the formatting of every kind, nested arrays and structs with a guard against
// cycles, and the "toString" of native-backed structs.
//
// The formatter appends to a caller-owned growable text given as three variables: the write
// position (always at the terminating NUL), the block (tracked allocator, may start null) and its
// capacity in bytes. An append that does not fit grows the block to the larger of twice its
// capacity and the used length plus the text plus one.

#include <cstddef>
#include <cstdint>

struct RValue;
class CInstance;

// Appends the value's text.
void RValue_ToText(char** position, char** block, size_t* capacity, const RValue* value);
// Appends a NUL-terminated text; returns its length (0 when the block could not grow).
size_t TextBuffer_Append(char** position, char** block, size_t* capacity, const char* text);

// Longest text of a number kind, terminator included: the 309 integer digits of the largest
// double, a sign and two decimals.
constexpr size_t VALUE_NUMBER_TEXT_SIZE = 320;
// The text of a number, bool, int32, int64 or ref value into a buffer of VALUE_NUMBER_TEXT_SIZE
// bytes, without allocating; returns its length. Any other kind gives the empty text.
size_t RValue_NumberText(const RValue* value, char* buffer);

// The arrays and structs whose text is being produced.
int32_t ToTextVisited_Add(const void* pointer);
bool ToTextVisited_Contains(const void* pointer);
// Removes the entry at index, which must be the pointer; otherwise "This should not happen" goes
// to the error console and nothing is removed.
void ToTextVisited_Remove(int32_t index, const void* pointer);

// "toString" of native-backed structs: "{ ", the set properties of the object and its prototypes as
// "name : value" separated by ", ", then " }".
void KKObjectBase_StructToText(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// The text of the second value (its string, else the empty text) repeated as often as the first
// value says; the first value becomes the resulting string.
void KKStringRepeat(RValue* countAndResult, const RValue* text);
