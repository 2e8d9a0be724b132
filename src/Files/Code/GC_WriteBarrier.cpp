#include "Files/Code/GC_WriteBarrier.h"

#include "Files/Code/Code_Object.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_Generation.h"
#include "Files/Code/GC_State.h"

namespace {
// An object the incremental mark has still to reach: in the range, unmarked, in a generation
// the mark covers.
bool AwaitsIncrementalMark(const KKObjectBase* object)
{
    return g_GC.phase == 1 && GC_InIncrementalRange(object->m_slot) && object->m_markEpoch < g_GC.epoch &&
           object->m_generation <= g_GC.incrementalCollectedGeneration;
}
} // namespace

void GCWriteBarrier(KKObjectBase* container, KKObjectBase* stored)
{
    if (!g_GC.enabled || container == nullptr || stored == nullptr)
        return;
    bool pushed = false;
    // A container the mark has already scanned (or will not scan) would never find the object.
    if (AwaitsIncrementalMark(stored) &&
        (container->m_markEpoch >= g_GC.epoch || !GC_InIncrementalRange(container->m_slot))) {
        GC_PushMarkStack(stored, true);
        pushed = true;
    }
    if (container->m_generation <= stored->m_generation)
        return;
    // An older container refers to a younger object: remember both for the younger collections.
    if (GCGeneration* record = GC_GetGeneration(stored->m_generation))
        GCObjectSet_Insert(record->objectSet, stored);
    if (!pushed && AwaitsIncrementalMark(stored))
        GC_PushMarkStack(stored, true);
    for (int32_t g = stored->m_generation + 1; g < container->m_generation; ++g) {
        if (GCGeneration* record = GC_GetGeneration(g))
            GCObjectSet_Insert(record->objectSet, container);
    }
}
