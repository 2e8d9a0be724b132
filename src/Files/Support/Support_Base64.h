#pragma once
// Base64 with the standard alphabet (A-Z, a-z, 0-9, "+", "/") and "=" padding, for base64_encode,
// base64_decode and the buffers' Base64 operations.

#include <cstdint>

// Writes the text of length bytes and a NUL into out, which holds 4 x ceil(length / 3) + 1 bytes.
// A length of 0 or less writes only the NUL.
void Base64_Encode(const void* bytes, int32_t length, char* out);
// Decodes text into out, stopping at the first "=", at the first character outside the alphabet or
// at the end of the text; a final group of n characters (1 to 3) gives n - 1 bytes. Never writes
// past outSize bytes. With terminate set the bytes are followed by a NUL, for which room is kept.
void Base64_Decode(const char* text, int32_t outSize, void* out, bool terminate);
// The number of bytes Base64_Decode gives for the whole text, or more when the text holds a
// padding or foreign character before its last group of four.
int32_t Base64_DecodedLength(const char* text);
