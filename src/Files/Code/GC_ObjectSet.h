#pragma once
// Object sets: the engine's hash map keyed by object pointer, the value being the same object.

#include "Platform/Hash.h"

#include <cstdint>

class KKObjectBase;

// ((p >> 6) x 7 + 1) in 32 bits; the map keeps the low 31 bits.
inline uint32_t Hash_Ptr(KKObjectBase* p)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) >> 6) * 7u + 1u;
}

inline bool Hash_ObjectEquals(KKObjectBase* a, KKObjectBase* b)
{
    return a == b;
}

using GCObjectSet = CHashMap<KKObjectBase*, KKObjectBase*, Hash_Ptr, Hash_ObjectEquals>;

bool GCObjectSet_Contains(const GCObjectSet* set, KKObjectBase* object);
void GCObjectSet_Insert(GCObjectSet* set, KKObjectBase* object);
// Removes the object (backward shift); false when it was not in the set.
bool GCObjectSet_Remove(GCObjectSet* set, KKObjectBase* object);
// After a removal: a set less than a quarter full is rebuilt at the smallest power of two not
// below max(used x 1.6666666, 8).
void GCObjectSet_Shrink(GCObjectSet* set);
// Rebuilds the set at the given power-of-two capacity, keeping its entries.
void GCObjectSet_Rehash(GCObjectSet* set, int32_t capacity);
