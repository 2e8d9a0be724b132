/*
 * Plain global state: switching the rollback flag touches neither the frame counters nor the
 * managed-object guard.
 */
#include "Files/Object/Object_Rollback.h"

int64_t Run_CurrentFrame = 0;
int64_t Run_ConfirmedFrame = 0;
RollbackRestrictedSection Rollback_RestrictedSection;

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
