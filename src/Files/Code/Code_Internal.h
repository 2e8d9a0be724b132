#pragma once
// The internal functions: built-ins whose names no script can write, through which compiled code
// makes objects, arrays and accessors, runs new, delete, typeof and instanceof, reads self, other
// and the global object, throws and catches, and copies static members.

#include "Files/Code/Code_Value.h"

#include <cstdint>

class CInstance;
class CScriptRef;

// The first instance the target id denotes: -1 self, -2 other, -3 the first instance of the room,
// an instance id, an object index. Null when there is none.
KKObjectBase* Code_GetFirstInstance(KKObjectBase* self, KKObjectBase* other, int32_t id);

// The handler the game installed for uncaught exceptions; undefined when none.
const RValue* Internal_GetUnhandledExceptionHandler();
// Removes the installed handler (the game ends).
void Internal_ClearUnhandledExceptionHandler();

// An unbound method value for a function id, made as "method" makes it: a "Function" object for a
// built-in id (flags 1), a method object for a script id or code index. False, with the result
// untouched, for an id that names none.
bool Internal_MakeMethod(RValue* result, int32_t id);

// The built-ins themselves (the registry's calling convention).
void F_NewZVLObject(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_NewZVLArray(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_This(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Global(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TryHook(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TryUnhook(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Throw(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FinishCatch(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FinishFinally(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Print(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Fail(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TypeOf(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_New(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Delete(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ExceptionUnhandledHandler(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceOf(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Null(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_NullObject(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Other(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GetInstance(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GlobalScope(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_NewObject(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_NewProperty(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CopyStatic(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
