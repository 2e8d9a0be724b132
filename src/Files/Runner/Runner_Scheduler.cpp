/*
 * Keeps at most one scheduler period in force, restoring the saved sleep margin before a new one
 * is saved and lowered.
 */
#include "Files/Runner/Runner_Scheduler.h"

#include "Files/Base/Console.h"
#include "Files/Runner/Runner_Globals.h"
#include "Host/Os/Clock.h"

#include <algorithm>

void SetSchedulerResolution(uint32_t ms)
{
    if (g_SchedulerPeriodSet) {
        g_SchedulerPeriodSet = false;
        DebugConsole.Output("Unsetting previous scheduler resolution of %d\n", static_cast<int32_t>(g_SchedulerPeriod));
        Timing_SetSleepMargin(g_SavedSleepMargin);
    }
    if (ms == 0)
        return;
    uint32_t period = std::max(std::min(ms, g_TimerPeriodMax), g_TimerPeriodMin);
    g_SchedulerPeriod = period;
    g_SchedulerPeriodSet = true;
    DebugConsole.Output("Setting scheduler resolution to %d\n", static_cast<int32_t>(period));
    g_SavedSleepMargin = Timing_GetSleepMargin();
    // The margin is never raised: a saved 10 with a period of 4 becomes 4, with a period of 20 it
    // stays 10.
    Timing_SetSleepMargin(
        static_cast<int32_t>(std::min(static_cast<int64_t>(g_SavedSleepMargin), static_cast<int64_t>(period))));
}

uint32_t GetSchedulerResolution()
{
    return g_SchedulerPeriodSet ? g_SchedulerPeriod : 0xFFFFFFFF;
}
