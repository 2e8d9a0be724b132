#pragma once
// Value-stack slot access. Typed slots of 4 and 8 bytes sit between 16-byte values, so a slot may
// lie at any 4-byte boundary; every access goes through a byte copy.

#include "Files/Code/Code_Value.h"

#include <cstdint>
#include <cstring>

template <typename T> inline T VM_Read(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

template <typename T> inline void VM_Write(uint8_t* p, const T& value)
{
    std::memcpy(p, &value, sizeof(T));
}

// True when values at p may be read and written as RValue records in place: p lies at RValue's
// alignment, which a 4-byte slot below them (a repeat's counter) takes them off.
inline bool VM_AtValueAlignment(const uint8_t* p)
{
    return reinterpret_cast<uintptr_t>(p) % alignof(RValue) == 0;
}

inline RValue VM_MakeValue(uint32_t kind, int64_t payload = 0)
{
    RValue v;
    v.v64 = payload;
    v.flags = 0;
    v.kind = kind;
    return v;
}

inline RValue VM_MakeNumber(double d)
{
    RValue v;
    v.val = d;
    v.flags = 0;
    v.kind = KIND_NUMBER;
    return v;
}

// Releases the value held in a stack slot and leaves it undefined.
inline void VM_FreeSlot(uint8_t* p)
{
    RValue v = VM_Read<RValue>(p);
    RValue_SetUndefined(&v);
    VM_Write(p, v);
}

// Stores a built-in's result in a stack slot. The result was just written by the built-in, field by
// field or with its kind changed on its own, so it is read back a field at a time: a whole-value
// read of stores that have not landed would wait for them, where each field's read takes its value
// straight from its store.
inline uint8_t* VM_WriteCallResult(uint8_t* slot, const RValue& result)
{
    VM_Write(slot, result.v64);
    VM_Write(slot + 8, result.flags);
    VM_Write(slot + 12, result.kind);
    return slot;
}

// Releases a call's n argument slots and stores its result in the highest one (pushed when n is 0).
inline uint8_t* VM_StoreCallResult(uint8_t* sp, int32_t n, const RValue& result)
{
    for (int32_t i = 0; i < n; ++i)
        VM_FreeSlot(sp + 16 * i);
    return VM_WriteCallResult(n > 0 ? sp + 16 * (n - 1) : sp - 16, result);
}

// Number-like kinds (number, int32, int64, bool) and the conversion of a value to int32 that the
// instructions use for scopes, ids and indices; other kinds give 0.
inline bool VM_IsNumberLike(uint32_t kind)
{
    kind &= KIND_MASK;
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

int32_t VM_ValueToInt32(const RValue& v);
