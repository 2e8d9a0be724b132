#include "Files/TimeLine/Sequence_ScriptAccess.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/GC_Context.h"

namespace {
ScriptIndex IndexOf(const RValue* index)
{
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
    if (index.value >= 0 && index.value < count)
        return true;
    KKError("trying to access index %d from an array with %d elements", static_cast<int32_t>(index.value), count);
    return false;
}

void ScriptAccess_SetReal(RValue* result, double value)
{
    RValue_SetNumber(result, value);
}

void ScriptAccess_SetObject(RValue* result, KKObjectBase* object)
{
    if (object == nullptr) {
        RValue_SetNumber(result, -1.0);
        return;
    }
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
    PopContextStack(1);
    RValue_SetUndefined(result);
    result->pArray = array;
    result->kind = KIND_ARRAY;
}

RefDynamicArrayOfRValue* ScriptAccess_AssignedArray(const RValue* value)
{
    if (value == nullptr || RValue_Kind(*value) != KIND_ARRAY)
        return nullptr;
    return value->pArray;
}

KKObjectBase* ScriptAccess_ObjectOfKind(RefDynamicArrayOfRValue* array, int32_t at, int32_t kind)
{
    const RValue* item = array->GetItem(at);
    if (RValue_Kind(*item) != KIND_OBJECT || item->pObj == nullptr)
        return nullptr;
    KKObjectBase* object = item->pObj;
    if (object->m_objectKind != kind || (object->m_flags & OBJECT_FLAG_LIVE) == 0)
        return nullptr;
    return object;
}
