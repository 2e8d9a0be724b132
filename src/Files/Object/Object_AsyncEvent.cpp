/*
 * Passes an asynchronous event first to the sequences hook, when one is installed, and then to the
 * listed instances under a single fresh stamp.
 */
#include "Files/Object/Object_AsyncEvent.h"

#include "Files/Object/Object_EventPass.h"

namespace {
constexpr int32_t kAsyncFirst = 60;
constexpr int32_t kAsyncLast = 75;
constexpr int32_t kAsyncUnused = 65;
} // namespace

AsyncEventHooks g_AsyncEventHooks;

void Run_PerformAsyncEvent(int32_t subtype)
{
    if (subtype < kAsyncFirst || subtype > kAsyncLast || subtype == kAsyncUnused)
        return;
    if (g_AsyncEventHooks.sequences != nullptr)
        g_AsyncEventHooks.sequences(subtype);
    // Drawn after the hook returns; a rejected subtype uses up no stamp.
    const int64_t stamp = g_EventPassCounter++;
    Run_ForListedInstances(EVENT_OTHER, subtype, stamp, [&](CInstance* instance) {
        PerformEventObject(instance, instance, instance->m_objectIndex, EVENT_OTHER, subtype);
    });
}
