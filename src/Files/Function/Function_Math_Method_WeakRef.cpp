// Weak references: values that name an object without keeping it alive.
#include "Files/Function/Function_Math_Method.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_WeakRef.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"

namespace {
const CWeakRef* AsWeakRef(const RValue& value)
{
    // The object's own kind is checked before the cast, and null stands for every other value,
    // including an object value whose pointer is null.
    if (RValue_Kind(value) != KIND_OBJECT || value.pObj == nullptr || value.pObj->m_objectKind != OBJECT_KIND_WEAKREF)
        return nullptr;
    return static_cast<const CWeakRef*>(value.pObj);
}

void SetBool(RValue* result, bool value)
{
    RValue_SetUndefined(result);
    result->val = value ? 1.0 : 0.0;
    result->kind = KIND_BOOL;
}
} // namespace

void F_WeakRefCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc != 1) {
        KKError("incorrect number of arguments to weak_ref_create");
        return;
    }
    if (RValue_Kind(args[0]) != KIND_OBJECT || args[0].pObj == nullptr) {
        KKError("invalid argument passed to weak_ref_create");
        return;
    }
    KKObjectBase* target = args[0].pObj;
    auto* weakRef = new CWeakRef();
    // The link is made in both directions: the reference holds its target, and the target is told
    // of the reference. The alive rows read a null GetTarget as a dead target.
    weakRef->SetTarget(target);
    target->AddWeakRef(weakRef);
    RValue_SetUndefined(result);
    result->pObj = weakRef;
    result->kind = KIND_OBJECT;
    GCWriteBarrier(GetContextStackTop(), weakRef);
}

void F_WeakRefAlive(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc != 1) {
        KKError("incorrect number of arguments to weak_ref_alive");
        return;
    }
    // A value that is not a weak reference raises no error and leaves the result as it came, which
    // is distinct from the false given for a dead target.
    if (const CWeakRef* weakRef = AsWeakRef(args[0]))
        SetBool(result, weakRef->GetTarget() != nullptr);
}

void F_WeakRefAnyAlive(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1 || argc > 3) {
        KKError("incorrect number of arguments to weak_ref_any_alive");
        return;
    }
    if (RValue_Kind(args[0]) != KIND_ARRAY) {
        KKError("first argument to weak_ref_any_alive is not an array");
        return;
    }
    RefDynamicArrayOfRValue* array = args[0].pArray;
    if (array == nullptr || array->m_pItems == nullptr) {
        KKError("array passed to weak_ref_any_alive is invalid");
        return;
    }
    const int64_t arrayLength = array->GetLength();
    int64_t index = argc > 1 ? KKGetInt32(args, 1) : 0;
    int64_t length = argc > 2 ? KKGetInt32(args, 2) : arrayLength;
    if (index < 0) {
        // A negative start uses up part of the length: index -1 with length 3 becomes items 0 and
        // 1.
        length += index;
        index = 0;
    }
    // The range is cut at the end of the array: index 3 and length 4 in an array of 5 give 2
    // items. A range that is empty after this leaves the result unwritten.
    const int64_t count = index + length < arrayLength ? length : arrayLength - index;
    if (index >= arrayLength || count < 1)
        return;
    // Undefined as soon as one element is not a weak reference; else whether any target lives.
    bool anyAlive = false;
    for (int64_t i = index; i < index + count; ++i) {
        const CWeakRef* weakRef = AsWeakRef(*array->GetItem(static_cast<int32_t>(i)));
        if (weakRef == nullptr)
            return;
        // The loop goes on after a live target is found, because a later element that is not a
        // weak reference must still leave the result unwritten.
        anyAlive = anyAlive || weakRef->GetTarget() != nullptr;
    }
    SetBool(result, anyAlive);
}
