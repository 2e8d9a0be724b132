/*
 * Builds the accessor objects and the prototypes that expose native fields to script.
 * SetupNativeStruct gives an object its hooks and class name and links it to a prototype that is
 * made from a table on first use and then kept in the caller's cache. Usable table rows become
 * Property objects holding a getter and a setter. A new prototype stays on the context stack while
 * it is filled and then gets a global reference, so the collector does not take it at either
 * stage.
 */
#include "Files/Code/Code_NativeStruct.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_SlotNames.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/Variable_BuiltInTable.h"

namespace {
constexpr uint32_t kToStringFlags = RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;

void SetStandardHooks(KKObjectBase* object)
{
    object->m_pGetOwnProperty = JS_GetOwnPropertyDefault;
    object->m_pDeleteProperty = JS_DeletePropertyDefault;
    object->m_pDefineOwnProperty = JS_DefineOwnPropertyDefault;
}

// Overwrites the cell without releasing what it held, so it suits only freshly made objects. If no
// cell can be had, the pointer is silently left out.
void StorePointer(KKObjectBase* object, int32_t id, void* pointer)
{
    if (RValue* cell = object->GetOrAddSlot(id)) {
        cell->ptr = pointer;
        cell->flags = 0;
        cell->kind = KIND_PTR;
    }
}

// The native struct prototype: "toString" and one "Property" object per table row.
KKObjectBase* MakeNativePrototype(const char* className, const NativePropertyEntry* table, int32_t count)
{
    KKObjectBase* prototype = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    // The allocations below could start a collection while nothing else refers to the prototype
    // yet.
    PushContextStack(prototype);
    prototype->m_flags |= OBJECT_FLAG_LIVE;
    prototype->m_pPrototype = nullptr;
    prototype->m_pClassName = className;
    prototype->AddObject("toString", JS_CreateFunctionObject(KKStructToString, 0, false), kToStringFlags);
    prototype->m_pGetOwnProperty = JS_GetOwnPropertyDefault;
    for (int32_t i = 0; i < count; ++i) {
        // A built-in variable's id takes precedence; other names get an ordinary slot id. A row
        // with no id from either source is skipped, and the remaining rows still go in.
        int32_t id = Variable_BuiltIn_Find(table[i].name);
        if (id < 0)
            id = Object_SlotIdForName(table[i].name, true);
        if (id < 0)
            continue;
        RValue* cell = prototype->GetSlotRef(id);
        if (cell == nullptr)
            continue;
        // Releases earlier content first, so if two rows resolve to the same id the later row
        // wins.
        RValue_SetUndefined(cell);
        // Self is null because the prototype is shared by many structs and the accessor belongs to
        // no single one.
        cell->pObj = CreatePropertyObject(nullptr, table[i].getter, table[i].setter);
        cell->kind = KIND_OBJECT;
        cell->flags = 0;
        GCWriteBarrier(prototype, cell->pObj);
    }
    PopContextStack(1);
    // Structs come and go, but they share this prototype through a cached pointer, so it needs a
    // reference of its own.
    AddGlobalObjectReference(prototype);
    return prototype;
}
} // namespace

KKObjectBase* CreatePropertyObject(void* self, PropertyAccessor getter, PropertyAccessor setter)
{
    KKObjectBase* property = KKObjectBase::Alloc(3, KIND_UNSET, OBJECT_KIND_PROPERTY);
    property->m_pPrototype = g_pPropertyPrototype;
    GCWriteBarrier(property, g_pPropertyPrototype);
    property->m_flags |= OBJECT_FLAG_LIVE;
    property->m_pClassName = "Property";
    SetStandardHooks(property);
    StorePointer(property, 0, self);
    StorePointer(property, 1, reinterpret_cast<void*>(getter));
    StorePointer(property, 2, reinterpret_cast<void*>(setter));
    return property;
}

void CreatePropertyObject(RValue* result, void* self, PropertyAccessor getter, PropertyAccessor setter)
{
    KKObjectBase* property = CreatePropertyObject(self, getter, setter);
    RValue_Free(result);
    result->pObj = property;
    result->flags = 0;
    result->kind = KIND_OBJECT;
}

// Follows the same steps as MakeNativePrototype, but without a property table: "toString" is the
// only member.
KKObjectBase* CreateMethodPrototype()
{
    KKObjectBase* prototype = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    PushContextStack(prototype);
    prototype->m_flags |= OBJECT_FLAG_LIVE;
    prototype->m_pPrototype = nullptr;
    prototype->m_pClassName = "[[Method]]";
    prototype->AddObject("toString", JS_CreateFunctionObject(KKStructToString, 0, false), kToStringFlags);
    prototype->m_pGetOwnProperty = JS_GetOwnPropertyDefault;
    PopContextStack(1);
    AddGlobalObjectReference(prototype);
    return prototype;
}

void KKObjectBase::SetupNativeStruct(KKObjectBase* object, KKObjectBase** prototypeCache, const char* className,
                                     const char* prototypeClassName, const NativePropertyEntry* table, int32_t count)
{
    object->m_flags |= OBJECT_FLAG_LIVE;
    SetStandardHooks(object);
    object->m_pClassName = className;
    // The class name and table count only while the cache is empty. Later calls with the same
    // cache get the first prototype, whatever they pass, so each distinct table needs its own
    // cache pointer.
    if (*prototypeCache == nullptr)
        *prototypeCache = MakeNativePrototype(prototypeClassName, table, count);
    object->m_pPrototype = *prototypeCache;
    GCWriteBarrier(object, *prototypeCache);
}

KKObjectBase* CCode_GetStaticObject(CCode* code)
{
    if (code->staticObject == nullptr)
        code->staticObject = CreateMethodPrototype();
    return code->staticObject;
}
