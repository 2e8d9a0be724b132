#include "Files/Runner/Runner_Globals.h"

#include "Files/Code/Code_ErrorText.h"

bool g_QuitRequested = false;

uint32_t g_SchedulerPeriod = 0;
bool g_SchedulerPeriodSet = false;
int32_t g_SavedSleepMargin = 0;
// The scheduler here is the kernel's own; any period from 1 ms to a second is accepted.
uint32_t g_TimerPeriodMin = 1;
uint32_t g_TimerPeriodMax = 1000000;

TErrStreamConsole* Runner_ErrorStreamConsole()
{
    static TErrStreamConsole console;
    return &console;
}
