#pragma once
// The graphics device: its start and release, frames and texture pages.

#include <cstdint>

// What the drawing above the device does at the device's frame points: its set-up when a device
// starts, the start of each frame, and its overlay over each finished frame before it is shown.
// Start-up fills them (Runner_InstallServices); an entry left empty does nothing.
struct DeviceFrameHooks {
    void (*deviceStarted)() = nullptr;
    void (*frameBegun)() = nullptr;
    void (*frameFinished)() = nullptr;

    bool operator==(const DeviceFrameHooks&) const = default;
};

extern DeviceFrameHooks g_DeviceFrameHooks;

// Starts the device on the main window (off-screen when there is none); false, with the reason on
// the error console, when it cannot be made.
bool GR_D3D_InitDevice(void* window, uint32_t width, uint32_t height, uint32_t flags);
// The multisample counts the device supports (Graphics_DisplayM's mask); a device put off until
// first use is made for it.
int32_t GR_Display_MultisampleMask();
// The device's remaining set-up after the built-in background and sprite textures.
void GR_D3D_LateInit();
// Begins a device frame.
void GR_BeginFrame();
// Ends the device frame: draws what is pending and presents when asked to.
void GR_EndFrame(bool present);
// After the device was lost: releases everything made on it and makes the device, the built-in
// programs, state objects and render states again at the same size; false, said on the debug
// console, when no device can be made.
bool GR_Display_RecoverDevice();
// Releases the render state and the device (shutdown).
void GR_ReleaseDevice();
// Frees the texture pages (shutdown).
void Texture_FreeAll();
