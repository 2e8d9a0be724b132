#pragma once
// Building the short arrays that built-ins of every family return (rectangles, matrices, texture
// coordinates, lists of names).

#include <cstdint>

struct RValue;
class RefDynamicArrayOfRValue;

// result becomes a new array of count numbers, given as count doubles after the count. The
// result's previous contents are not released: pass a value that holds nothing.
void CreateArrayOfReals(RValue* result, int32_t count, ...);
// As CreateArrayOfReals, with count pairs (double, const char*) after the count: item i is a new
// string of the text when the pair's text is not null, else the pair's number.
void CreateArrayOfRealsAndStrings(RValue* result, int32_t count, ...);
// Appends a copy of the value (taking its reference) as the array's new last item. Meant for
// arrays that the calling built-in has just made.
void Array_Append(RefDynamicArrayOfRValue* array, const RValue* value);
// Array_Append on the array that the value holds; nothing when either pointer is null or the value
// holds no array.
void RValue_AppendElement(RValue* arrayValue, const RValue* value);
