#include "Files/Run/Run_Rollback.h"

#include "Files/Run/Run_Step.h"

// The flag lives in the frame-hook context, where a rollback frame hook reads it.
bool Run_IsRollbackActive()
{
    return Run_GetFrameHookContext()->rollbackRunning;
}

void Run_SetRollbackActive(bool active)
{
    Run_GetFrameHookContext()->rollbackRunning = active;
}
