#include "Files/Code/Code_Access.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Platform/MemoryManager.h"

#include <cstddef>
#include <cstdint>

VariableIndexRecord g_VariableIndexError = {};
KKObjectBase* g_pCurrentVariableOwner = nullptr;
RefDynamicArrayOfRValue* g_pWrittenArray = nullptr;

namespace {
// Cells of a native "Property" object.
constexpr int32_t kPropertySelf = 0;
constexpr int32_t kPropertyGetter = 1;
constexpr int32_t kPropertySetter = 2;

// Keeps a container on the collector's context stack for one scope, also when an error unwinds.
class ContextScope {
public:
    explicit ContextScope(KKObjectBase* object) { PushContextStack(object); }
    ~ContextScope() { PopContextStack(1); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
};

class AllocationTag {
public:
    explicit AllocationTag(const char* name) { MemoryManager::PushTag(name); }
    ~AllocationTag() { MemoryManager::PopTag(); }
    AllocationTag(const AllocationTag&) = delete;
    AllocationTag& operator=(const AllocationTag&) = delete;
};

// A value copy released when the scope ends, also when an error unwinds.
struct HeldValue {
    HeldValue()
    {
        value.v64 = 0;
        value.flags = 0;
        value.kind = KIND_UNDEFINED;
    }
    ~HeldValue() { RValue_Free(&value); }
    HeldValue(const HeldValue&) = delete;
    HeldValue& operator=(const HeldValue&) = delete;

    RValue value;
};

KKObjectBase* PropertyObjectOf(const RValue* value)
{
    if (RValue_Kind(*value) != KIND_OBJECT || value->pObj == nullptr)
        return nullptr;
    return value->pObj->m_objectKind == OBJECT_KIND_PROPERTY ? value->pObj : nullptr;
}

void* PropertyPointer(KKObjectBase* property, int32_t cell)
{
    const RValue* value = property->FindSlot(cell);
    return value != nullptr && RValue_Kind(*value) == KIND_PTR ? value->ptr : nullptr;
}

// The self a getter or setter runs with: the property's own, else the one given to the access.
KKObjectBase* PropertySelf(KKObjectBase* property, KKObjectBase* self)
{
    auto* own = static_cast<KKObjectBase*>(PropertyPointer(property, kPropertySelf));
    return own != nullptr ? own : self;
}

RValue IndexValue(int32_t index)
{
    RValue value;
    value.v64 = index;
    value.flags = 0;
    value.kind = KIND_INT64;
    return value;
}

// The accessor in the property's cell and the self it runs with. Null, with the error raised, when
// the cell holds no accessor (the missing text) or there is no self to run it with.
PropertyAccessor FindAccessor(KKObjectBase* property, int32_t cell, const char* missing, KKObjectBase* self,
                              KKObjectBase** target)
{
    auto accessor = reinterpret_cast<PropertyAccessor>(PropertyPointer(property, cell));
    if (accessor == nullptr) {
        KKErrorText(missing);
        return nullptr;
    }
    *target = PropertySelf(property, self);
    if (*target == nullptr) {
        KKError("Dynamically bound property called with NULL self");
        return nullptr;
    }
    return accessor;
}

void CallGetter(KKObjectBase* property, RValue* destination, KKObjectBase* self, int32_t index)
{
    KKObjectBase* target = nullptr;
    PropertyAccessor getter = FindAccessor(property, kPropertyGetter, "Unable to get property", self, &target);
    if (getter == nullptr)
        return;
    RValue indexValue = IndexValue(index);
    RValue* args[1] = {&indexValue};
    // A getter fills its result as a built-in does: from undefined.
    RValue_SetUndefined(destination);
    getter(target, target, destination, 1, args);
    const uint32_t kind = RValue_Kind(*destination);
    if ((kind == KIND_OBJECT || kind == KIND_ARRAY) && destination->ptr != nullptr)
        GCWriteBarrier(GetContextStackTop(), static_cast<KKObjectBase*>(destination->ptr));
}

void CallSetter(KKObjectBase* property, RValue* source, KKObjectBase* self, int32_t index)
{
    KKObjectBase* target = nullptr;
    PropertyAccessor setter = FindAccessor(property, kPropertySetter, "Unable to set property", self, &target);
    if (setter == nullptr)
        return;
    RValue indexValue = IndexValue(index);
    RValue* args[2] = {source, &indexValue};
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = KIND_UNDEFINED;
    setter(target, target, &result, 1, args);
    RValue_Free(&result);
}

void SetNumberZero(RValue* value)
{
    RValue_Free(value);
    value->val = 0.0;
    value->flags = 0;
    value->kind = KIND_NUMBER;
}

KKObjectBase* OrGlobalObject(KKObjectBase* container)
{
    return container != nullptr ? container : g_pGlobalObject;
}

// Replaces the value's content by a new array (count 1, no owner) stored into `container`.
RefDynamicArrayOfRValue* MakeArrayValue(RValue* value, KKObjectBase* container)
{
    RValue_SetUndefined(value);
    RefDynamicArrayOfRValue* array = CreateArray();
    value->pArray = array;
    value->kind = KIND_ARRAY;
    GCWriteBarrier(container, array);
    return array;
}

bool IsImmutable(const RefDynamicArrayOfRValue* array)
{
    return (array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) != 0;
}

// Grows the array to index + 1 items; false when the storage cannot grow.
bool GrowFor(RefDynamicArrayOfRValue* array, int32_t index)
{
    return index < array->m_length || array->ItemForWrite(index) != nullptr;
}

// Grows the array to index + 1 items for a store of *source; a source inside the old storage
// (a[5] = a[0]) moves along with it. False, with the error recorded, when the storage cannot grow.
bool GrowForStore(RefDynamicArrayOfRValue* array, RValue** source, int32_t index)
{
    AllocationTag tag("Array Set Value");
    const auto base = reinterpret_cast<uintptr_t>(array->m_pItems);
    const auto at = reinterpret_cast<uintptr_t>(*source);
    const bool inside = base != 0 && at >= base && at - base < uint64_t(array->m_length) * sizeof(RValue);
    const size_t offset = inside ? (at - base) / sizeof(RValue) : 0;
    if (!GrowFor(array, index)) {
        VariableIndexError_Set(index, array->m_length);
        return false;
    }
    if (inside)
        *source = array->m_pItems + offset;
    return true;
}

// The item store shared by RValue_SetElement and Array_SetValue.
void StoreItem(RefDynamicArrayOfRValue* array, RValue* source, KKObjectBase* self, int32_t index)
{
    if (IsImmutable(array)) {
        KKError("Unable to write to immutable array");
        return;
    }
    if (index < 0) {
        VariableIndexError_Set(index, array->m_length);
        return;
    }
    if (index >= array->m_length && !GrowForStore(array, &source, index))
        return;
    RValue* item = &array->m_pItems[index];
    // A value without references stored over anything but an accessor is a plain copy: it
    // allocates nothing and passes no write barrier, so it needs neither the tag nor the context.
    if (!RValue_IsRefKind(source->kind) && PropertyObjectOf(item) == nullptr) {
        RValue_Copy(item, source);
        return;
    }
    AllocationTag tag("Array Set Value");
    ContextScope context(array);
    RValue_StoreValue(item, source, self, index);
}

// Step of RValue_GetElement that reads the value as a whole.
bool ReadWhole(RValue* destination, RValue* source, KKObjectBase* self, int32_t index)
{
    if (RValue_Kind(*source) == KIND_ARRAY && source->pArray != nullptr)
        source->pArray->SetOwnerIfNone();
    RValue_ReadProperty(destination, source, self, index);
    return true;
}
} // namespace

bool RValue_GetElement(RValue* destination, RValue* source, KKObjectBase* self, int32_t index, bool forWriting,
                       bool grow)
{
    if (!forWriting)
        g_pWrittenArray = nullptr;
    if (index == ARRAY_INDEX_NO_INDEX)
        return ReadWhole(destination, source, self, index);
    if (RValue_Kind(*source) != KIND_ARRAY) {
        if (!forWriting) {
            if (PropertyObjectOf(source) == nullptr)
                KKError("trying to index a variable which is not an array");
            return ReadWhole(destination, source, self, index);
        }
        MakeArrayValue(source, OrGlobalObject(g_pCurrentVariableOwner));
    }

    RefDynamicArrayOfRValue* array = source->pArray;
    if (array != nullptr)
        array->SetOwnerIfNone();
    if (array != nullptr && index >= 0) {
        if (forWriting && grow && g_ArrayCopyOnWrite && array->m_owner != g_CurrentArrayOwner) {
            // The copy is made before growing, so that the other holders keep their length.
            array = CloneArray(array, g_CurrentArrayOwner);
            source->pArray = array;
            GCWriteBarrier(OrGlobalObject(g_pCurrentVariableOwner), array);
        }
        if (forWriting && IsImmutable(array)) {
            KKError("Unable to write to immutable array");
            SetNumberZero(destination);
            return false;
        }
        if (forWriting && grow)
            GrowFor(array, index);
        if (index < array->m_length) {
            RValue* item = &array->m_pItems[index];
            if (!forWriting) {
                RValue_ReadProperty(destination, item, self, index);
                return true;
            }
            if (RValue_Kind(*item) != KIND_ARRAY)
                MakeArrayValue(item, array);
            // The caller writes through the address; the value it replaces goes first.
            if (destination != source)
                RValue_Free(destination);
            destination->ptr = item;
            destination->flags = 0;
            destination->kind = KIND_PTR;
            g_pWrittenArray = array;
            return true;
        }
    }
    VariableIndexError_Set(index, array != nullptr ? array->m_length : 0);
    SetNumberZero(destination);
    return false;
}

void RValue_SetElement(RValue* destination, RValue* source, KKObjectBase* self, int32_t index)
{
    const bool isArray = RValue_Kind(*destination) == KIND_ARRAY;
    if ((index == ARRAY_INDEX_NO_INDEX && !isArray) || PropertyObjectOf(destination) != nullptr) {
        RValue_StoreValue(destination, source, self, index);
        return;
    }
    if (index == ARRAY_INDEX_NO_INDEX) {
        if (RValue_Kind(*source) == KIND_ARRAY && source->pArray != nullptr)
            source->pArray->SetOwnerIfNone();
        if (destination != source)
            RValue_Copy(destination, source);
        return;
    }

    RefDynamicArrayOfRValue* array = nullptr;
    if (isArray && destination->pArray != nullptr) {
        array = Array_CopyOnWrite(destination);
        StoreItem(array, source, self, index);
        return;
    }
    // x[i] = x: the value is read before x becomes an array.
    HeldValue held;
    if (source == destination) {
        RValue_Copy(&held.value, source);
        source = &held.value;
    }
    array = MakeArrayValue(destination, GetContextStackTop());
    array->SetOwnerIfNone();
    StoreItem(array, source, self, index);
}

void Array_SetValue(RefDynamicArrayOfRValue** array, RValue* source, KKObjectBase* self, int32_t index)
{
    if (array == nullptr || *array == nullptr) {
        VariableIndexError_Set(index, 0);
        return;
    }
    StoreItem(*array, source, self, index);
}

void RValue_StoreValue(RValue* cell, RValue* source, KKObjectBase* self, int32_t index)
{
    if (KKObjectBase* property = PropertyObjectOf(cell)) {
        CallSetter(property, source, self, index);
        return;
    }
    if (cell != source)
        RValue_Copy(cell, source);
}

void RValue_ReadProperty(RValue* destination, RValue* source, KKObjectBase* self, int32_t index)
{
    if (KKObjectBase* property = PropertyObjectOf(source)) {
        CallGetter(property, destination, self, index);
        return;
    }
    RValue_Copy(destination, source);
}

RValue* RValue_GetArrayItemForWrite(RValue* value, int32_t index)
{
    if (RValue_Kind(*value) != KIND_ARRAY || value->pArray == nullptr) {
        RefDynamicArrayOfRValue* array = MakeArrayValue(value, OrGlobalObject(GetContextStackTop()));
        array->SetOwnerIfNone();
    }
    RefDynamicArrayOfRValue* array = Array_CopyOnWrite(value);
    return array->ItemForWrite(index);
}

RValue* RValue_GetArrayItemForRead(RValue* value, int32_t index)
{
    const uint32_t kind = RValue_Kind(*value);
    if (kind == KIND_UNSET) {
        KKError("ARRAY argument is unset");
        return nullptr;
    }
    if (kind != KIND_ARRAY || value->pArray == nullptr || index < 0 || index >= value->pArray->m_length)
        return nullptr;
    return &value->pArray->m_pItems[index];
}

void RValue_CopyCloningArrays(RValue* destination, const RValue* source)
{
    const RValue from = *source;
    destination->kind = from.kind;
    destination->flags = from.flags;
    switch (from.kind & KIND_MASK) {
    case KIND_ARRAY:
        // The source keeps its reference: the clone takes a new one rather than the source's.
        if (from.pArray != nullptr && destination != source)
            from.pArray->IncRef();
        destination->pArray = CloneArray(from.pArray, g_CurrentArrayOwner);
        break;
    case KIND_STRING:
        destination->pRefString = from.pRefString;
        if (from.pRefString != nullptr)
            from.pRefString->Inc();
        break;
    case KIND_OBJECT:
        destination->v64 = from.v64;
        // Only the value the object came with deletes it.
        destination->flags &= ~RVALUE_FLAG_OWNS_OBJECT;
        break;
    default:
        destination->v64 = from.v64;
        break;
    }
}

void VariableIndexError_Set(int32_t index, int32_t length)
{
    g_VariableIndexError.pending = 1;
    g_VariableIndexError.index = index;
    g_VariableIndexError.zero = 0;
    g_VariableIndexError.length = length;
    g_VariableIndexError.end = -1;
}

bool VariableIndexError_Raise()
{
    if (g_VariableIndexError.pending == 0)
        return false;
    g_VariableIndexError.pending = 0;
    KKError("Variable Index [%d] out of range [%d]", g_VariableIndexError.index, g_VariableIndexError.length);
    return true;
}
