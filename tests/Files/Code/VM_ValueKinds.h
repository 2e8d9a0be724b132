#pragma once
// The kinds of value the interpreter tests feed the inline forms, owned for one test.

#include "Files/Code/Code_Object.h"
#include "VM_TestSupport.h"

#include <initializer_list>
#include <vector>

namespace vmrun {
inline RValue Int64Value(int64_t v)
{
    return VM_MakeValue(KIND_INT64, v);
}

// A number, an int64, undefined, a string (whose reference count the tests watch) and a struct,
// which most inline forms leave to the handlers.
class ValueKinds {
public:
    struct Case {
        const char* name;
        RValue z;
    };

    explicit ValueKinds(const char* label)
    {
        KKSetString(&text, label);
        object.pObj = m_inner;
    }
    ~ValueKinds()
    {
        RValue_Free(&text);
        KKObjectBase::FreeObject(m_inner, false);
    }
    ValueKinds(const ValueKinds&) = delete;
    ValueKinds& operator=(const ValueKinds&) = delete;

    std::vector<Case> Cases(std::initializer_list<Case> more = {}) const
    {
        std::vector<Case> cases = {{"number", Number(2.5)}, {"int64", Int64Value(-7)}};
        cases.insert(cases.end(), more);
        cases.insert(cases.end(), {{"undefined", Undefined()}, {"string", text}, {"struct", object}});
        return cases;
    }

    RValue text = Undefined();
    RValue object = VM_MakeValue(KIND_OBJECT);

private:
    KKObjectBase* m_inner = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
};
} // namespace vmrun
