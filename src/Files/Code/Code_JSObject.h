#pragma once
// The language's object protocol: prototype chains walked whole, the three property hooks and
// their defaults, property attributes, accessor properties, "Function" and "Arguments" objects,
// the elements of "Array" and "Arguments" objects, and the calls of method values.

#include "Files/Code/Code_ScriptRef.h"

#include <cstdint>

class CInstance;

extern KKObjectBase* g_pGlobalObject;
// The object prototype: nothing installs it, so plain objects have none.
extern KKObjectBase* g_pObjectPrototype;
// The prototype of function objects; set when the game's scripts are prepared.
extern KKObjectBase* g_pFunctionPrototype;
extern KKObjectBase* g_pPropertyPrototype;

// Hook lookup: an object without its own hook uses the nearest one on its prototype chain, else
// the default; the hook is always handed the object itself.
void JS_GetOwnProperty(KKObjectBase* object, RValue* result, const char* name);
void JS_DeleteProperty(KKObjectBase* object, bool* result, const char* name, bool strict);
int JS_DefineOwnProperty(KKObjectBase* object, const char* name, RValue* value, bool throwFlag);

// Default hooks. Get-own copies the own map's value out (no reference taken), unset when absent;
// an unseen name gets a variable id. Define-own stores the value with value->flags as attribute
// flags (1 done, 0 refused, 2 refused with the throw flag).
void JS_GetOwnPropertyDefault(KKObjectBase* object, RValue* result, const char* name);
void JS_DeletePropertyDefault(KKObjectBase* object, bool* result, const char* name, bool strict);
int JS_DefineOwnPropertyDefault(KKObjectBase* object, const char* name, RValue* value, bool throwFlag);

// "Array" and "Arguments" objects keep their elements in the inline slots of an element object
// held in map slot 1; the element count is that object's inline slot count. Names of decimal
// digits address elements; other names take the ordinary paths.
void JS_ArgumentsGetOwn(KKObjectBase* object, RValue* result, const char* name);
// Writes an element below the count; any other name (or an index at or past the count) goes to
// the define hook.
int JS_ArgumentsPut(KKObjectBase* object, const char* name, RValue* value);
// Writes an element through JS_ArraySetElement; other names go to the define hook.
int JS_ArrayPut(KKObjectBase* object, const char* name, RValue* value);
// Grows the elements to index + 1 when needed (capacity max(1.5 x capacity, index + 1)), fills
// skipped elements with undefined and stores a copy of the value with flags 6.
void JS_ArraySetElement(KKObjectBase* object, int32_t index, const RValue* value);
// The element object of an "Array" or "Arguments" object, or null.
KKObjectBase* JS_GetElements(KKObjectBase* object);

// Sets an object up as a plain "Object": live (extensible), the default hooks, the object
// prototype.
void JS_SetupAsObject(KKObjectBase* object);
// result becomes a new plain "Object" (kind 6).
void JS_CreateObject(RValue* result);
// A "Function" object for a native function with its "length" property; constructible ones
// construct plain Objects.
CScriptRef* JS_CreateFunctionObject(BuiltinFunction function, int32_t length, bool constructible);
// result becomes a new "Arguments" object holding copies of the arguments, padded with undefined
// up to the method's "length"; unless strict, "callee" is the method.
void JS_CreateArgumentsObject(RValue* result, CScriptRef* method, int32_t argc, const RValue* args, bool strict);

// Property operations along the whole prototype chain. Values are copied out without a
// reference of their own, except a getter's result, which is handed over with its reference.
void JS_LookupProperty(KKObjectBase* object, RValue* result, const char* name);
bool JS_HasProperty(KKObjectBase* object, const char* name);
void JS_GetProperty(KKObjectBase* object, RValue* result, const char* name);
bool JS_CanPut(KKObjectBase* object, const char* name);
void JS_PutProperty(KKObjectBase* object, const RValue* value, const char* name, bool throwFlag);
// Keyed read: for "Array" objects an element by number (undefined outside the elements or for an
// undefined key); otherwise the property named by a string key. Unset when absent.
void JS_GetPropertyByValue(KKObjectBase* object, const RValue* key, RValue* result);

// An accessor property: a kind-6 value holding an accessor record (object kind 2).
bool JS_IsAccessor(const RValue* value);
// The kinds a value converts to itself: number, string, undefined, int32, int64, null, bool and ref.
bool JS_IsPrimitiveKind(uint32_t kind);
// True for a method object; false for the primitive kinds and unset; any other kind raises
// "unhandled type for JS_IsCallable %d".
bool JS_IsCallable(const RValue* value);
bool JS_IsMethodObject(const KKObjectBase* object);
// 0: the value is not an object or the prototype is not on its chain; 1: it is; 2: the
// function's prototype (its property of variable id 0) is not an object.
int JS_OrdinaryHasInstance(KKObjectBase* function, const RValue* value);
using JSHasInstanceHook = int (*)(KKObjectBase* function, const RValue* value);
// The has-instance hook of a method object: function objects of native functions have
// JS_OrdinaryHasInstance, script methods none (null).
JSHasInstanceHook JS_GetHasInstanceHook(const CScriptRef* method);

// Calls a method object: a bound self replaces self; script code runs with its own "Locals"
// object (and "Arguments" object when the code asks for one), arguments padded with undefined up
// to the method's "length". Returns 2 when a script exception is pending afterwards, else 0.
int JS_CallMethod(KKObjectBase* self, KKObjectBase* other, RValue* result, CScriptRef* method, int32_t argc,
                  RValue* args);
// Calls a method value with self as self and other; 1 when the value is not a method object.
int JS_CallMethodValue(KKObjectBase* self, RValue* result, const RValue* method, int32_t argc, RValue* args);
// Runs an accessor's getter (no argument) or setter (the value) with the object as self and
// other. An accessor without getter gives undefined.
void JS_CallGetter(KKObjectBase* object, RValue* result, const RValue* accessor);
void JS_CallSetter(KKObjectBase* object, const RValue* value, const RValue* accessor);
// A native accessor routine held by a method object's "[[Call_Cpp_Builtin]]" property:
// (object, 0, result or value).
using JSCppBuiltin = void (*)(KKObjectBase* object, int32_t unused, RValue* value);
// Forgets the cached variable id of "length" (the game ends).
void JS_ResetCachedIds();

// The "toString" of structs: "{ name : value, ... }" over the own properties in map order.
void KKStructToString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
