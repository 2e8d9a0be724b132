/*
 * Holds one process-wide flag, false until set, behind a getter and setter.
 */
#include "Files/Run/Run_Rollback.h"

namespace {
bool s_rollbackActive = false;
} // namespace

bool Run_IsRollbackActive()
{
    return s_rollbackActive;
}

void Run_SetRollbackActive(bool active)
{
    s_rollbackActive = active;
}
