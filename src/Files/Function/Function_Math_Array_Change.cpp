// Array rows that change an array's length or copy between arrays.
#include "Files/Function/Function_Math_Array.h"
#include "Files/Function/Function_Math_ArrayAccess.h"

#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/GC_Context.h"

#include <algorithm>
#include <cstring>

namespace {
bool IsImmutable(const RefDynamicArrayOfRValue* array)
{
    return (array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) != 0;
}

// The array of argument 0 by kind, or null after "<name> :: argument 0 is not an array".
RefDynamicArrayOfRValue* ArrayArgument(const char* name, int32_t argc, RValue* args)
{
    // With no arguments args[0] is not read, and the null that results takes the same error path
    // as a value of another kind, so callers only have to return on null.
    RefDynamicArrayOfRValue* array = argc >= 1 ? ArrayOfKind(&args[0]) : nullptr;
    if (array == nullptr)
        KKError("%s :: argument 0 is not an array", name);
    return array;
}

// Releases items [from, to) and moves the later items down over them.
void RemoveItems(RefDynamicArrayOfRValue* array, int32_t from, int32_t to)
{
    // With length 5, from 1 and to 3, items 1 and 2 are released, tail is 2, items 3 and 4 slide
    // down to 1 and 2, and the length becomes 3. The release has to come first, because the move
    // overwrites those slots without releasing anything.
    for (int32_t i = from; i < to; ++i)
        RValue_SetUndefined(array->GetItem(i));
    const int32_t tail = array->m_length - to;
    std::memmove(array->m_pItems + from, array->m_pItems + to, size_t(tail) * sizeof(RValue));
    array->m_length -= to - from;
}
} // namespace

void F_ArrayResize(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RefDynamicArrayOfRValue* array = ArrayArgument("array_resize", argc, args);
    if (array == nullptr)
        return;
    if (IsImmutable(array)) {
        KKError("Unable to resize an immutable array");
        return;
    }
    // A missing size counts as 0 and so empties the array.
    const int32_t size = argc >= 2 ? KKGetInt32(args, 1) : 0;
    if (size < 0) {
        KKError("array_resize :: size cannot be negative");
        return;
    }
    // Shrinking cuts off the tail, so RemoveItems has no later items to move; growing only asks
    // for the last wanted item, and an equal size changes nothing.
    if (size < array->GetLength())
        RemoveItems(array, size, array->GetLength());
    else if (size > array->GetLength())
        array->ItemForWrite(size - 1);
}

void F_ArrayPush(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RefDynamicArrayOfRValue* array = ArrayArgument("array_push", argc, args);
    if (array == nullptr || argc < 2)
        return;
    const int32_t start = array->GetLength();
    // Argument 0 is the array, so argc - 1 values are appended: length 3 and two values (argc 3)
    // give last = 4, filling items 3 and 4. The 64-bit sum lets the range test below see an
    // overflow.
    const int64_t last = int64_t(start) + argc - 2;
    // Written from the last value down, so that the storage grows once.
    if (last > INT32_MAX || array->ItemForWrite(static_cast<int32_t>(last)) == nullptr)
        return;
    PushContextStack(array);
    for (int32_t k = argc - 1; k >= 1; --k)
        RValue_Copy(array->GetItem(start + k - 1), &args[k]);
    PopContextStack(1);
}

void F_ArrayPop(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RefDynamicArrayOfRValue* array = ArrayArgument("array_pop", argc, args);
    // An empty array is no error; the result is left as it came.
    if (array == nullptr || array->GetLength() == 0)
        return;
    if (IsImmutable(array)) {
        KKError("Unable to resize an immutable array");
        return;
    }
    // The item's reference moves to the result.
    RValue* last = array->GetItem(array->GetLength() - 1);
    *result = *last;
    *last = RValue{{0}, 0, KIND_UNDEFINED};
    // The slot was blanked first, so the result is the reference's one holder. RemoveItems is not
    // used here because it releases what it removes.
    array->m_length -= 1;
}

void F_ArrayInsert(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The index is read and checked before the array, so a negative index is reported first even
    // when argument 0 is not an array.
    const int32_t index = argc >= 2 ? KKGetInt32(args, 1) : 0;
    if (index < 0) {
        KKError("array_insert :: base index cannot be negative");
        return;
    }
    RefDynamicArrayOfRValue* array = ArrayArgument("array_insert", argc, args);
    if (array == nullptr)
        return;
    if (IsImmutable(array)) {
        KKError("Unable to resize an immutable array");
        return;
    }
    const int32_t count = argc - 2;
    if (count <= 0)
        return;
    const int32_t oldLength = array->GetLength();
    // An index past the end extends the array from that index: length 2, index 5 and two values
    // give 7, with the values in items 5 and 6. With length 4 and index 1 the result is 6, and
    // items 1 to 3 move to 3 to 5.
    const int64_t newLength = int64_t(std::max(oldLength, index)) + count;
    if (newLength > INT32_MAX || array->ItemForWrite(static_cast<int32_t>(newLength - 1)) == nullptr)
        return;
    if (index < oldLength) {
        // The items from the index move up; their references move with them.
        std::memmove(array->m_pItems + index + count, array->m_pItems + index,
                     size_t(oldLength - index) * sizeof(RValue));
        // These slots still hold the bits of items that moved up, so they are overwritten without
        // a release; releasing them would drop references the moved items now own.
        std::fill(array->m_pItems + index, array->m_pItems + index + count, RValue{});
    }
    ArrayOwnerScope owner(array);
    PushContextStack(array);
    for (int32_t k = count; k >= 1; --k)
        RValue_Copy(array->GetItem(index + k - 1), &args[k + 1]);
    PopContextStack(1);
}

void F_ArrayDelete(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t index = argc >= 2 ? KKGetInt32(args, 1) : 0;
    const int32_t count = argc >= 3 ? KKGetInt32(args, 2) : 0;
    if (index < 0) {
        KKError("array_delete :: base index cannot be negative");
        return;
    }
    if (count < 0) {
        KKError("array_delete :: count delete cannot be negative");
        return;
    }
    RefDynamicArrayOfRValue* array = ArrayArgument("array_delete", argc, args);
    if (array == nullptr)
        return;
    if (IsImmutable(array)) {
        KKError("Unable to resize an immutable array");
        return;
    }
    const int32_t length = array->GetLength();
    if (index > length) {
        KKError("array_delete :: index is not within the array bounds");
        return;
    }
    // The count is cut to what is left: length 5, index 3 and count 10 remove items 3 and 4. An
    // index equal to the length passes the test above and removes nothing.
    RemoveItems(array, index, index + std::min(count, length - index));
}

// The source range is read whole before anything is written, so a copy within one array behaves
// as a block move in either direction.
void F_ArrayCopy(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    RefDynamicArrayOfRValue* dest = ArrayArgument("array_copy", argc, args);
    if (dest == nullptr)
        return;
    if (argc != 5) {
        KKError("array_copy :: takes 5 arguments");
        return;
    }
    RefDynamicArrayOfRValue* source = ArrayOfKind(&args[2]);
    if (source == nullptr) {
        KKError("array_copy :: argument 2 is not an array");
        return;
    }
    // Held in 64 bits so that negating an index or adding an offset below cannot overflow.
    const int64_t destIndex = KKGetInt32(args, 1);
    const int64_t sourceIndex = KKGetInt32(args, 3);
    const int64_t length = KKGetInt32(args, 4);
    // Offsets k whose source item exists and whose destination index is 0 or more.
    const int64_t first = std::max<int64_t>({0, -sourceIndex, -destIndex});
    // With destIndex -2, sourceIndex 1, length 5 and a source of 4 items, first is 2 and end is 3,
    // so only source item 3 is copied, to item 0. The last bound keeps destIndex + k within
    // int32_t.
    const int64_t end =
        std::min<int64_t>({length, int64_t(source->GetLength()) - sourceIndex, int64_t(INT32_MAX) - destIndex + 1});
    if (first >= end)
        return;
    ArrayHeldValues copies(size_t(end - first));
    for (int64_t k = first; k < end; ++k)
        RValue_Copy(&copies[size_t(k - first)], source->GetItem(static_cast<int32_t>(sourceIndex + k)));
    ArrayOwnerScope owner(dest);
    PushContextStack(dest);
    for (int64_t k = end - 1; k >= first; --k)
        Array_SetValue(&dest, &copies[size_t(k - first)], ArrayCaller(self), static_cast<int32_t>(destIndex + k));
    PopContextStack(1);
}
