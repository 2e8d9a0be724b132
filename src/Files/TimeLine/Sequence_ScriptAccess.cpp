/*
 * Converts between script values and the data of the sequence classes on behalf of their property
 * accessors. An accessor first takes a ScriptIndex from its argument list, then refuses an index,
 * checks its range or handles the property as a whole. Reads end in a number, a reference or a
 * newly built array placed in the result. Assignments are checked element by element before a
 * store is asked to change, and a failed check raises an error and goes no further.
 */
#include "Files/TimeLine/Sequence_ScriptAccess.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/GC_Context.h"
#include "Files/TimeLine/Sequence_Keyframe.h"
#include "Platform/MemoryManager.h"

#include <vector>

namespace {
ScriptIndex IndexOf(const RValue* index)
{
    // The 64-bit payload is read without a look at the value's kind, so an index has to arrive as
    // an integer. The marker ARRAY_INDEX_NO_INDEX counts as no index, just as a null argument
    // does.
    if (index == nullptr || index->v64 == int64_t(ARRAY_INDEX_NO_INDEX))
        return {};
    return {true, index->v64};
}

// A reference value to the object, without a reference taken yet.
RValue ObjectValue(KKObjectBase* object)
{
    RValue value{};
    value.pObj = object;
    value.kind = KIND_OBJECT;
    return value;
}
} // namespace

ScriptIndex ScriptAccess_GetterIndex(int32_t argc, RValue** args)
{
    return argc >= 1 && args != nullptr ? IndexOf(args[0]) : ScriptIndex{};
}

// A setter's count is 1 but its list always holds the index after the value.
ScriptIndex ScriptAccess_SetterIndex(int32_t argc, RValue** args)
{
    return argc >= 1 && args != nullptr ? IndexOf(args[1]) : ScriptIndex{};
}

const RValue* ScriptAccess_SetterValue(int32_t argc, RValue** args)
{
    return argc >= 1 && args != nullptr ? args[0] : nullptr;
}

bool ScriptAccess_Unindexed(const ScriptIndex& index)
{
    if (!index.given)
        return true;
    KKError("trying to index a property which is not an array");
    return false;
}

bool ScriptAccess_InRange(const ScriptIndex& index, int32_t count)
{
    // The comparison is made in 64 bits, before the value is narrowed for the message, so an index
    // of 4294967296 is refused and not wrapped to 0.
    if (index.value >= 0 && index.value < count)
        return true;
    KKError("trying to access index %d from an array with %d elements", static_cast<int32_t>(index.value), count);
    return false;
}

void ScriptAccess_SetReal(RValue* result, double value)
{
    RValue_SetNumber(result, value);
}

void ScriptAccess_SetInt32(RValue* result, int32_t value)
{
    // The result is set to undefined before its fields are written directly, so that the helper
    // deals with its former content and it is not simply overwritten.
    RValue_SetUndefined(result);
    result->v32 = value;
    result->kind = KIND_INT32;
}

namespace {
// A new array value of count items, each filled by fill(item, i).
template <typename Fill> void SetArray(RValue* result, int32_t count, Fill fill)
{
    RefDynamicArrayOfRValue* array = CreateArray();
    // Asking for the last item first brings the array to its length in one step: for a count of 3
    // item 2 is requested, and the loop then fills items 0 to 2. A count of 0 requests nothing.
    if (count > 0)
        array->ItemForWrite(count - 1);
    for (int32_t i = 0; i < array->GetLength(); ++i)
        fill(array->GetItem(i), i);
    // The result keeps its former content until every item has been filled.
    RValue_SetUndefined(result);
    result->pArray = array;
    result->kind = KIND_ARRAY;
}
} // namespace

void ScriptAccess_SetRealArray(RValue* result, const double* values, int32_t count)
{
    SetArray(result, count, [values](RValue* item, int32_t i) { RValue_SetNumber(item, values[i]); });
}

void ScriptAccess_SetTextArray(RValue* result, const char* const* texts, int32_t count)
{
    SetArray(result, count,
             [texts](RValue* item, int32_t i) { KKSetString(item, texts[i] != nullptr ? texts[i] : ""); });
}

void ScriptAccess_SetObject(RValue* result, KKObjectBase* object)
{
    if (object == nullptr) {
        RValue_SetNumber(result, -1.0);
        return;
    }
    // The local value only carries the pointer; RValue_Copy makes the result's own reference from
    // it.
    const RValue value = ObjectValue(object);
    RValue_Copy(result, &value);
}

void ScriptAccess_SetObjectArray(RValue* result, KKObjectBase* const* objects, int32_t count)
{
    RefDynamicArrayOfRValue* array = CreateArray();
    if (count > 0)
        array->ItemForWrite(count - 1);
    // The array is the container that each element's write barrier sees.
    PushContextStack(array);
    for (int32_t i = 0; i < array->GetLength(); ++i) {
        const RValue value = ObjectValue(objects[i]);
        RValue_Copy(array->GetItem(i), &value);
    }
    // Balances the single push above. A return added between the two would leave the array on the
    // context stack.
    PopContextStack(1);
    RValue_SetUndefined(result);
    result->pArray = array;
    result->kind = KIND_ARRAY;
}

RefDynamicArrayOfRValue* ScriptAccess_AssignedArray(const RValue* value)
{
    if (value == nullptr || RValue_Kind(*value) != KIND_ARRAY)
        return nullptr;
    // The pointer is borrowed: no reference is taken here, so it is good only while the value
    // still holds the array.
    return value->pArray;
}

KKObjectBase* ScriptAccess_ObjectOfKind(RefDynamicArrayOfRValue* array, int32_t at, int32_t kind)
{
    // The item is dereferenced at once, so the caller must have made sure that the array has
    // storage and that the position is below its length.
    const RValue* item = array->GetItem(at);
    if (RValue_Kind(*item) != KIND_OBJECT || item->pObj == nullptr)
        return nullptr;
    KKObjectBase* object = item->pObj;
    // Callers cast the returned object to a concrete class on the strength of this kind test
    // alone.
    if (object->m_objectKind != kind || (object->m_flags & OBJECT_FLAG_LIVE) == 0)
        return nullptr;
    return object;
}

void ScriptAccess_SetObjects(RValue* result, KKObjectBase* const* objects, int32_t count, const ScriptIndex& index)
{
    if (!index.given)
        ScriptAccess_SetObjectArray(result, objects, count);
    else if (ScriptAccess_InRange(index, count))
        ScriptAccess_SetObject(result, objects[index.value]);
}

void ScriptAccess_SetEntries(RValue* result, KKObjectBase* const* objects, int32_t count, const ScriptIndex& index)
{
    if (!index.given) {
        ScriptAccess_SetObjectArray(result, objects, count);
        return;
    }
    if (index.value < 0 || index.value >= count) {
        KKError("Trying to access entry %d in an array with %d elements", static_cast<int32_t>(index.value), count);
        return;
    }
    ScriptAccess_SetObject(result, objects[index.value]);
}

void ScriptAccess_GetKeyframes(IKeyframeStore* store, RValue* result, const ScriptIndex& index)
{
    if (store == nullptr) {
        ScriptAccess_SetReal(result, -1.0);
        return;
    }
    // The whole list is gathered even when one element is wanted, so a script that reads n
    // keyframes by index walks the store n times. The count must not be negative, because the cast
    // would turn it into a huge size.
    std::vector<KKObjectBase*> keyframes(static_cast<size_t>(store->GetKeyframeCount()));
    for (size_t i = 0; i < keyframes.size(); ++i)
        keyframes[i] = store->KeyframeAt(static_cast<int32_t>(i));
    ScriptAccess_SetObjects(result, keyframes.data(), static_cast<int32_t>(keyframes.size()), index);
}

// Every keyframe must carry the store's kind of payload: the evaluation reads them as such.
void ScriptAccess_SetKeyframes(IKeyframeStore* store, const RValue& value, const ScriptIndex& index,
                               const char* missing)
{
    if (index.given) {
        KKError("Can't currently set an individual element of the keyframes property");
        return;
    }
    // A value that is not an array is ignored without an error, even for a null store, because
    // this test comes before the one on the store.
    RefDynamicArrayOfRValue* array = ScriptAccess_AssignedArray(&value);
    if (array == nullptr)
        return;
    if (store == nullptr) {
        KKErrorText(missing);
        return;
    }
    const int32_t count = array->GetLength();
    // An array that reports items but has no storage is dropped silently here, whereas
    // ScriptAccess_WholeArray raises an error for it.
    if (count >= 1 && array->m_pItems == nullptr)
        return;
    // The keyframes are collected in a separate list first. If the third of five is refused, the
    // function returns before ReplaceKeyframes and the store is not given a partial list.
    std::vector<CKeyframeBase*> taken(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        auto* keyframe =
            static_cast<CKeyframeBase*>(ScriptAccess_ObjectOfKind(array, i, OBJECT_KIND_SEQUENCE_KEYFRAME));
        if (keyframe == nullptr || !store->TakesKeyframe(keyframe)) {
            KKError("Invalid value found in keyframe array passed to keyframes property");
            return;
        }
        taken[size_t(i)] = keyframe;
    }
    // A refusal by the store itself is reported with the same text as a null store.
    if (!store->ReplaceKeyframes(taken.data(), count))
        KKErrorText(missing);
}

RefDynamicArrayOfRValue* ScriptAccess_WholeArray(const RValue& value, const ScriptIndex& index, const char* property)
{
    if (index.given) {
        KKError("Can't currently set an individual element of the %s property", property);
        return nullptr;
    }
    RefDynamicArrayOfRValue* array = ScriptAccess_AssignedArray(&value);
    // An empty array passes even without storage, so callers must be ready for a length of 0. A
    // value that is not an array gives null without an error.
    if (array != nullptr && array->GetLength() >= 1 && array->m_pItems == nullptr) {
        KKError("Invalid array passed to %s property", property);
        return nullptr;
    }
    return array;
}

char* ScriptAccess_TextCopy(const RValue& value)
{
    const char* text = KKGetString(&value, 0);
    return KKStrDup(text != nullptr ? text : "");
}
