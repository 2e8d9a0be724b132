// Array rows: creating, measuring and the element and 2D accessors.
#include "Files/Function/Function_Math_Array.h"
#include "Files/Function/Function_Math_ArrayAccess.h"

#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"

// Turns a reference made by F_ArrayGet back into the item it points at; other values come back
// unchanged. For a[1][2] = 5, array_get(a, 1, true) returns a pointer to item 1, and array_set on
// that pointer with index 2 lands here, gets item 1, and writes into the array it holds.
RValue* ArrayFollowReference(RValue* value)
{
    if (RValue_Kind(*value) != KIND_PTR)
        return value;
    // One array is remembered at a time, so a reference should be used before one into another
    // array is taken.
    RefDynamicArrayOfRValue* written = g_pWrittenArray;
    auto* target = static_cast<RValue*>(value->ptr);
    // The pointer is followed only when it lies inside the current items of the remembered array;
    // the end is exclusive. Any other pointer is never dereferenced here.
    if (written != nullptr && target >= written->m_pItems && target < written->m_pItems + written->m_length)
        return target;
    return value;
}

// Returns the array held by an item, creating one when the item holds something else. An item
// holding 5 loses that value and becomes a new array, while an existing array is returned
// untouched.
RefDynamicArrayOfRValue* ArrayMakeItemArray(RefDynamicArrayOfRValue* outer, RValue* item)
{
    if (RValue_Kind(*item) == KIND_ARRAY && item->pArray != nullptr)
        return item->pArray;
    // The old value is dropped while the kind still describes it; overwriting pArray first would
    // leave the kind and the contents out of step.
    RValue_SetUndefined(item);
    RefDynamicArrayOfRValue* inner = CreateArray();
    // The nested array inherits the owner of the outer one, not g_CurrentArrayOwner.
    inner->m_owner = outer->m_owner;
    item->pArray = inner;
    item->kind = KIND_ARRAY;
    // Tells the collector about the new link from outer to inner, which was stored directly and
    // not through a setter.
    GCWriteBarrier(outer, inner);
    return inner;
}

namespace {
RValue Undefined()
{
    return RValue{{0}, 0, KIND_UNDEFINED};
}

// Stores a copy of the value at the index, growing the array; the index is 0 or more.
void StoreItem(RefDynamicArrayOfRValue* array, int32_t index, RValue* value, CInstance* self)
{
    ArrayOwnerScope owner(array);
    // The array stays on the context stack during the write; the push and the pop must stay
    // balanced.
    PushContextStack(array);
    // Array_SetValue receives the address of the local parameter, so callers keep the pointer they
    // passed in whatever happens to this one.
    Array_SetValue(&array, value, ArrayCaller(self), index);
    PopContextStack(1);
}

// A copy of item index (read through a native property's getter).
void ReadItem(RValue* result, RefDynamicArrayOfRValue* array, int32_t index, CInstance* self)
{
    // There is no range check here: each caller compares the index with GetLength first.
    RValue_ReadProperty(result, array->GetItem(index), ArrayCaller(self), index);
}

// The shared body of array_set and array_set_pre: the array to write, or null after the error.
RefDynamicArrayOfRValue* SetTarget(const char* name, int32_t argc, RValue* args, int32_t* index)
{
    if (argc < 1) {
        KKError("%s :: argument 0 is not an array", name);
        return nullptr;
    }
    RValue* target = ArrayFollowReference(&args[0]);
    RefDynamicArrayOfRValue* array = ArrayOfKindWord(target);
    // Exactly 3 arguments are required, which is what lets the callers read args[2] without a
    // check of their own.
    if (argc != 3 || array == nullptr) {
        // Picks the message: an array with 2 arguments gets the count error, while a number with 2
        // arguments is told that argument 0 is not an array. An array reached through a reference
        // counts as an array here.
        const bool countMessage = args[0].kind == KIND_ARRAY || (target != &args[0] && target->kind == KIND_ARRAY);
        if (countMessage)
            KKError("%s :: takes 3 arguments", name);
        else
            KKError("%s :: argument 0 is not an array", name);
        return nullptr;
    }
    *index = KKGetInt32(args, 1);
    // Only negative indices are refused; one past the end is allowed because StoreItem grows the
    // array.
    if (*index < 0) {
        KKError("%s :: variable Index [%d] out of range [%d]", name, *index, array->GetLength());
        return nullptr;
    }
    return array;
}

// The 2D writers: the inner array (element i made an array, the outer array grown) or null after
// the error. "post" reads the previous value into result before the write.
RefDynamicArrayOfRValue* Set2DTarget(const char* lower, const char* upper, RValue* target, int32_t argc, RValue* args,
                                     int32_t* j)
{
    // The kind is tested before the count, so a call without arguments, for which the callers pass
    // an undefined value, reports a missing array and never touches args.
    RefDynamicArrayOfRValue* outer = ArrayOfKindWord(target);
    if (outer == nullptr) {
        KKError("%s :: argument 0 is not an array", lower);
        return nullptr;
    }
    if (argc != 4) {
        KKError("%s :: takes 4 arguments", lower);
        return nullptr;
    }
    const int32_t i = KKGetInt32(args, 1);
    *j = KKGetInt32(args, 2);
    if (i < 0 || *j < 0) {
        // The message shows i when i is negative and otherwise j.
        KKError("%s :: variable Index [%d] out of range [%d]", lower, i < 0 ? i : *j, outer->GetLength());
        return nullptr;
    }
    RValue* item = nullptr;
    {
        // The owner scope covers only the step that may grow the outer array, and ends before the
        // inner array is made.
        ArrayOwnerScope owner(outer);
        item = outer->ItemForWrite(i);
    }
    if (item == nullptr) {
        KKError("%s :: first referenced entry is not an array", upper);
        return nullptr;
    }
    return ArrayMakeItemArray(outer, item);
}
} // namespace

void F_ArrayCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // A call without arguments counts as size 0 and still answers an array.
    const int32_t size = argc > 0 ? KKGetInt32(args, 0) : 0;
    RefDynamicArrayOfRValue* array = CreateArray();
    array->m_owner = g_CurrentArrayOwner;
    // The result is filled in before the array grows, so the early returns below still answer a
    // valid array.
    result->pArray = array;
    result->flags = 0;
    result->kind = KIND_ARRAY;
    // Asking for the last item grows the array in one step: size 3 asks for item 2, which makes
    // room for items 0 to 2.
    if (size <= 0 || array->ItemForWrite(size - 1) == nullptr)
        return;
    if (argc < 2)
        return;
    // Both early returns come before this push, so it is always matched by the pop below.
    PushContextStack(array);
    for (int32_t i = size - 1; i >= 0; --i)
        RValue_Copy(array->GetItem(i), &args[1]);
    PopContextStack(1);
}

void F_ArrayLength(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1)
        return;
    // When the argument is not an array the result is not written, unlike the 2D measures below,
    // which answer 0.
    if (RefDynamicArrayOfRValue* array = ArrayOfKindWord(&args[0]))
        RValue_SetNumber(result, array->GetLength());
}

void F_ArrayHeight2D(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RefDynamicArrayOfRValue* array = argc == 1 ? ArrayOfKindWord(&args[0]) : nullptr;
    RValue_SetNumber(result, array != nullptr ? array->GetLength() : 0);
}

void F_ArrayLength2D(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Zero is written first, so every early return answers 0. For [[1, 2, 3], 5], index 0 gives 3
    // and index 1 gives 0, because that item is not an array.
    RValue_SetNumber(result, 0);
    RefDynamicArrayOfRValue* array = argc >= 2 ? ArrayOfKindWord(&args[0]) : nullptr;
    if (array == nullptr)
        return;
    const int32_t index = KKGetInt32(args, 1);
    if (index < 0 || index >= array->GetLength())
        return;
    if (RefDynamicArrayOfRValue* inner = ArrayOfKind(array->GetItem(index)))
        RValue_SetNumber(result, inner->GetLength());
}

void F_ArrayGet(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 2) {
        KKError("array_get :: takes 2 arguments");
        return;
    }
    RValue* target = ArrayFollowReference(&args[0]);
    if (target->kind != KIND_ARRAY) {
        KKError("array_get :: argument 0 is not an array %d(%08x)", static_cast<int>(target->kind), target->kind);
        return;
    }
    RefDynamicArrayOfRValue* array = target->pArray;
    if (array == nullptr) {
        KKError("array_get :: takes 2 arguments");
        return;
    }
    const int32_t index = KKGetInt32(args, 1);
    if (index < 0 || index >= array->GetLength()) {
        KKError("array_get :: Index [%d] out of range [%d]", index, array->GetLength());
        return;
    }
    // With a true third argument the item is made an array if needed and a pointer to it is
    // returned. The index was checked above, so this form does not grow the outer array.
    if (argc >= 3 && KKGetBool(args, 2)) {
        RValue* item = array->GetItem(index);
        ArrayMakeItemArray(array, item);
        result->ptr = item;
        result->flags = 0;
        result->kind = KIND_PTR;
        // Without this record ArrayFollowReference would not accept the pointer just returned.
        g_pWrittenArray = array;
        return;
    }
    ReadItem(result, array, index, self);
}

void F_ArraySet(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    int32_t index = 0;
    if (RefDynamicArrayOfRValue* array = SetTarget("array_set", argc, args, &index))
        StoreItem(array, index, &args[2], self);
}

void F_ArraySetPre(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    int32_t index = 0;
    RefDynamicArrayOfRValue* array = SetTarget("array_set_pre", argc, args, &index);
    if (array == nullptr)
        return;
    // The write comes before the read, so the result is the item as it now stands.
    StoreItem(array, index, &args[2], self);
    if (index < array->GetLength())
        ReadItem(result, array, index, self);
}

void F_ArraySetPost(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 3)
        return;
    RefDynamicArrayOfRValue* array = ArrayOfKindWord(ArrayFollowReference(&args[0]));
    const int32_t index = KKGetInt32(args, 1);
    // The previous value has to exist, so this form refuses an index past the end, where array_set
    // would grow the array.
    if (array == nullptr || index < 0 || index >= array->GetLength()) {
        KKError("array_set_post :: variable Index [%d] out of range [%d]", index,
                array != nullptr ? array->GetLength() : 0);
        return;
    }
    // Reading first keeps the old value: with [7], index 0 and value 9, the result is 7 and the
    // array becomes [9].
    ReadItem(result, array, index, self);
    StoreItem(array, index, &args[2], self);
}

void F_ArrayGet2D(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    RefDynamicArrayOfRValue* outer = argc >= 1 ? ArrayOfKindWord(ArrayFollowReference(&args[0])) : nullptr;
    if (outer == nullptr) {
        KKError("array_get_2D :: argument 0 is not an array");
        return;
    }
    if (argc != 3) {
        KKError("array_get_2D :: takes 3 arguments");
        return;
    }
    const int32_t i = KKGetInt32(args, 1);
    const int32_t j = KKGetInt32(args, 2);
    if (i < 0 || i >= outer->GetLength()) {
        KKError("array_get_2d :: variable Index [%d] out of range [%d]", i, outer->GetLength());
        return;
    }
    RefDynamicArrayOfRValue* inner = ArrayOfKind(outer->GetItem(i));
    if (inner == nullptr) {
        KKError("array_get_2D :: first referenced entry is not an array");
        return;
    }
    // Rows may differ in length, so j is checked against its own row. In [[1, 2], [3]], i = 1 and
    // j = 1 is an error although row 0 has an item 1.
    if (j < 0 || j >= inner->GetLength()) {
        KKError("array_get_2d :: variable Index [%d] out of range [%d]", j, inner->GetLength());
        return;
    }
    ReadItem(result, inner, j, self);
}

void F_ArraySet2D(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    int32_t j = 0;
    RValue* target = argc > 0 ? ArrayFollowReference(&args[0]) : nullptr;
    // Stands in for the array when there are no arguments, so Set2DTarget can report the error
    // without a null pointer.
    RValue none = Undefined();
    if (RefDynamicArrayOfRValue* inner =
            Set2DTarget("array_set_2d", "array_set_2D", target != nullptr ? target : &none, argc, args, &j))
        StoreItem(inner, j, &args[3], self);
}

void F_ArraySet2DPre(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    int32_t j = 0;
    RValue* target = argc > 0 ? ArrayFollowReference(&args[0]) : nullptr;
    RValue none = Undefined();
    RefDynamicArrayOfRValue* inner =
        Set2DTarget("array_set_2d_pre", "array_set_2D_pre", target != nullptr ? target : &none, argc, args, &j);
    if (inner == nullptr)
        return;
    StoreItem(inner, j, &args[3], self);
    if (j < inner->GetLength())
        ReadItem(result, inner, j, self);
}

void F_ArraySet2DPost(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    int32_t j = 0;
    RValue none = Undefined();
    // The reference form is not followed here.
    RefDynamicArrayOfRValue* inner =
        Set2DTarget("array_set_2d_post", "array_set_2D_post", argc > 0 ? &args[0] : &none, argc, args, &j);
    if (inner == nullptr)
        return;
    // A j past the end of the row leaves the result unwritten and raises no error; the store below
    // then grows the row.
    if (j < inner->GetLength())
        ReadItem(result, inner, j, self);
    StoreItem(inner, j, &args[3], self);
}

void F_ArraySetOwner(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Sets the owner for arrays created later and changes no existing array. Without an argument
    // the previous owner stays in force.
    if (argc >= 1)
        g_CurrentArrayOwner = KKGetInt64(args, 0);
}
