#pragma once
// Small routines shared by the instruction handlers, the conversions, the error reporter and native
// extensions: strings and string values, value copies with the collector's barrier, new objects.

#include <cstddef>
#include <cstdint>

struct RValue;
struct RefString;

// The record's text becomes a new zero-filled buffer of length + 1 bytes for the caller to fill
// with `length` non-zero bytes; length = `length`, count 1. Meant for a fresh record: a previous text is not freed.
// Returns the buffer, or null (text null, length 0) when it cannot be allocated.
char* RefString_InitLength(RefString* record, uint32_t length);
// The record takes over `text`, a NUL-terminated block of the tracked allocator, without copying
// it (a large text made elsewhere); its length runs to the first zero byte; count 1. Meant for a
// fresh record: a previous text is not freed.
void RefString_Adopt(RefString* record, char* text);
// The record's text becomes a copy of `text` (null gives null and length 0); count 1. Meant for a
// fresh record: a previous text is not freed.
void RefString_InitCopy(RefString* record, const char* text);

// Makes the value a new string copying the text, without releasing what it held: for values known
// to hold nothing.
void KKCreateString(RValue* value, const char* text);
// Releases the value's content; it becomes a string holding a new record with its own copy of the
// record's text (a null record gives a null text).
void KKSetStringRecord(RValue* value, const RefString* record);
// Frees a block of the tracked allocator.
void KKFreePtr(void* pointer);
// Formats into 1,024 bytes (longer text is cut) and writes the text to the debug console.
void KKDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Position of the first zero byte among the first n, n when there is none.
size_t StrNLen(const char* buffer, size_t n);
// The value as text in the radix 2 to 36 (lower-case digits; any other radix gives ""). Only radix
// 10 shows a sign: other radices write the value's 32 bits unsigned. The buffer holds 33 bytes.
char* KKItoa(int32_t value, char* buffer, int32_t radix);

// destination = source with references taken (barrier from the context-stack top); the
// destination's old content is not released.
void RValue_CopyNew(RValue* destination, const RValue* source);

// The value becomes a new empty plain struct (kind 6).
void KKCreateStruct(RValue* value);
// The value becomes a new method object (kind 6) whose function the caller fills.
void KKCreateScriptRef(RValue* value);
