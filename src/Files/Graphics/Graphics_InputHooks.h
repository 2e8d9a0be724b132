#pragma once
// Graphics' side of what input needs of the window: window points in GUI and room coordinates.

// Fills every entry of input's window hooks (start-up).
void Graphics_InstallInputHooks();
// True when every entry is graphics' own.
bool Graphics_InputHooksInstalled();
