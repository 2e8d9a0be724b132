#pragma once
// Reading and writing array items and whole values.

#include <cstdint>

class CInstance;
class KKObjectBase;
struct RValue;

// The index that means the value itself rather than an item.
constexpr int32_t ARRAY_INDEX_NO_INDEX = INT32_MIN;

// Reads source[index] (or the whole value) into destination; a native "Property" object in the
// source is read through its getter. True when something was read.
bool RValue_GetElement(RValue* destination, RValue* source, KKObjectBase* self, int32_t index, bool forWriting,
                       bool grow);
