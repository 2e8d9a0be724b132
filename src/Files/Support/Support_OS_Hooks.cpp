/*
 * Defines platform hooks that do nothing or return zero, plus the one shared record of allowed
 * orientations, in which every direction starts out allowed.
 */
#include "Files/Support/Support_OS_Hooks.h"

OS_AllowedOrientations g_AllowedOrientations;

void OS_PlatformInit() {}

void OS_PlatformEnd() {}

void OS_Shutdown() {}

void OS_LockOrientation(bool, bool, bool, bool) {}

int OS_GetOrientation()
{
    return 0;
}

void OS_PowerSaveEnable(bool) {}

void Analytics_Event(const char*) {}

void Analytics_EventExt(const char*) {}

void Cloud_Save(const char*, const char*) {}

void Cloud_Synchronise() {}

double Shop_LeaveRating()
{
    return 0.0;
}
