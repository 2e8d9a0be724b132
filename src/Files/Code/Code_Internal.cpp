// The internal functions that read the running context, name types, print, fail, delete and
// install the handler of uncaught exceptions.
#include "Files/Code/Code_Internal.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/VM_Services.h"

namespace {
// While this holds an object, that object also has a global object reference, so every change of
// handler must drop the old reference and add one for the new object.
RValue g_unhandledHandler = {{0}, 0, KIND_UNDEFINED};

// Releases what the result held before storing the pointer. A null object is allowed and keeps the
// object kind, which is what sets F_NullObject apart from F_Null.
void SetObject(RValue* result, KKObjectBase* object)
{
    RValue_SetUndefined(result);
    result->pObj = object;
    result->kind = KIND_OBJECT;
}

// Sorts by kind alone, except that objects are split into methods and the rest. The null kind
// answers "object", while unset counts as "undefined".
const char* TypeName(const RValue* value)
{
    switch (RValue_Kind(*value)) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_REF:
        return "number";
    case KIND_STRING:
        return "string";
    case KIND_BOOL:
        return "boolean";
    case KIND_UNDEFINED:
    case KIND_UNSET:
        return "undefined";
    case KIND_OBJECT:
        return JS_IsMethodObject(value->pObj) ? "function" : "object";
    case KIND_NULL:
        return "object";
    default:
        return "[[unknown]]";
    }
}

// Bools count, but references do not, so a reference given as a handler must pass the callable
// test instead of being taken as a function id.
bool IsNumberLike(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}
} // namespace

// Self and other are answered directly and may be null; every other id, negative ones included,
// goes to the VM service.
KKObjectBase* Code_GetFirstInstance(KKObjectBase* self, KKObjectBase* other, int32_t id)
{
    switch (id) {
    case -1:
        return self;
    case -2:
        return other;
    default:
        return g_VMServices.firstInstance(self, other, id);
    }
}

bool Internal_MakeMethod(RValue* result, int32_t id)
{
    // The undefined first argument leaves the method unbound; the second carries the id as a
    // number.
    RValue args[2] = {{{0}, 0, KIND_UNDEFINED}, {{0}, 0, KIND_NUMBER}};
    args[1].val = id;
    RValue made = {{0}, 0, KIND_UNDEFINED};
    g_VMServices.makeMethod(&made, nullptr, nullptr, 2, args);
    if (RValue_Kind(made) != KIND_OBJECT)
        return false;
    // The old result is released only once a method exists, so failure leaves it untouched. The
    // plain assignment then hands over the made value without taking another reference.
    RValue_SetUndefined(result);
    *result = made;
    return true;
}

const RValue* Internal_GetUnhandledExceptionHandler()
{
    return &g_unhandledHandler;
}

void Internal_ClearUnhandledExceptionHandler()
{
    // The global reference has to go first, while the handler still holds the object pointer.
    if (RValue_Kind(g_unhandledHandler) == KIND_OBJECT && g_unhandledHandler.pObj != nullptr)
        RemoveGlobalObjectReference(g_unhandledHandler.pObj);
    RValue_SetUndefined(&g_unhandledHandler);
}

void F_This(RValue* result, CInstance* self, CInstance*, int32_t, RValue*)
{
    SetObject(result, reinterpret_cast<KKObjectBase*>(self));
}

void F_Other(RValue* result, CInstance*, CInstance* other, int32_t, RValue*)
{
    SetObject(result, reinterpret_cast<KKObjectBase*>(other));
}

void F_Global(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    SetObject(result, g_pGlobalObject);
}

void F_GlobalScope(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    SetObject(result, g_pGlobalObject);
}

void F_Null(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetUndefined(result);
    result->kind = KIND_NULL;
}

void F_NullObject(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    SetObject(result, nullptr);
}

void F_GetInstance(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    KKObjectBase* instance = nullptr;
    // Without an argument the result is an object value with a null pointer, the same as when no
    // instance is found.
    if (argc >= 1)
        instance = Code_GetFirstInstance(reinterpret_cast<KKObjectBase*>(self), reinterpret_cast<KKObjectBase*>(other),
                                         KKGetInt32(args, 0));
    SetObject(result, instance);
}

void F_TryHook(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    F_JS_TryHook(result, self, other, argc, args);
}

void F_TryUnhook(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    F_JS_TryUnhook(result, self, other, argc, args);
}

void F_Throw(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    F_JS_Throw(result, self, other, argc, args);
}

void F_FinishCatch(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    F_JS_FinishCatch(result, self, other, argc, args);
}

void F_FinishFinally(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    F_JS_FinishFinally(result, self, other, argc, args);
}

void F_Print(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The text is passed as an argument to "%s", so percent signs in it are printed and not read
    // as formats.
    DebugConsole.Output("%s", argc >= 1 ? KKGetString(args, 0) : "");
}

void F_Fail(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    KKError("%s", argc >= 1 ? KKGetString(args, 0) : "");
}

void F_TypeOf(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // A call without arguments is typed as an unset value and so gives "undefined".
    RValue unset = {{0}, 0, KIND_UNSET};
    KKSetString(result, TypeName(argc >= 1 ? &args[0] : &unset));
}

void F_Delete(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Clears the argument slot itself, so the caller's list holds undefined afterwards.
    if (argc >= 1)
        RValue_SetUndefined(&args[0]);
    RValue_SetUndefined(result);
}

// Builds the new handler completely before touching the installed one, so either error return
// leaves the old handler and its reference in place. On success the previous handler is the
// result: installing A, then B, then undefined returns undefined, A and B in turn, and leaves none
// installed.
void F_ExceptionUnhandledHandler(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue undefined = {{0}, 0, KIND_UNDEFINED};
    const RValue* handler = argc >= 1 ? &args[0] : &undefined;
    const uint32_t kind = RValue_Kind(*handler);
    RValue installed = undefined;
    // A number is taken as a function id and wrapped in a method, so the stored handler is a value
    // that can be called; true would read as id 1.
    if (IsNumberLike(kind)) {
        const int32_t id = KKGetInt32(handler, 0);
        if (!Internal_MakeMethod(&installed, id)) {
            KKError("attempting to call invalid function with script index %d", id);
            return;
        }
    } else if (kind != KIND_UNDEFINED) {
        // An undefined argument skips this test, since it means removing the handler.
        if (!JS_IsCallable(handler)) {
            KKError("argument needs to be callable");
            return;
        }
        RValue_Copy(&installed, handler);
    }
    // The old object's global reference is dropped here, but the stored value keeps its own hold
    // until it is moved into the result below.
    if (RValue_Kind(g_unhandledHandler) == KIND_OBJECT && g_unhandledHandler.pObj != nullptr)
        RemoveGlobalObjectReference(g_unhandledHandler.pObj);
    if (RValue_Kind(installed) == KIND_OBJECT && installed.pObj != nullptr)
        AddGlobalObjectReference(installed.pObj);
    // Both assignments move values without counting: the old handler's hold passes to the caller
    // and the local's hold to the global. Releasing either source afterwards would drop a
    // reference that is still in use.
    RValue_SetUndefined(result);
    *result = g_unhandledHandler;
    g_unhandledHandler = installed;
}
