/*
 * Records the addresses held in the curve or sequence table at construction, and later destroys
 * whatever the table holds beyond them.
 */
#include "Files/TimeLine/Sequence_TableSnapshot.h"

#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Teardown.h"

#include <vector>

namespace {
template <typename T> std::unordered_set<const T*> Occupied(T* const* slots, int32_t capacity)
{
    std::unordered_set<const T*> held;
    for (int32_t i = 0; i < capacity; ++i)
        if (slots[i] != nullptr)
            held.insert(slots[i]);
    return held;
}

// The objects of the slots that the snapshot did not hold.
template <typename T> std::vector<T*> Added(T* const* slots, int32_t capacity, const std::unordered_set<const T*>& held)
{
    // Gathered into a separate list, because the destroy calls empty slots while the caller loops.
    // With A held and slots now {A, null, B}, the list is {B}.
    std::vector<T*> added;
    for (int32_t i = 0; i < capacity; ++i)
        if (slots[i] != nullptr && held.count(slots[i]) == 0)
            added.push_back(slots[i]);
    return added;
}
} // namespace

CurveTableSnapshot::CurveTableSnapshot()
    : m_curves(Occupied(g_AnimCurveManager.curves, g_AnimCurveManager.curveCapacity))
{
}

void CurveTableSnapshot::DropAddedCurves() const
{
    // Array and capacity are read again here, since loading may have grown the table and moved it;
    // comparing addresses rather than slot numbers is unaffected by that.
    for (CAnimCurve* curve : Added(g_AnimCurveManager.curves, g_AnimCurveManager.curveCapacity, m_curves))
        AnimCurveManager_Destroy(&g_AnimCurveManager, curve);
}

SequenceTableSnapshot::SequenceTableSnapshot()
    : m_sequences(Occupied(g_SequenceManager.sequences, g_SequenceManager.sequenceCapacity))
{
}

void SequenceTableSnapshot::DropAddedSequences() const
{
    for (CSequence* sequence : Added(g_SequenceManager.sequences, g_SequenceManager.sequenceCapacity, m_sequences))
        SequenceManager_Destroy(&g_SequenceManager, sequence);
}
