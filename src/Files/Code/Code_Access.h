#pragma once
// Array and property access by value: item reads and writes with automatic array creation and
// growth, copy-on-write of shared arrays, writes through nested arrays, and the native "Property"
// accessor objects whose getter or setter stands in for an item or variable.

#include "Files/Code/Code_Element.h"

#include <cstdint>

class KKObjectBase;
class RefDynamicArrayOfRValue;
struct RValue;

// Left by a failed item access for the error reporter, which raises
// "Variable Index [%d] out of range [%d]" from it. The interpreter clears `pending` before a write.
struct VariableIndexRecord {
    uint8_t pending;
    int32_t index;
    int32_t zero;   // always 0
    int32_t length; // the array's length, 0 when the value was not an array
    int32_t end;    // always -1
};
extern VariableIndexRecord g_VariableIndexError;

// The object whose variable is being accessed (the current array container of the interpreter):
// the container of a new array made inside the variable, and the array against which "popaf"
// places its store after "pushac". Null means the global object. Set by the interpreter's variable
// instructions around element reads and cleared after.
extern KKObjectBase* g_pCurrentVariableOwner;
// The array whose item address was last handed out for writing; every item read clears it.
extern RefDynamicArrayOfRValue* g_pWrittenArray;

// Stores source into destination[index] (the whole destination for ARRAY_INDEX_NO_INDEX), making,
// growing and copying-on-write the array as needed. A negative index stores nothing and leaves the
// pending record.
void RValue_SetElement(RValue* destination, RValue* source, KKObjectBase* self, int32_t index);
// The item store of RValue_SetElement on a given array: no copy-on-write, no new array, no owner
// stamp. A null array stores nothing and leaves the pending record.
void Array_SetValue(RefDynamicArrayOfRValue** array, RValue* source, KKObjectBase* self, int32_t index);
// Stores into a cell: through the setter when the cell holds a native "Property" object, else a
// copy of the source replaces the cell's content (a cell stored into itself is left as it is).
void RValue_StoreValue(RValue* cell, RValue* source, KKObjectBase* self, int32_t index);
// Reads a cell: the getter's result when it holds a native "Property" object, else a copy.
void RValue_ReadProperty(RValue* destination, RValue* source, KKObjectBase* self, int32_t index);
// The item to write, making the value an array and copying a shared one first; null for a
// negative index, an immutable array or when the storage cannot grow.
RValue* RValue_GetArrayItemForWrite(RValue* value, int32_t index);
// The item when the value is an array and the index is inside it, else null.
RValue* RValue_GetArrayItemForRead(RValue* value, int32_t index);
// destination = source with arrays cloned for the current owner; destination is not released.
void RValue_CopyCloningArrays(RValue* destination, const RValue* source);

// Fills the pending record for a bad index of an array of the given length (0: not an array).
void VariableIndexError_Set(int32_t index, int32_t length);
// Raises "Variable Index [%d] out of range [%d]" for a pending record and clears it; false when
// nothing was pending.
bool VariableIndexError_Raise();
