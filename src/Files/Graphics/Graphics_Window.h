#pragma once
// The game window.

#include <cstdint>

// Resets the window and view-to-port records (early initialisation).
void GR_Window_ResetViews();
// Creates the main window with the general settings' window size.
void GR_Window_Create(uint32_t width, uint32_t height);
// Destroys the main window and marks it gone (shutdown).
void GR_Window_Destroy();
