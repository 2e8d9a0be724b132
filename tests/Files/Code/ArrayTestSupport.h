#pragma once
// Shared pieces of the array tests: array values, arrays filled with numbers, and the copy-on-write decisions
// every write path makes alike.

#include "CodeTestSupport.h"

#include "Files/Code/Code_Array.h"

#include <cstdint>
#include <initializer_list>

inline RValue ArrayValue(RefDynamicArrayOfRValue* array)
{
    RValue v;
    v.pArray = array;
    v.flags = 0;
    v.kind = KIND_ARRAY;
    return v;
}

// The array with the numbers written from index 0 on; the array is the result.
inline RefDynamicArrayOfRValue* FillWithNumbers(RefDynamicArrayOfRValue* array, std::initializer_list<double> items)
{
    int32_t i = 0;
    for (double item : items) {
        RValue value = Number(item);
        RValue_Copy(array->ItemForWrite(i++), &value);
    }
    return array;
}

struct CopyOnWriteCase {
    const char* name;
    bool option; // copy-on-write switched on
    int64_t arrayOwner;
    int64_t currentOwner;
    bool shared; // a second value holds the array
    bool copied; // the write goes to a new array
};

inline constexpr CopyOnWriteCase kCopyOnWriteCases[] = {
    {"shared, other owner", true, 1, 2, true, true},
    {"shared, owning context", true, 2, 2, true, false},
    {"shared, option off", false, 1, 2, true, false},
    {"single reference, other owner", true, 1, 2, false, false},
};
