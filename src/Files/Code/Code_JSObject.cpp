// Least forms of the language protocol pieces that the object model calls; the language run time
// completes them (accessor properties, attribute rules, script function calls, struct texts).
#include "Files/Code/Code_JSObject.h"

#include "Files/Code/Code_SlotNames.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"

KKObjectBase* g_pGlobalObject = nullptr;
KKObjectBase* g_pObjectPrototype = nullptr;
KKObjectBase* g_pFunctionPrototype = nullptr;
KKObjectBase* g_pPropertyPrototype = nullptr;

namespace {
void SetUnset(RValue* v)
{
    v->v64 = 0;
    v->flags = 0;
    v->kind = KIND_UNSET;
}

RValue* OwnCell(KKObjectBase* object, const char* name)
{
    if (object->m_pProperties == nullptr)
        return nullptr;
    const int32_t id = Object_SlotIdForName(name, false);
    if (id < 0)
        return nullptr;
    auto* e = object->m_pProperties->Find(id);
    return e != nullptr ? e->value : nullptr;
}

// Live, with the three default hooks.
void SetDefaultHooks(KKObjectBase* object)
{
    object->m_flags |= OBJECT_FLAG_LIVE;
    object->m_pGetOwnProperty = JS_GetOwnPropertyDefault;
    object->m_pDeleteProperty = JS_DeletePropertyDefault;
    object->m_pDefineOwnProperty = JS_DefineOwnPropertyDefault;
}

void JS_CreateObject(RValue* result)
{
    KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    JS_SetupAsObject(object);
    RValue_Free(result);
    result->pObj = object;
    result->flags = 0;
    result->kind = KIND_OBJECT;
}
} // namespace

void JS_GetOwnPropertyDefault(KKObjectBase* object, RValue* result, const char* name)
{
    Object_SlotIdForName(name, true);
    SetUnset(result);
    if (const RValue* cell = OwnCell(object, name))
        *result = *cell;
}

void JS_DeletePropertyDefault(KKObjectBase* object, bool* result, const char* name, bool)
{
    RValue* cell = OwnCell(object, name);
    if (cell == nullptr || (cell->kind & KIND_MASK) == KIND_UNSET) {
        *result = true;
        return;
    }
    if ((cell->flags & RVALUE_FLAG_CONFIGURABLE) == 0) {
        *result = false;
        return;
    }
    RValue_SetUndefined(cell);
    cell->kind = KIND_UNSET;
    *result = true;
}

int JS_DefineOwnPropertyDefault(KKObjectBase* object, const char* name, RValue* value, bool)
{
    const RValue* current = OwnCell(object, name);
    const bool absent = current == nullptr || (current->kind & KIND_MASK) == KIND_UNSET;
    if (absent && !object->IsLive())
        return 0;
    object->Add(name, value, value->flags);
    return 1;
}

void JS_SetupAsObject(KKObjectBase* object)
{
    SetDefaultHooks(object);
    object->m_pPrototype = g_pObjectPrototype;
    GCWriteBarrier(object, g_pObjectPrototype);
    object->m_pClassName = "Object";
}

CScriptRef* JS_CreateFunctionObject(BuiltinFunction function, int32_t length, bool constructible)
{
    auto* method = new CScriptRef(0, KIND_UNSET);
    PushContextStack(method);
    // The method prototype stays unless a function prototype is set.
    SetDefaultHooks(method);
    if (g_pFunctionPrototype != nullptr) {
        method->m_pPrototype = g_pFunctionPrototype;
        GCWriteBarrier(method, g_pFunctionPrototype);
    }
    method->m_pClassName = "Function";
    method->m_pNativeFunction = function;
    if (constructible)
        method->m_pConstructHandler = JS_CreateObject;
    method->AddInt("length", length, 0);
    PopContextStack(1);
    return method;
}

void JS_GetProperty(KKObjectBase* object, RValue* result, const char* name)
{
    SetUnset(result);
    for (KKObjectBase* o = object; o != nullptr; o = o->m_pPrototype) {
        const RValue* cell = OwnCell(o, name);
        if (cell != nullptr && (cell->kind & KIND_MASK) != KIND_UNSET) {
            *result = *cell;
            return;
        }
    }
}

bool JS_IsCallable(const RValue* value)
{
    return (value->kind & KIND_MASK) == KIND_OBJECT && value->pObj != nullptr &&
           value->pObj->m_objectKind == OBJECT_KIND_METHOD;
}

int JS_CallMethodValue(KKObjectBase* self, RValue* result, const RValue* method, int32_t argc, RValue* args)
{
    if (!JS_IsCallable(method))
        return 1;
    auto* function = static_cast<CScriptRef*>(method->pObj);
    if ((function->m_boundSelf.kind & KIND_MASK) == KIND_OBJECT && function->m_boundSelf.pObj != nullptr)
        self = function->m_boundSelf.pObj;
    if (function->m_pNativeFunction != nullptr) {
        auto* instance = reinterpret_cast<CInstance*>(self);
        PushContextStack(self);
        function->m_pNativeFunction(result, instance, instance, argc, args);
        PopContextStack(1);
    }
    return 0;
}

void KKStructToString(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    KKSetString(result, "{ }");
}
