#pragma once
// A value as the bytes of a buffer data type, and those bytes back as a value.

#include <cstdint>

struct RValue;

struct BufferElement {
    uint8_t bytes[8];
    const uint8_t* data = nullptr; // bytes, or the text of the two text types
    int64_t length = 0;
};

// False for a type outside 1..13 or a text type without text. int32Only reads types 3 to 6 with
// KKGetInt32 (the fill rule). The text of a string value stays owned by the value.
bool Buffer_EncodeValue(int32_t type, const RValue* value, bool int32Only, BufferElement* element);
// The value of the fixed-width type from its bytes; false (out left alone) for another type.
bool Buffer_DecodeValue(int32_t type, const uint8_t* bytes, RValue* out);
// out = the text from start up to the first 0 byte or limit bytes; returns the text length.
int64_t Buffer_DecodeText(const uint8_t* start, int64_t limit, RValue* out);
