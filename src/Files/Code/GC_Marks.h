#pragma once
// Marking of values for the collector (the objects' own marks are virtual operations).

#include <cstdint>

struct RValue;

// Pushes the object of a kind 2, 6 or 11 value on the mark stack.
void GC_MarkRValue(const RValue* value);
// Marks the object of a kind 6 or 11 value, without its children.
void GC_MarkRValueObjectOnly(const RValue* value, uint32_t* liveBitmap, int32_t bitmapBits);
