#pragma once
// Pieces shared by the files of the object protocol: element objects, accessor slots, digit names
// and the "length" of methods.

#include <cstdint>

class CScriptRef;
class KKObjectBase;

// Map slots of an accessor record: the getter and the setter.
constexpr int32_t JSOBJECT_GETTER_SLOT = 0;
constexpr int32_t JSOBJECT_SETTER_SLOT = 1;
// Map slot of the element object of "Array" and "Arguments" objects.
constexpr int32_t JSOBJECT_ELEMENTS_SLOT = 1;

// The object held by an accessor slot, or null when the slot holds none.
KKObjectBase* JSObject_AccessorFunction(KKObjectBase* accessor, int32_t slot);
// A new element object of count undefined elements (no storage when count is 0).
KKObjectBase* JSObject_NewElements(int32_t count);
// Stores the element object in the object's elements slot (with the write barrier).
void JSObject_StoreElements(KKObjectBase* object, KKObjectBase* elements);
// True when the name is made only of decimal digits and its value fits a non-negative int32.
bool JSObject_ParseIndex(const char* name, int32_t* index);
// The method's "length" property as an integer (0 when it has none).
int32_t JSObject_MethodLength(CScriptRef* method);
