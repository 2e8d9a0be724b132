/*
 * Defines the pending lists and counters that passes over instances share. The lists hold plain
 * pointers, so an instance must be taken off all three before it is freed.
 */
#include "Files/Object/Object_Pending.h"

int64_t g_EventPassCounter = 0;
PointerList g_ChangedInstances;
PointerList g_ActivationChanges;
PointerList g_DepthChanges;
int32_t g_DestroyedCount = 0;
int32_t g_DeferredDestroyCount = 0;

void Run_RemoveInstanceFromLists(CInstance* instance)
{
    PointerList_Remove(&g_ActivationChanges, instance);
    PointerList_Remove(&g_DepthChanges, instance);
    PointerList_Remove(&g_ChangedInstances, instance);
}

void Object_ClearPendingLists()
{
    PointerList_Free(&g_ChangedInstances);
    PointerList_Free(&g_ActivationChanges);
    PointerList_Free(&g_DepthChanges);
}
