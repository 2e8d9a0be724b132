/*
 * Builds arrays for callers that hold plain C values or finished RValues. The two variadic makers
 * share one helper that creates and sizes the array, then overwrite its items from the argument
 * list. Appending instead grows an existing array by one slot and copies a value into it.
 */
#include "Files/Code/Code_Array_Build.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/GC_Context.h"

#include <cstdarg>

namespace {
// result becomes a new array of count items, each the number 0.
RefDynamicArrayOfRValue* NewArrayResult(RValue* result, int32_t count)
{
    RefDynamicArrayOfRValue* array = CreateArray();
    // Writing to the last index once brings the array to its full length: a count of 3 touches
    // index 2. A zero or negative count leaves it empty.
    if (count > 0)
        array->ItemForWrite(count - 1);
    result->pArray = array;
    result->flags = 0;
    result->kind = KIND_ARRAY;
    return array;
}
} // namespace

void CreateArrayOfReals(RValue* result, int32_t count, ...)
{
    RefDynamicArrayOfRValue* array = NewArrayResult(result, count);
    va_list numbers;
    va_start(numbers, count);
    // The bound is the array's real length, so a negative count reads no argument.
    for (int32_t i = 0; i < array->GetLength(); ++i)
        array->GetItem(i)->val = va_arg(numbers, double);
    va_end(numbers);
}

void CreateArrayOfRealsAndStrings(RValue* result, int32_t count, ...)
{
    RefDynamicArrayOfRValue* array = NewArrayResult(result, count);
    va_list pairs;
    va_start(pairs, count);
    for (int32_t i = 0; i < array->GetLength(); ++i) {
        const double number = va_arg(pairs, double);
        // Both halves of a pair are fetched even when one goes unused, since va_arg has to step
        // past them to reach the next pair.
        const char* text = va_arg(pairs, const char*);
        if (text != nullptr)
            KKSetString(array->GetItem(i), text);
        else
            array->GetItem(i)->val = number;
    }
    va_end(pairs);
}

void Array_Append(RefDynamicArrayOfRValue* array, const RValue* value)
{
    RValue* item = array->ItemForWrite(array->GetLength());
    if (item == nullptr)
        return;
    item->v64 = 0;
    item->flags = 0;
    item->kind = KIND_UNDEFINED;
    // The array is the container that the copy's write barrier sees.
    PushContextStack(array);
    RValue_Copy(item, value);
    PopContextStack(1);
}

void RValue_AppendElement(RValue* arrayValue, const RValue* value)
{
    if (arrayValue == nullptr || value == nullptr || RValue_Kind(*arrayValue) != KIND_ARRAY ||
        arrayValue->pArray == nullptr)
        return;
    Array_Append(arrayValue->pArray, value);
}
