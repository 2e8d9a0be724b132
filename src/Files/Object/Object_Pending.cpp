#include "Files/Object/Object_Pending.h"

int64_t g_EventPassCounter = 0;
PointerList g_ChangedInstances;
PointerList g_ActivationChanges;
PointerList g_DepthChanges;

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
