#pragma once
// What the array rows share: telling arrays apart, following the engine's own item references,
// and writing an array in place under its own owner stamp.

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Value.h"

#include <cstddef>
#include <vector>

class CInstance;

// The array of a value whose whole kind word is 2; null otherwise.
inline RefDynamicArrayOfRValue* ArrayOfKindWord(const RValue* value)
{
    return value->kind == KIND_ARRAY ? value->pArray : nullptr;
}

// The array of a value of kind 2 (flag bits ignored); null otherwise.
inline RefDynamicArrayOfRValue* ArrayOfKind(const RValue* value)
{
    return RValue_Kind(*value) == KIND_ARRAY ? value->pArray : nullptr;
}

// A reference argument (kind 3) is followed to the value it points to when that is an item of the
// array whose item address the engine last handed out; any other pointer is not followed, so a
// script cannot forge one. Other kinds come back as they are.
RValue* ArrayFollowReference(RValue* value);

// The script object behind a built-in's self or other.
inline KKObjectBase* ArrayCaller(CInstance* instance)
{
    return reinterpret_cast<KKObjectBase*>(instance);
}

// While it lives, the array's own stamp is the current owner, so that writes change that array.
class ArrayOwnerScope {
public:
    explicit ArrayOwnerScope(const RefDynamicArrayOfRValue* array) : m_saved(g_CurrentArrayOwner)
    {
        g_CurrentArrayOwner = array->m_owner;
    }
    ~ArrayOwnerScope() { g_CurrentArrayOwner = m_saved; }
    ArrayOwnerScope(const ArrayOwnerScope&) = delete;
    ArrayOwnerScope& operator=(const ArrayOwnerScope&) = delete;

private:
    int64_t m_saved;
};

// Values held for the length of a call, released however the call ends.
class ArrayHeldValues {
public:
    explicit ArrayHeldValues(size_t count) : m_values(count, RValue{{0}, 0, KIND_UNDEFINED}) {}
    ~ArrayHeldValues()
    {
        for (RValue& value : m_values)
            RValue_SetUndefined(&value);
    }
    ArrayHeldValues(const ArrayHeldValues&) = delete;
    ArrayHeldValues& operator=(const ArrayHeldValues&) = delete;
    RValue& operator[](size_t i) { return m_values[i]; }

private:
    std::vector<RValue> m_values;
};

// The value at the index becomes an array (the old value released) unless it is one; returns it.
RefDynamicArrayOfRValue* ArrayMakeItemArray(RefDynamicArrayOfRValue* outer, RValue* item);
