#pragma once
// Platform hooks that other platforms fill and this one leaves empty, and the orientations the
// game's settings allow, which the orientation lock is handed.

void OS_PlatformInit();
void OS_PlatformEnd();
void OS_Shutdown();
// "OrientLandscape", "OrientLandscapeFlipped", "OrientPortrait" and "OrientPortraitFlipped" of
// "options.ini": what the settings lock at start-up and an unlocking os_lock_orientation gives back.
struct OS_AllowedOrientations {
    bool landscape = true;
    bool landscapeFlipped = true;
    bool portrait = true;
    bool portraitFlipped = true;
};
extern OS_AllowedOrientations g_AllowedOrientations;

// The orientations allowed, in the order the ini settings pass them.
void OS_LockOrientation(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
int OS_GetOrientation(); // 0
void OS_PowerSaveEnable(bool enable);
void Analytics_Event(const char* name);
void Analytics_EventExt(const char* name);
void Cloud_Save(const char* data, const char* description);
void Cloud_Synchronise();
double Shop_LeaveRating(); // 0
