#pragma once
// The graphics device: its start and release, frames, texture pages, shaders and render states.

#include <cstdint>

// Starts the device on the main window; false when it cannot be made.
bool GR_D3D_InitDevice(void* window, uint32_t width, uint32_t height, uint32_t flags);
// The device's remaining set-up after the built-in background and sprite textures.
void GR_D3D_LateInit();
// Begins a device frame.
void GR_BeginFrame();
// Releases the render state and the device (shutdown).
void GR_ReleaseDevice();
// Frees the texture pages (shutdown).
void Texture_FreeAll();
// Frees the shaders and effect instances (shutdown).
void Shader_FreeAll();

// The render states and their 32-deep stack.
class RenderStateManager {
public:
    // Saves the current states (game preparation).
    void PushStates();
};

extern RenderStateManager g_RenderStateManager;
