#pragma once
// The device the graphics side draws through, and its start and stop: starting on a device sets up
// the state objects, the vertex builder, the matrices and the render states; stopping releases
// everything made on it.

#include <cstdint>

namespace host {
class GpuDevice;
}

// The interpolate option of the game's window options (linear texture filtering by default).
extern bool g_DisplayInterpolate;

// The current device; null before start-up and after shutdown.
host::GpuDevice* GR_D3D_GetDevice();
// A device put off until first use: GR_D3D_GetDevice calls maker once, when no device is there yet;
// null forgets it.
void GR_D3D_SetDeviceMaker(void (*maker)());
// The device when it is made, without making one that was put off.
host::GpuDevice* GR_D3D_PeekDevice();
// Makes the device current and builds everything the engine keeps on it.
void GR_D3D_StartOnDevice(host::GpuDevice* device);
// Releases everything the engine made on the current device and forgets it.
void GR_D3D_StopDevice();

// The multisample mask of a device: bit n for each of 2, 4, 8 and 16 samples that both colour
// and depth-stencil targets support.
int32_t GR_Display_ProbeMultisample(const host::GpuDevice& device);
// The mask of the device started last (0 without one).
extern int32_t g_DisplayAAMask;

// Reports a failed device call on the debug console with the call's text and where it was made.
void GR_D3D_ReportFailure(const char* call, int32_t line, const char* file);

// The display: what the game asked for and what the window shows.
struct DisplayState {
    bool fullscreenRequested = false; // what the game asked for
    bool swapChainFullscreen = false; // what the window actually is
    bool fullscreenStyle = false;     // the reset has put the window in the fullscreen style
    int32_t displayWidth = 0;         // the first screen's size; the screen's after going fullscreen
    int32_t displayHeight = 0;
    int32_t multisampleLevel = 0; // chosen by display_reset; 0 = none
};

extern DisplayState g_Display;

// The start state (device start): the display size from the first screen, or the game's size
// when there is none, and the fullscreen request of the game's options.
void GR_Display_InitState(bool fullscreen, int32_t gameWidth, int32_t gameHeight);
int32_t GR_Display_GetWidth();
int32_t GR_Display_GetHeight();
// The size of the screen that shows the window (the first screen without a window; the display
// size without any screen).
void GR_Display_GetMonitorSize(int32_t* width, int32_t* height);
// The size the game draws at: the device's back buffer, or the configured size without a device.
int32_t GR_Display_GetBackBufferWidth();
int32_t GR_Display_GetBackBufferHeight();
// Keeps a level (its low 8 bits) only when it shares a bit with the multisample mask.
void GR_Display_SetAntiAliasLevel(int32_t level);
// Gives the back buffer its new size and the window the fullscreen state asked for; a window that
// refuses fullscreen stays windowed and says so. No pending window size is left.
void GR_Display_CreateSwapChain(int32_t width, int32_t height);
