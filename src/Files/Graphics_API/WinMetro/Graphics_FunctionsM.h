#pragma once
// The device side of everything that is not a vertex batch: the translation of render and sampler
// states into the device state block, the viewport, clears, and reading and writing pixels.

#include <cstdint>

class GraphicsRecorder;
struct TexturePage;

void GR_D3D_SetRenderState(int32_t key, uint32_t value);
void GR_D3D_SetSamplerState(int32_t stage, int32_t field, uint32_t value);
void GR_D3D_SaveDeviceState();
void GR_D3D_RestoreDeviceState();
void GR_D3D_ResetDeviceState();
constexpr int32_t GR_D3D_GetFogKind()
{
    return 1;
}

// The device-side lights of the built-in lit program; colours are 0xBBGGRR, taken with alpha 1. An
// index outside 0 to 7 is ignored.
void GR_D3D_SetDirectionalLight(int32_t index, float x, float y, float z, uint32_t colour);
void GR_D3D_SetPointLight(int32_t index, float x, float y, float z, float range, uint32_t colour);
void GR_D3D_EnableLight(int32_t index, bool on);
void GR_D3D_SetAmbientLight(uint32_t colour);

void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h);
// Flag 1 clears colour (0xAABBGGRR), flag 2 depth and stencil.
void GR_D3D_Clear(uint32_t colour, float depth, int32_t stencil, int32_t flags);
// Copies a render-target page onto the rectangle (x, y, w, h) of the back buffer, scaled to fit it
// (filtered or to the nearest pixel), as an opaque quad drawn over the rectangle with the page
// sampled that way would leave it: only while the back buffer is drawn to, through a viewport of
// all of it, with no shader of the game's and every colour channel written. False, with nothing
// done, otherwise.
bool GR_D3D_CopyPageToBackBuffer(const TexturePage* page, int32_t x, int32_t y, int32_t w, int32_t h, bool filtered);

// w x h x 4 bytes of RGBA8, rows top to bottom, pixels outside the texture zero; null when the
// rectangle misses the texture. The caller frees with delete[].
uint8_t* GR_D3D_ReadTexturePixels(TexturePage* texture, int32_t x, int32_t y, int32_t w, int32_t h);
// The same from what is drawn to now: the texture in render-target slot 0, else the back buffer.
uint8_t* GR_D3D_ReadScreenPixels(int32_t x, int32_t y, int32_t w, int32_t h);
void GR_D3D_WriteTexturePixels(const uint8_t* pixels, TexturePage* texture, int32_t x, int32_t y, int32_t w, int32_t h);

// Sets up the device state and render states for a new device, as at start-up.
void GR_ResetRenderStates();

// Draws the rectangle (sx, sy, w, h) of the source into the target, which is drawn to now, at
// (x, y), untinted and opaque; the matrices and the viewport stay as they were.
void GR_D3D_CopyTextureRect(const TexturePage* target, int32_t x, int32_t y, TexturePage* source, int32_t sx,
                            int32_t sy, int32_t w, int32_t h);

// Draws a recording's triangle, line and point lists moved by (x, y, z) in the world, each from a
// device buffer made at its first draw; the world matrix is restored after.
void GR_D3D_DrawRecording(GraphicsRecorder* recording, float x, float y, float z);
// Releases the device buffers of the recording's three lists.
void GR_D3D_FreeRecordingBuffers(GraphicsRecorder* recording);
