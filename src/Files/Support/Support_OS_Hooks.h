#pragma once
// Platform hooks that other platforms fill and this one leaves empty.

void OS_PlatformInit();
// The orientations allowed, in the order the ini settings pass them.
void OS_LockOrientation(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
int OS_GetOrientation(); // 0
void OS_PowerSaveEnable(bool enable);
void Analytics_Event(const char* name);
void Analytics_EventExt(const char* name);
void Cloud_Save(const char* data, const char* description);
void Cloud_Synchronise();
double Shop_LeaveRating(); // 0
