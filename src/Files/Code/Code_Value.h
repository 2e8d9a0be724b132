#pragma once
// The script value record and the primitive operations every other part performs on it.

#include "Files/Code/Code_String.h"

#include <cstdint>

class RefDynamicArrayOfRValue;
class KKObjectBase;

enum RValueKind : uint32_t {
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
// Property attribute bits of a value stored as a property.
constexpr uint32_t RVALUE_FLAG_ENUMERABLE = 1;
constexpr uint32_t RVALUE_FLAG_CONFIGURABLE = 2;
constexpr uint32_t RVALUE_FLAG_WRITABLE = 4;
// Bit 3 of the flags of a kind-6 value: the value owns its object and deletes it on release.
constexpr uint32_t RVALUE_FLAG_OWNS_OBJECT = 8;

struct RValue {
    union {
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
static_assert(offsetof(RValue, flags) == 8 && offsetof(RValue, kind) == 12, "RValue field order is fixed");

inline uint32_t RValue_Kind(const RValue& v)
{
    return v.kind & KIND_MASK;
}

// Kinds 1, 2 and 6 hold a counted or traced reference.
inline bool RValue_IsRefKind(uint32_t kindWord)
{
    return ((0x46u >> (kindWord & 31)) & 1) != 0;
}

// The reference work of the three reference kinds, out of line so that the inline steps stay small.
void RValue_FreeRef(RValue* v);
// Takes the reference of an array or object value: count, owner stamp, write barrier.
void RValue_TakeTracedRef(RValue* v);

// Releases what the value owns. Kind and flags stay; callers that go on using the record reset it.
inline void RValue_Free(RValue* v)
{
    if (RValue_IsRefKind(v->kind))
        RValue_FreeRef(v);
}

// Releases the value and leaves it undefined.
inline void RValue_SetUndefined(RValue* v)
{
    if (RValue_IsRefKind(v->kind))
        RValue_FreeRef(v);
    v->v64 = 0;
    v->flags = 0;
    v->kind = KIND_UNDEFINED;
}

// Releases the value and makes it the number.
inline void RValue_SetNumber(RValue* v, double number)
{
    RValue_SetUndefined(v);
    v->val = number;
    v->kind = KIND_NUMBER;
}

// Copies the payload of a reference kind and takes the reference; kind and flags are the caller's.
inline void RValue_CopyRef(RValue* dst, const RValue* src)
{
    const uint32_t kind = src->kind & KIND_MASK;
    if (kind == KIND_STRING) {
        dst->pRefString = src->pRefString;
        if (dst->pRefString != nullptr)
            dst->pRefString->Inc();
    } else if (kind == KIND_ARRAY || kind == KIND_OBJECT) {
        RValue taken = *src;
        RValue_TakeTracedRef(&taken);
        dst->ptr = taken.ptr;
    }
}

// dst = src with references. The new reference is taken before the old content is released, so a
// value copied onto itself, or from something that the release frees, stays sound.
inline void RValue_Copy(RValue* dst, const RValue* src)
{
    RValue s = *src;
    if (RValue_IsRefKind(s.kind)) {
        if ((s.kind & KIND_MASK) == KIND_STRING) {
            if (s.pRefString != nullptr)
                s.pRefString->Inc();
        } else
            RValue_TakeTracedRef(&s);
    }
    if (RValue_IsRefKind(dst->kind))
        RValue_FreeRef(dst);
    *dst = s;
}

// Replaces the value with a new string made from the text (kind 1, flags 0).
void KKSetString(RValue* v, const char* text);
// The same from the first length bytes, cut at a zero byte among them; the text is copied once,
// into a block of its own length.
void KKSetStringBytes(RValue* v, const char* bytes, size_t length);

// "number", "string", ... as error messages print them; "unknown" above 15 and for unset.
const char* RValue_KindName(const RValue* v);

// The value lock ("MemoryManagerMutex", its own lock): guards string releases.
void MemoryManager_Lock();
void MemoryManager_Unlock();
