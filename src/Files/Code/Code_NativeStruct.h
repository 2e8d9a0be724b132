#pragma once
// Native accessor objects and the shared prototypes built from them.

#include "Files/Code/Code_Object.h"

class CCode;

// A "Property" object (object kind 4): cells 0, 1 and 2 hold self, getter and setter.
KKObjectBase* CreatePropertyObject(void* self, PropertyAccessor getter, PropertyAccessor setter);
// The same, stored into the value as a struct (kind 6, flags 0); the old content is released.
void CreatePropertyObject(RValue* result, void* self, PropertyAccessor getter, PropertyAccessor setter);
// A "[[Method]]" struct with a "toString", kept alive by the global object container.
KKObjectBase* CreateMethodPrototype();
// The code record's static object ("[[Method]]" prototype of the structs its constructor makes),
// made on first use.
KKObjectBase* CCode_GetStaticObject(CCode* code);
