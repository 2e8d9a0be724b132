#pragma once
// The script value record and the primitive operations every other part performs on it.

#include <cstdint>

struct RefString;
class RefDynamicArrayOfRValue;
class KKObjectBase;

enum RValueKind : uint32_t
{
    KIND_NUMBER = 0,
    KIND_STRING = 1,
    KIND_ARRAY = 2,
    KIND_PTR = 3,
    KIND_VEC3 = 4,
    KIND_UNDEFINED = 5,
    KIND_OBJECT = 6,
    KIND_INT32 = 7,
    KIND_VEC4 = 8,
    KIND_VEC44 = 9,
    KIND_INT64 = 10,
    KIND_ACCESSOR = 11,
    KIND_NULL = 12,
    KIND_BOOL = 13,
    KIND_ITERATOR = 14,
    KIND_REF = 15,
    KIND_UNSET = 0x00FFFFFF,
};

constexpr uint32_t KIND_MASK = 0x00FFFFFF;
// Bit 3 of the flags of a kind-6 value: the value owns its object and deletes it on release.
constexpr uint32_t RVALUE_FLAG_OWNS_OBJECT = 8;

struct RValue
{
    union
    {
        double val;
        int32_t v32;
        int64_t v64;
        void* ptr;
        RefString* pRefString;
        RefDynamicArrayOfRValue* pArray;
        KKObjectBase* pObj;
    };
    uint32_t flags;
    uint32_t kind;
};
static_assert(sizeof(RValue) == 16, "RValue is part of the extension interface");

inline uint32_t RValue_Kind(const RValue& v)
{
    return v.kind & KIND_MASK;
}

// Kinds 1, 2 and 6 hold a counted or traced reference.
inline bool RValue_IsRefKind(uint32_t kindWord)
{
    return ((0x46u >> (kindWord & 31)) & 1) != 0;
}
