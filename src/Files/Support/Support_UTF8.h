#pragma once
// Code-point operations on NUL-terminated UTF-8 texts. A character's byte length comes from its
// first byte alone and continuation bytes are not checked, so any byte sequence decodes to
// something; a character whose length runs past the terminator ends at the terminator, and no
// operation reads beyond it. A null text counts as an empty one.

#include <cstdint>

// The code point at *text; *text advances past it. At the terminator it gives 0 and stays there.
uint32_t UTF8_ExtractChar(const char** text);
inline uint32_t UTF8_ExtractChar(char** text)
{
    return UTF8_ExtractChar(const_cast<const char**>(text));
}

// The code point at text, without moving.
uint32_t UTF8_PeekChar(const char* text);

// Writes c as 1 to 4 bytes at *out and advances *out; no terminator is written. Bits above bit 20
// are dropped; surrogates are written like any other value.
void UTF8_AddChar(char** out, uint32_t c);

// Bytes UTF8_AddChar writes for c.
int UTF8_CharLength(uint32_t c);

// Number of characters before the terminator.
int UTF8_Strlen(const char* text);

// 0 when equal, else a's code point minus b's at the first difference (an ended text gives 0).
int32_t UTF8_Strcmp(const char* a, const char* b);
// As UTF8_Strcmp, but ASCII letters compare equal regardless of case.
int32_t UTF8_Stricmp(const char* a, const char* b);
// As UTF8_Strcmp over at most n characters; n of 0 or less gives 0.
int32_t UTF8_Strncmp(const char* a, const char* b, int n);

// First occurrence of pattern in text, or null; an empty pattern matches at the start of a
// non-empty text, and an empty text never matches.
const char* UTF8_Strstr(const char* text, const char* pattern);

// Last character of text equal to c1 or c2, or null.
const char* UTF8_FindLastOf2(const char* text, uint32_t c1, uint32_t c2);

// Old games write a line break as '#' and a literal '#' as "\#": unless newerGame (the game runs in
// the newer-game mode) the text is rewritten in place by that rule. Returns the number of
// characters of the result.
int Text_HashToNewline(char* text, bool newerGame);
