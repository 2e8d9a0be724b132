#pragma once
// The language object protocol as far as the object model uses it: the shared prototypes, the
// standard property hooks and function objects. Least forms; the language run time gives them
// their full behaviour.

#include "Files/Code/Code_ScriptRef.h"

#include <cstdint>

extern KKObjectBase* g_pGlobalObject;
extern KKObjectBase* g_pObjectPrototype;
extern KKObjectBase* g_pFunctionPrototype;
extern KKObjectBase* g_pPropertyPrototype;

// Standard hooks. Get-own copies the own property (no reference taken), unset when absent.
void JS_GetOwnPropertyDefault(KKObjectBase* object, RValue* result, const char* name);
void JS_DeletePropertyDefault(KKObjectBase* object, bool* result, const char* name, bool strict);
int JS_DefineOwnPropertyDefault(KKObjectBase* object, const char* name, RValue* value, bool throwFlag);

// Sets an object up as a plain "Object": live, the standard hooks, the object prototype.
void JS_SetupAsObject(KKObjectBase* object);
// A "Function" object for a native function with its "length" property.
CScriptRef* JS_CreateFunctionObject(BuiltinFunction function, int32_t length, bool constructible);
// The property along the prototype chain, copied out without a reference; unset when absent.
void JS_GetProperty(KKObjectBase* object, RValue* result, const char* name);
bool JS_IsCallable(const RValue* value);
// Calls a method value with self as self and other; 1 when the value is not a method object.
int JS_CallMethodValue(KKObjectBase* self, RValue* result, const RValue* method, int32_t argc, RValue* args);
// The "toString" of structs.
void KKStructToString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
