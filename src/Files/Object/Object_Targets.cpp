/*
 * Decides for each named instance whether destruction is refused, skipped, deferred or done now.
 * The guard is tested before the skip, so even an already destroyed managed instance reaches the
 * error.
 */
#include "Files/Object/Object_Targets.h"

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Commands.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Object/Object_Pending.h"

void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent, bool force)
{
    Instance_ForEachTarget(target, self, other, [=](CInstance* instance) {
        const bool managed = (instance->m_instanceFlags & INSTANCE_MANAGED) != 0;
        if (managed && Rollback_RestrictedSection.depth > 0)
            KKError("Unable to destroy managed object during draw or destroy event and before the rollback start "
                    "event.");
        // Leaves only this instance: the visitor returns void, so the walk goes on to the next.
        if ((instance->m_instanceFlags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) != 0)
            return;
        if (!force && managed && Run_IsRollbackActive()) {
            // A repeated request changes nothing: the first one's frame and event choice stand,
            // and the instance is counted once.
            if ((instance->m_instanceFlags & INSTANCE_DESTROY_DEFERRED) == 0) {
                instance->m_instanceFlags |= INSTANCE_DESTROY_DEFERRED;
                ++g_DeferredDestroyCount;
                instance->m_deferredDestroyFrame = Run_GetCurrentFrame();
                if (runDestroyEvent)
                    instance->m_instanceFlags |= INSTANCE_DEFERRED_RUNS_DESTROY;
                else
                    instance->m_instanceFlags &= ~INSTANCE_DEFERRED_RUNS_DESTROY;
            }
            return;
        }
        if (!runDestroyEvent) {
            // Clean Up runs before the destroyed flag is set, so the event still sees an instance
            // not marked destroyed.
            PerformInstanceEvent(instance, instance, EVENT_CLEANUP, 0);
            instance->m_instanceFlags |= INSTANCE_DESTROYED;
            ++g_DestroyedCount;
            return;
        }
        Command_Destroy(instance);
    });
}
