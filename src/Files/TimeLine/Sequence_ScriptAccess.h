#pragma once
// What the script accessors of the sequence classes share: the argument lists of a getter and a
// setter, the index rule, and the values they hand back.

#include "Files/Code/Code_Object.h"

#include <cstdint>

class RefDynamicArrayOfRValue;

// The accessor's index: the whole property unless an element was named.
struct ScriptIndex {
    bool given = false;
    int64_t value = 0;
};

// A getter's list holds the index; a setter's the new value, then the index.
ScriptIndex ScriptAccess_GetterIndex(int32_t argc, RValue** args);
ScriptIndex ScriptAccess_SetterIndex(int32_t argc, RValue** args);
const RValue* ScriptAccess_SetterValue(int32_t argc, RValue** args);

// True without an index; with one, raises the not-an-array error and answers false.
bool ScriptAccess_Unindexed(const ScriptIndex& index);
// True for an index in [0, count); else raises the out-of-range error and answers false.
bool ScriptAccess_InRange(const ScriptIndex& index, int32_t count);

void ScriptAccess_SetReal(RValue* result, double value);
// A reference to the live object; the real -1 for null.
void ScriptAccess_SetObject(RValue* result, KKObjectBase* object);
// A new array of references to the objects, in the given order.
void ScriptAccess_SetObjectArray(RValue* result, KKObjectBase* const* objects, int32_t count);

// The array an array-of-objects assignment takes: null (ignored) for a value without one.
RefDynamicArrayOfRValue* ScriptAccess_AssignedArray(const RValue* value);
// The element's object when it is a live object of the kind, else null.
KKObjectBase* ScriptAccess_ObjectOfKind(RefDynamicArrayOfRValue* array, int32_t at, int32_t kind);
