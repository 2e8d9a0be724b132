#pragma once
// Operating-system services behind the built-ins: the one-frame pause event after the window
// loses focus, and facts about the machine and the user. Texts returned as char* are new blocks
// of the tracked allocator owned by the caller.

#include <cstdint>

// Pause event: requested by the window when it is deactivated, active for the next frame only.
void OS_RequestPauseEvent();
// Makes the pause event active at once, for the rest of this frame: the next update clears it
// (or keeps it a frame more when a request is waiting).
void OS_SetPauseEvent();
// Once per frame: moves a request into the active flag, or clears the flag a frame later.
void OS_UpdatePauseEvent();
// The active flag ("os_is_paused").
bool OS_IsPaused();
// Called by OS_UpdatePauseEvent; other platforms act here, this one does nothing.
void OS_PauseHook();

// The operating-system codes "os_type" answers among: this platform gives the desktop one.
enum OsType : int32_t {
    OS_TYPE_UNKNOWN = -1,
    OS_TYPE_WINDOWS = 0,
    OS_TYPE_MACOSX = 1,
    OS_TYPE_IOS = 3,
    OS_TYPE_ANDROID = 4,
    OS_TYPE_LINUX = 6,
};
double OS_GetType();   // OS_TYPE_WINDOWS: the original desktop platform ("os_type")
double OS_GetDevice(); // -1 ("os_device")
double OS_GetCPUDetails();
bool OS_IsNetworkConnected();

// The language code of the user's primary language from the language table, "--" for one
// outside it. The text is static.
const char* OS_GetLanguage();
// The code of the table's first row for a primary language identifier; "--" when none.
const char* OS_LanguageCodeOf(int primaryLanguage);
// The primary language identifier of a language code, -1 when the table has no such code.
int OS_PrimaryLanguageOf(const char* code);
// The user's country code, e.g. "DK"; empty when the locale names none.
char* OS_GetRegion();

// The system's version as major x 65536 + minor; -1 when unknown ("os_version").
double OS_GetVersion();
// This machine's identifier, or "NOT SUPPORTED".
char* OS_GetMachineId();

float DisplayGetDpiX();
float DisplayGetDpiY();

void OS_GetCPUCounts(int* cores, int* logical);
// The text of the "cpu", "cpuN", "w64", "phyM" and "ldM" JSON members, each followed by a comma.
char* OS_GetCPUJson();
// -3 idle to 3 real-time; false when the system refused or the level is out of range.
bool OS_SetProcessPriority(int priority);
