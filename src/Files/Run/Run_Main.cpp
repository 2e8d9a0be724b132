#include "Files/Run/Run_Main.h"

int32_t Run_PendingRoom = -1;
CRoom* Run_CurrentRoom = nullptr;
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

void Run_Reset()
{
    PointerList_Free(&g_ChangedInstances);
    PointerList_Free(&g_ActivationChanges);
    PointerList_Free(&g_DepthChanges);
    Run_CurrentRoom = nullptr;
    Run_PendingRoom = -1;
}
