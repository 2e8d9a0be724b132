// The default property hooks and the element hooks of "Array" and "Arguments" objects.
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_JSObject_Internal.h"
#include "Files/Code/Code_JS_Compare.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {
constexpr uint32_t kAttributeBits = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
constexpr uint32_t kElementFlags = RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;

int Refuse(bool throwFlag)
{
    return throwFlag ? 2 : 0;
}

RValue* OwnMapCell(KKObjectBase* object, int32_t id)
{
    if (id < 0 || object->m_pProperties == nullptr)
        return nullptr;
    auto* element = object->m_pProperties->Find(id);
    return element != nullptr ? element->value : nullptr;
}

// A copy of the value (reference taken) in the map cell of the id, with the attribute flags.
void StoreInMap(KKObjectBase* object, int32_t id, const RValue* value, uint32_t flags)
{
    PushContextStack(object);
    if (RValue* cell = object->GetOrAddSlot(id)) {
        RValue_Copy(cell, value);
        cell->flags = flags;
    }
    PopContextStack(1);
}

bool IsDigitName(const char* name)
{
    if (name == nullptr || *name == '\0')
        return false;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
    }
    return true;
}

bool HasElements(const KKObjectBase* object)
{
    const char* name = object->m_pClassName;
    return name != nullptr && (std::strcmp(name, "Array") == 0 || std::strcmp(name, "Arguments") == 0);
}

int32_t ElementCount(const KKObjectBase* elements)
{
    return elements != nullptr && elements->m_pInlineSlots != nullptr ? int32_t(elements->m_numInlineSlots) : 0;
}

// Element `index` of the object's elements when it lies below the count, else null.
RValue* ElementAt(KKObjectBase* object, const char* name)
{
    int32_t index;
    if (!JSObject_ParseIndex(name, &index))
        return nullptr;
    KKObjectBase* elements = JS_GetElements(object);
    return index < ElementCount(elements) ? &elements->m_pInlineSlots[index] : nullptr;
}
} // namespace

bool JSObject_ParseIndex(const char* name, int32_t* index)
{
    if (!IsDigitName(name))
        return false;
    int64_t value = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX)
            return false;
    }
    *index = static_cast<int32_t>(value);
    return true;
}

KKObjectBase* JSObject_AccessorFunction(KKObjectBase* accessor, int32_t slot)
{
    const RValue* cell = OwnMapCell(accessor, slot);
    if (cell == nullptr)
        return nullptr;
    const uint32_t kind = RValue_Kind(*cell);
    return kind == KIND_OBJECT || kind == KIND_ACCESSOR ? cell->pObj : nullptr;
}

KKObjectBase* JSObject_NewElements(int32_t count)
{
    if (count < 0)
        count = 0;
    RValue* slots = nullptr;
    if (count > 0) {
        slots = static_cast<RValue*>(MemoryManager::Alloc(uint64_t(count) * sizeof(RValue), __FILE__, __LINE__, false));
        if (slots == nullptr)
            return nullptr;
        for (int32_t i = 0; i < count; ++i) {
            slots[i].v64 = 0;
            slots[i].flags = 0;
            slots[i].kind = KIND_UNDEFINED;
        }
    }
    KKObjectBase* elements = KKObjectBase::Alloc(uint32_t(count), KIND_UNDEFINED, OBJECT_KIND_STRUCT);
    elements->m_pInlineSlots = slots;
    elements->m_numInlineSlots = uint32_t(count);
    elements->m_inlineCapacity = uint32_t(count);
    elements->RenewCellStamp();
    return elements;
}

void JSObject_StoreElements(KKObjectBase* object, KKObjectBase* elements)
{
    RValue* cell = object->GetOrAddSlot(JSOBJECT_ELEMENTS_SLOT);
    if (cell == nullptr)
        return;
    RValue_SetUndefined(cell);
    if (elements == nullptr)
        return;
    cell->pObj = elements;
    cell->kind = KIND_OBJECT;
    GCWriteBarrier(object, elements);
}

KKObjectBase* JS_GetElements(KKObjectBase* object)
{
    const RValue* cell = OwnMapCell(object, JSOBJECT_ELEMENTS_SLOT);
    return cell != nullptr && RValue_Kind(*cell) == KIND_OBJECT ? cell->pObj : nullptr;
}

void JS_GetOwnPropertyDefault(KKObjectBase* object, RValue* result, const char* name)
{
    const int32_t id = Variable_FindOrAllocSlot(object, name);
    result->v64 = 0;
    result->flags = 0;
    result->kind = KIND_UNSET;
    if (const RValue* cell = OwnMapCell(object, id))
        *result = *cell;
}

int JS_DefineOwnPropertyDefault(KKObjectBase* object, const char* name, RValue* value, bool throwFlag)
{
    RValue current;
    JS_GetOwnProperty(object, &current, name);
    uint32_t flags = value->flags & kAttributeBits;
    const uint32_t currentKind = RValue_Kind(current);
    if (currentKind == KIND_UNSET || currentKind == KIND_UNDEFINED) {
        if (!object->IsLive())
            return Refuse(throwFlag);
        StoreInMap(object, Variable_FindOrAllocSlot(object, name), value, flags);
        return 1;
    }
    if (RValue_Kind(*value) == KIND_UNSET)
        return 1;
    const bool same = JS_SameValue(&current, value);
    if (same && (current.flags & kAttributeBits) == flags)
        return 1;
    const bool configurable = (current.flags & RVALUE_FLAG_CONFIGURABLE) != 0;
    if (!configurable) {
        if ((flags & RVALUE_FLAG_CONFIGURABLE) != 0)
            return Refuse(throwFlag);
        if ((flags & RVALUE_FLAG_ENUMERABLE) != 0 && (current.flags & RVALUE_FLAG_ENUMERABLE) == 0)
            return Refuse(throwFlag);
    }
    const bool currentAccessor = JS_IsAccessor(&current);
    const bool newAccessor = JS_IsAccessor(value);
    if (currentAccessor != newAccessor) {
        if (!configurable)
            return Refuse(throwFlag);
        flags &= current.flags | ~(RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE);
    } else if (currentAccessor) {
        KKError("these are both accessors i guess??");
        return Refuse(throwFlag);
    } else if (!configurable && (current.flags & RVALUE_FLAG_WRITABLE) == 0) {
        if ((flags & RVALUE_FLAG_WRITABLE) != 0 || !same)
            return Refuse(throwFlag);
    }
    const int32_t id = Variable_FindSlot(object, name);
    if (id >= 0)
        StoreInMap(object, id, value, flags);
    else
        object->Add(name, value, flags);
    return 1;
}

void JS_DeletePropertyDefault(KKObjectBase* object, bool* result, const char* name, bool strict)
{
    if (HasElements(object) && IsDigitName(name)) {
        RValue* element = ElementAt(object, name);
        if (element != nullptr)
            RValue_SetUndefined(element);
        *result = element != nullptr;
        return;
    }
    RValue* cell = OwnMapCell(object, Variable_FindSlot(object, name));
    if (cell == nullptr || RValue_Kind(*cell) == KIND_UNSET) {
        *result = true;
        return;
    }
    if ((cell->flags & RVALUE_FLAG_CONFIGURABLE) == 0) {
        *result = false;
        if (strict)
            KKError("Trying to delete a non-configurable variable in a strict mode script.");
        return;
    }
    RValue_SetUndefined(cell);
    cell->kind = KIND_UNSET;
    *result = true;
}

void JS_ArgumentsGetOwn(KKObjectBase* object, RValue* result, const char* name)
{
    if (const RValue* element = ElementAt(object, name)) {
        *result = *element;
        return;
    }
    JS_GetOwnPropertyDefault(object, result, name);
}

int JS_ArgumentsPut(KKObjectBase* object, const char* name, RValue* value)
{
    RValue* element = ElementAt(object, name);
    if (element == nullptr)
        return JS_DefineOwnProperty(object, name, value, false);
    const uint32_t flags = element->flags;
    PushContextStack(JS_GetElements(object));
    RValue_Copy(element, value);
    element->flags = flags;
    PopContextStack(1);
    return 1;
}

int JS_ArrayPut(KKObjectBase* object, const char* name, RValue* value)
{
    int32_t index;
    if (!JSObject_ParseIndex(name, &index))
        return JS_DefineOwnProperty(object, name, value, false);
    JS_ArraySetElement(object, index, value);
    return 1;
}

void JS_ArraySetElement(KKObjectBase* object, int32_t index, const RValue* value)
{
    if (index < 0)
        return;
    KKObjectBase* elements = JS_GetElements(object);
    if (elements == nullptr) {
        elements = JSObject_NewElements(0);
        JSObject_StoreElements(object, elements);
    }
    const int32_t count = ElementCount(elements);
    const uint32_t capacity = elements->m_pInlineSlots != nullptr ? elements->m_inlineCapacity : 0;
    if (uint32_t(index) >= capacity) {
        uint64_t grown = uint64_t(capacity) * 3 / 2;
        if (grown < uint64_t(index) + 1)
            grown = uint64_t(index) + 1;
        auto* slots = static_cast<RValue*>(
            MemoryManager::ReAlloc(elements->m_pInlineSlots, grown * sizeof(RValue), __FILE__, __LINE__));
        if (slots == nullptr) {
            KKError("Out of memory growing an array to %d elements", index + 1);
            return;
        }
        for (uint64_t i = capacity; i < grown; ++i) {
            slots[i].v64 = 0;
            slots[i].flags = 0;
            slots[i].kind = KIND_UNDEFINED;
        }
        elements->m_pInlineSlots = slots;
        elements->m_inlineCapacity = uint32_t(grown);
    }
    // Slots at or past the count are always undefined, so the skipped ones need no filling.
    if (index >= count) {
        elements->m_numInlineSlots = uint32_t(index) + 1;
        elements->RenewCellStamp();
    }
    RValue* slot = &elements->m_pInlineSlots[index];
    PushContextStack(elements);
    RValue_Copy(slot, value);
    slot->flags = kElementFlags;
    PopContextStack(1);
}
