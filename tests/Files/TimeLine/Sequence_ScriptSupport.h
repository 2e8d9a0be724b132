#pragma once
// Reading and writing the script properties of sequence objects the way the interpreter does (through
// the prototype's accessor cell), with the errors and console lines each access gave.

#include "support/BuiltinHarness.h"
#include "support/TestValues.h"

#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_Object.h"
#include "Files/TimeLine/Sequence_ScriptAccess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct PropertyAccess {
    RValue value{}; // the result of a read; released by the record
    std::vector<std::string> errors;
    std::vector<std::string> console;

    PropertyAccess() { value.kind = KIND_UNDEFINED; }
    ~PropertyAccess() { RValue_Free(&value); }
    PropertyAccess(const PropertyAccess&) = delete;
    PropertyAccess& operator=(const PropertyAccess&) = delete;
};

inline RValue* PropertyCell(KKObjectBase* object, const char* name)
{
    RValue* cell = object->m_pPrototype != nullptr ? object->m_pPrototype->FindProperty(name) : nullptr;
    EXPECT_NE(cell, nullptr) << name;
    return cell;
}

inline void ReadProperty(PropertyAccess& access, KKObjectBase* object, const char* name,
                         int32_t index = ARRAY_INDEX_NO_INDEX)
{
    BuiltinCapture capture(&access.errors, &access.console);
    RValue_GetElement(&access.value, PropertyCell(object, name), object, index, false, false);
}

// Takes the value over.
inline void WriteProperty(PropertyAccess& access, KKObjectBase* object, const char* name, RValue value,
                          int32_t index = ARRAY_INDEX_NO_INDEX)
{
    {
        BuiltinCapture capture(&access.errors, &access.console);
        RValue_StoreValue(PropertyCell(object, name), &value, object, index);
    }
    RValue_Free(&value);
}

inline RValue ObjectRef(KKObjectBase* object)
{
    RValue v{};
    v.kind = KIND_UNDEFINED;
    ScriptAccess_SetObject(&v, object);
    return v;
}

inline RValue ObjectArray(const std::vector<KKObjectBase*>& objects)
{
    RValue v{};
    v.kind = KIND_UNDEFINED;
    ScriptAccess_SetObjectArray(&v, objects.data(), static_cast<int32_t>(objects.size()));
    return v;
}

// The objects an array value refers to; {nullptr} marks an item that is no object reference.
inline std::vector<KKObjectBase*> ObjectsOf(const RValue& value)
{
    std::vector<KKObjectBase*> objects;
    if (RValue_Kind(value) != KIND_ARRAY || value.pArray == nullptr)
        return {nullptr};
    for (int32_t i = 0; i < value.pArray->GetLength(); ++i) {
        const RValue* item = value.pArray->GetItem(i);
        objects.push_back(RValue_Kind(*item) == KIND_OBJECT ? item->pObj : nullptr);
    }
    return objects;
}
