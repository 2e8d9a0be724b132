#pragma once
// The maker-prefixed family: the operating-system built-ins ("virtual_key_add", ...) and the stubs of
// other platforms' names, ending with the internal functions of the language runtime.

void InitKikoFunctions();
// virtual_key_add and the other on-screen key functions.
void InitVirtualKeyFunctions();
// application_surface_enable, the GUI layer's size and the mouse in GUI coordinates.
void InitAppSurfaceFunctions();
// video_open, video_draw and the other video functions.
void InitVideoFunctions();
