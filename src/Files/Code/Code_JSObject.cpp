// Object makers, hook lookup, property operations along the prototype chain and type tests.
#include "Files/Code/Code_JSObject.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JSObject_Internal.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/VM_Routines.h"

#include <cmath>
#include <cstring>
#include <string>

// May be null: GlobalMethodFor then builds a method value without storing it anywhere.
KKObjectBase* g_pGlobalObject = nullptr;
KKObjectBase* g_pObjectPrototype = nullptr;
KKObjectBase* g_pFunctionPrototype = nullptr;
KKObjectBase* g_pPropertyPrototype = nullptr;

namespace {
// Without the enumerable flag, "length" and "callee" differ from the elements of an Arguments
// object, which are enumerable.
constexpr uint32_t kArgumentsFlags = RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;

// With hooks of its own, an object ends the hook search of JS_GetOwnProperty and its siblings at
// the first step, so hooks on its prototypes are not consulted. The live flag is the extensible
// state that JS_CanPut asks for.
void SetDefaultHooks(KKObjectBase* object)
{
    object->m_flags |= OBJECT_FLAG_LIVE;
    object->m_pGetOwnProperty = JS_GetOwnPropertyDefault;
    object->m_pDeleteProperty = JS_DeletePropertyDefault;
    object->m_pDefineOwnProperty = JS_DefineOwnPropertyDefault;
}

// The names are compared as text, because a class name may be a literal from this file or the name
// of a script constructor. An object without a class name matches nothing.
bool IsClass(const KKObjectBase* object, const char* className)
{
    return object->m_pClassName != nullptr && std::strcmp(object->m_pClassName, className) == 0;
}

// A data write of a property that exists or is to be made: element writers for "Array" and
// "Arguments" objects, the define hook for the others.
void WriteData(KKObjectBase* object, const char* name, RValue* value)
{
    // The return codes of the writers are dropped and the define hook gets no throw flag, so a
    // refused write goes unnoticed by the caller.
    if (IsClass(object, "Array"))
        JS_ArrayPut(object, name, value);
    else if (IsClass(object, "Arguments"))
        JS_ArgumentsPut(object, name, value);
    else
        JS_DefineOwnProperty(object, name, value, false);
}
} // namespace

void JS_GetOwnProperty(KKObjectBase* object, RValue* result, const char* name)
{
    // The chain is searched for a hook, not for the property. The first hook found gives the final
    // answer even if the object lacks the name; looking on prototypes for the property itself is
    // the work of JS_LookupProperty.
    for (KKObjectBase* o = object; o != nullptr; o = o->m_pPrototype) {
        if (o->m_pGetOwnProperty != nullptr) {
            o->m_pGetOwnProperty(object, result, name);
            return;
        }
    }
    JS_GetOwnPropertyDefault(object, result, name);
}

void JS_DeleteProperty(KKObjectBase* object, bool* result, const char* name, bool strict)
{
    for (KKObjectBase* o = object; o != nullptr; o = o->m_pPrototype) {
        if (o->m_pDeleteProperty != nullptr) {
            o->m_pDeleteProperty(object, result, name, strict);
            return;
        }
    }
    JS_DeletePropertyDefault(object, result, name, strict);
}

int JS_DefineOwnProperty(KKObjectBase* object, const char* name, RValue* value, bool throwFlag)
{
    // The hook's own return code is passed through, so the caller can tell a stored value from a
    // refused one.
    for (KKObjectBase* o = object; o != nullptr; o = o->m_pPrototype) {
        if (o->m_pDefineOwnProperty != nullptr)
            return o->m_pDefineOwnProperty(object, name, value, throwFlag);
    }
    return JS_DefineOwnPropertyDefault(object, name, value, throwFlag);
}

// Sets hooks, prototype and class name without regard to earlier values. Makers of special objects
// must therefore put their own class name, prototype or hook in place after this call, as
// JS_CreateFunctionObject and JS_CreateArgumentsObject do.
void JS_SetupAsObject(KKObjectBase* object)
{
    SetDefaultHooks(object);
    object->m_pPrototype = g_pObjectPrototype;
    GCWriteBarrier(object, g_pObjectPrototype);
    object->m_pClassName = "Object";
}

void JS_CreateObject(RValue* result)
{
    KKCreateStruct(result);
    JS_SetupAsObject(result->pObj);
}

CScriptRef* JS_CreateFunctionObject(BuiltinFunction function, int32_t length, bool constructible)
{
    auto* method = new CScriptRef(0, KIND_UNSET);
    PushContextStack(method);
    JS_SetupAsObject(method);
    // Until the function prototype exists the shared method prototype stays.
    method->m_pPrototype = g_pFunctionPrototype != nullptr ? g_pFunctionPrototype : GetScriptRefPrototype();
    // JS_SetupAsObject raised a barrier for another prototype, so the replacement needs one of its
    // own.
    GCWriteBarrier(method, method->m_pPrototype);
    method->m_pClassName = "Function";
    // This pointer decides more than the call: JS_GetHasInstanceHook gives instanceof support to
    // methods that have it.
    method->m_pNativeFunction = function;
    method->m_nativeArgumentCount = length;
    // Without the handler F_New refuses the function with an error.
    if (constructible)
        method->m_pConstructHandler = JS_CreateObject;
    // Stored with flags 0 and so not writable. JSObject_MethodLength reads this property to learn
    // how many arguments are declared.
    method->AddInt("length", length, 0);
    PopContextStack(1);
    return method;
}

void JS_CreateArgumentsObject(RValue* result, CScriptRef* method, int32_t argc, const RValue* args, bool strict)
{
    // A null argument array is treated as an empty one, so the copy loop below cannot read through
    // it.
    if (argc < 0 || args == nullptr)
        argc = 0;
    JS_CreateObject(result);
    KKObjectBase* object = result->pObj;
    PushContextStack(object);
    object->m_pClassName = "Arguments";
    // Replaces the default hook set by JS_CreateObject, so that names made of digits reach the
    // elements.
    object->m_pGetOwnProperty = JS_ArgumentsGetOwn;
    object->AddInt("length", argc, kArgumentsFlags);
    const int32_t length = method != nullptr ? JSObject_MethodLength(method) : 0;
    // Room is made for the larger of the two counts. Called with one argument for a method of
    // length 3, it makes three elements: the first is copied below, the others stay undefined, and
    // "length" is 1.
    KKObjectBase* elements = JSObject_NewElements(argc > length ? argc : length);
    // The element object is attached before it is filled, so it already belongs to the Arguments
    // object while the copies are made.
    JSObject_StoreElements(object, elements);
    if (elements != nullptr) {
        PushContextStack(elements);
        for (int32_t i = argc - 1; i >= 0; --i) {
            RValue* slot = &elements->m_pInlineSlots[i];
            RValue_Copy(slot, &args[i]);
            // The attributes are set after the copy, so they do not depend on the flags the
            // argument had.
            slot->flags = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
        }
        PopContextStack(1);
    }
    if (!strict && method != nullptr)
        object->AddObject("callee", method, kArgumentsFlags);
    PopContextStack(1);
}

void JS_LookupProperty(KKObjectBase* object, RValue* result, const char* name)
{
    // The result is reset without a release, since callers such as JS_HasProperty pass an
    // uninitialised value. It also stays unset when object is null.
    result->v64 = 0;
    result->flags = 0;
    result->kind = KIND_UNSET;
    for (KKObjectBase* o = object; o != nullptr; o = o->m_pPrototype) {
        JS_GetOwnProperty(o, result, name);
        // A property holding undefined counts as found and ends the walk, hiding one of the same
        // name further up.
        if (RValue_Kind(*result) != KIND_UNSET)
            return;
    }
}

bool JS_HasProperty(KKObjectBase* object, const char* name)
{
    // The value found is only borrowed, so there is nothing to release here.
    RValue found;
    JS_LookupProperty(object, &found, name);
    return RValue_Kind(found) != KIND_UNSET;
}

void JS_GetProperty(KKObjectBase* object, RValue* result, const char* name)
{
    JS_LookupProperty(object, result, name);
    if (JS_IsAccessor(result)) {
        // The accessor must be saved before result is reset, because the getter writes its answer
        // into the same place. The getter runs for the object the read began at, even when the
        // accessor was found on a prototype.
        const RValue accessor = *result;
        *result = RValue{};
        result->kind = KIND_UNDEFINED;
        JS_CallGetter(object, result, &accessor);
    }
}

// Decides in three stages: an own property answers for itself, then a value on the prototype chain
// may forbid the write, and otherwise the object has to be extensible.
bool JS_CanPut(KKObjectBase* object, const char* name)
{
    const bool extensible = object->IsLive();
    RValue own;
    JS_GetOwnProperty(object, &own, name);
    if (RValue_Kind(own) != KIND_UNSET) {
        // For an own accessor the writable flag plays no part; what counts is whether it has a
        // setter.
        if (JS_IsAccessor(&own))
            return JSObject_AccessorFunction(own.pObj, JSOBJECT_SETTER_SLOT) != nullptr;
        return (own.flags & RVALUE_FLAG_WRITABLE) != 0;
    }
    if (object->m_pPrototype == nullptr)
        return extensible;
    RValue inherited;
    JS_LookupProperty(object->m_pPrototype, &inherited, name);
    const uint32_t kind = RValue_Kind(inherited);
    // An inherited undefined is treated like a missing property: only the object's own extensible
    // state matters.
    if (kind == KIND_UNSET || kind == KIND_UNDEFINED || JS_IsAccessor(&inherited))
        return extensible;
    // A read-only value on a prototype blocks the creation of an own property of that name.
    return (inherited.flags & RVALUE_FLAG_WRITABLE) != 0;
}

void JS_PutProperty(KKObjectBase* object, const RValue* value, const char* name, bool throwFlag)
{
    if (!JS_CanPut(object, name)) {
        if (throwFlag)
            KKError("NoMessage");
        return;
    }
    RValue own;
    JS_GetOwnProperty(object, &own, name);
    // A working copy, so that its flags can be changed while the caller's value stays as it was.
    RValue stored = *value;
    if (RValue_Kind(own) != KIND_UNSET && !JS_IsAccessor(&own)) {
        // An existing data property keeps its attributes; only its value changes.
        stored.flags = own.flags;
        WriteData(object, name, &stored);
        return;
    }
    RValue found;
    // The search starts at the object itself, so it finds an own accessor, which the branch above
    // let through, as well as an inherited one. Otherwise a new own property is made: if a
    // prototype has a writable a = 1, writing 5 leaves that 1 alone and gives the object its own
    // a.
    JS_LookupProperty(object, &found, name);
    if (JS_IsAccessor(&found)) {
        JS_CallSetter(object, value, &found);
        return;
    }
    stored.flags = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
    WriteData(object, name, &stored);
}

void JS_GetPropertyByValue(KKObjectBase* object, const RValue* key, RValue* result)
{
    result->v64 = 0;
    result->flags = 0;
    result->kind = KIND_UNSET;
    const uint32_t kind = RValue_Kind(*key);
    if (IsClass(object, "Array") && kind != KIND_STRING) {
        // From here on an array answers undefined rather than unset, also for keys that are not
        // numbers.
        result->kind = KIND_UNDEFINED;
        double number;
        switch (kind) {
        case KIND_NUMBER:
        case KIND_BOOL:
            number = key->val;
            break;
        case KIND_INT32:
        case KIND_REF:
            number = key->v32;
            break;
        case KIND_INT64:
            number = static_cast<double>(key->v64);
            break;
        default:
            return;
        }
        const KKObjectBase* elements = JS_GetElements(object);
        // NaN and negative numbers must be ruled out before the conversion to unsigned. A fraction
        // is cut off: 2.7 reads element 2, while -0.5 gives undefined. With three elements, 3 is
        // already outside.
        if (std::isnan(number) || number < 0 || elements == nullptr || number >= elements->m_numInlineSlots)
            return;
        *result = elements->m_pInlineSlots[static_cast<uint32_t>(number)];
        return;
    }
    // Arrays come here with string keys such as "length". For other objects a key that is not a
    // string leaves the result unset.
    if (kind == KIND_STRING && key->pRefString != nullptr && key->pRefString->m_pText != nullptr)
        JS_GetProperty(object, result, key->pRefString->m_pText);
}

bool JS_IsAccessor(const RValue* value)
{
    // The kind is tested first because pObj means something only for an object value.
    return RValue_Kind(*value) == KIND_OBJECT && value->pObj != nullptr &&
           value->pObj->m_objectKind == OBJECT_KIND_ACCESSOR;
}

bool JS_IsPrimitiveKind(uint32_t kind)
{
    switch (kind) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_UNDEFINED:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_NULL:
    case KIND_BOOL:
    case KIND_REF:
        return true;
    default:
        return false;
    }
}

bool JS_IsCallable(const RValue* value)
{
    const uint32_t kind = RValue_Kind(*value);
    if (kind == KIND_OBJECT)
        return JS_IsMethodObject(value->pObj);
    if (!JS_IsPrimitiveKind(kind) && kind != KIND_UNSET)
        KKError("unhandled type for JS_IsCallable %d", static_cast<int>(kind));
    return false;
}

// Callers rely on this test before they cast an object to CScriptRef.
bool JS_IsMethodObject(const KKObjectBase* object)
{
    return object != nullptr && object->m_objectKind == OBJECT_KIND_METHOD;
}

int JS_OrdinaryHasInstance(KKObjectBase* function, const RValue* value)
{
    // Tested before the function's prototype, so a primitive value gives 0 even when that
    // prototype is unusable.
    if (RValue_Kind(*value) != KIND_OBJECT || value->pObj == nullptr)
        return 0;
    const RValue* prototype = function->m_pProperties != nullptr ? function->FindSlot(0) : nullptr;
    if (prototype == nullptr || RValue_Kind(*prototype) != KIND_OBJECT || prototype->pObj == nullptr)
        return 2;
    // The walk begins at the value's prototype, not at the value, so a function's prototype object
    // does not count as an instance through itself.
    for (KKObjectBase* o = value->pObj->m_pPrototype; o != nullptr; o = o->m_pPrototype) {
        if (o == prototype->pObj)
            return 1;
    }
    return 0;
}

JSHasInstanceHook JS_GetHasInstanceHook(const CScriptRef* method)
{
    return method->m_pNativeFunction != nullptr ? JS_OrdinaryHasInstance : nullptr;
}
