/*
 * Answers whether a sequence or animation curve is in the global tables, and translates between
 * its index and its name. Lookups by index or name go through the managers' own Get and
 * FindByName, and a null from those becomes false, -1 or a null name. The Contains pair instead
 * compares pointers slot by slot, so the object handed in is never dereferenced.
 */
#include "Files/TimeLine/Sequence_Queries.h"

#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Tables.h"

namespace {
template <typename T> bool InSlots(T* const* slots, int32_t capacity, const T* object)
{
    // Null is refused before the scan, since it would otherwise match the first slot that holds no
    // object.
    if (object == nullptr)
        return false;
    for (int32_t i = 0; i < capacity; ++i)
        if (slots[i] == object)
            return true;
    return false;
}
} // namespace

bool SequenceManager_Exists(int32_t index)
{
    return SequenceManager_Get(&g_SequenceManager, index) != nullptr;
}

int32_t SequenceManager_Find(const char* name)
{
    const CSequence* sequence = SequenceManager_FindByName(&g_SequenceManager, name);
    return sequence != nullptr ? sequence->index : -1;
}

const char* SequenceManager_GetName(int32_t index)
{
    const CSequence* sequence = SequenceManager_Get(&g_SequenceManager, index);
    return sequence != nullptr ? sequence->name : nullptr;
}

bool SequenceManager_Contains(const CSequence* sequence)
{
    return InSlots(g_SequenceManager.sequences, g_SequenceManager.sequenceCapacity, sequence);
}

bool AnimCurveManager_Exists(int32_t index)
{
    return AnimCurveManager_Get(&g_AnimCurveManager, index) != nullptr;
}

int32_t AnimCurveManager_Find(const char* name)
{
    const CAnimCurve* curve = AnimCurveManager_FindByName(&g_AnimCurveManager, name);
    return curve != nullptr ? curve->index : -1;
}

const char* AnimCurveManager_GetName(int32_t index)
{
    const CAnimCurve* curve = AnimCurveManager_Get(&g_AnimCurveManager, index);
    return curve != nullptr ? curve->name : nullptr;
}

bool AnimCurveManager_Contains(const CAnimCurve* curve)
{
    return InSlots(g_AnimCurveManager.curves, g_AnimCurveManager.curveCapacity, curve);
}
