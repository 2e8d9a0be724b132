#pragma once
// Variable reads and writes of running scripts: on one object (instance, struct, the global
// object), by target id (all instances, an object index with its descendants, an instance id),
// routed to a built-in accessor or to the object's own property slots.

#include "Files/Code/VM_Services.h"

#include <cstdint>

class KKObjectBase;
struct RValue;


// The setters' record of refused writes, which the pop instruction reports: the text of the last
// one ("No error" before any) and how many there have been.
const char* Variable_SetErrorText();
int32_t Variable_SetErrorCount();

// Reads slot [arrayIndex] of the object. With prepareArray a missing variable is made an empty
// array on the object itself. False when nothing was read.
bool Variable_GetValue_Direct(KKObjectBase* obj, int32_t slot, int32_t arrayIndex, RValue* out, bool prepareArray,
                              bool inAssignment);
// Writes slot [arrayIndex] of the object; false when a built-in or the managed-object guard
// refused the write (the guard's text goes to the setters' record).
bool Variable_SetValue_Direct(KKObjectBase* obj, int32_t slot, int32_t arrayIndex, RValue* value);
// Reads from the first instance the target denotes (-3 all, an object index, an instance id).
bool Variable_GetValue(int32_t target, int32_t slot, int32_t arrayIndex, RValue* out, bool prepareArray,
                       bool inAssignment);
// Reads from the first active instance of an object index (or of its descendants).
bool Variable_GetValue_Object(int32_t objectIndex, int32_t slot, int32_t arrayIndex, RValue* out, bool prepareArray,
                              bool inAssignment);
// Writes to every instance the target denotes; the result is that of the last write.
bool Variable_SetValue(int32_t target, int32_t slot, int32_t arrayIndex, RValue* value);

// The name of what a target refers to, for the interpreter's variable messages.
const char* Instance_GetTypeName(KKObjectBase* self, KKObjectBase* other, int32_t target, int32_t slot);
