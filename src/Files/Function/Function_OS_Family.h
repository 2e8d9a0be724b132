#pragma once
// The parts of the operating-system family and the helpers their built-ins share.

#include "Files/Code/Code_Value.h"

#include <cstdint>

// Registration of each part, in the order InitOSFunctions calls them.
void InitOSInputFunctions();
void InitOSSystemFunctions();
void InitOSUrlFunctions();
void InitOSMouseFunctions();
void InitOSInfoFunctions();
void InitOSCloudFunctions();

// "os_get_info"'s starting point: the id of a new ds_map holding the video adapter's description,
// ids and memory sizes and the graphics device's pointers (empty, 0 and null before a device
// records them, and always when headless); built under "DsMutex". -1 when no map can be made.
int32_t OS_GetVideoInfo();

// False, after raising "Illegal argument count", when a call passes fewer arguments than the
// built-in reads, so that no argument past the list is ever read.
bool OS_HasArguments(int32_t argc, int32_t needed);

// The result becomes a string of the text, which is then freed (tracked allocator); null gives
// the empty string.
void OS_SetTextAndFree(RValue* result, char* text);
