#pragma once
// Script values for tests and seed writers: numbers, raw kinds, texts and arrays that take over
// the values given to them.

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Value.h"

#include <cstdint>
#include <vector>

inline RValue Raw(uint32_t kind, int64_t payload = 0)
{
    RValue v{};
    v.v64 = payload;
    v.kind = kind;
    return v;
}

inline RValue Number(double n)
{
    RValue v{};
    v.val = n;
    v.kind = KIND_NUMBER;
    return v;
}

// A new string value of the text.
inline RValue Text(const char* text)
{
    RValue v{};
    v.kind = KIND_UNDEFINED;
    KKSetString(&v, text);
    return v;
}

// A new array holding the items, which it takes over (their references move into it).
inline RValue ArrayOf(const std::vector<RValue>& items)
{
    RefDynamicArrayOfRValue* array = CreateArray();
    for (size_t i = 0; i < items.size(); ++i)
        *array->ItemForWrite(static_cast<int32_t>(i)) = items[i];
    RValue v = Raw(KIND_ARRAY);
    v.pArray = array;
    return v;
}

// An array argument of numbers, released with it.
struct ArrayArg {
    explicit ArrayArg(const std::vector<double>& numbers)
    {
        value.pArray = CreateArray();
        for (size_t i = 0; i < numbers.size(); i++)
            RValue_SetNumber(value.pArray->ItemForWrite(static_cast<int32_t>(i)), numbers[i]);
        value.kind = KIND_ARRAY;
    }
    ~ArrayArg() { RValue_Free(&value); }
    ArrayArg(const ArrayArg&) = delete;
    ArrayArg& operator=(const ArrayArg&) = delete;
    RValue value{};
};
