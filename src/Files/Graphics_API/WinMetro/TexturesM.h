#pragma once
// The backend texture record that the batcher and the state objects bind: a device texture with its
// size. Stage bindings are tracked so sampler changes reach only stages that sample a texture.

#include <cstdint>

struct GR_Texture {
    uint32_t handle; // device texture
    int32_t width;
    int32_t height;
};

// An RGBA8 texture with the pixels (rows top to bottom, may be null); null without a device.
GR_Texture* GR_Texture_Create(int32_t width, int32_t height, const void* pixels, bool renderTarget);
// Flushes the batcher, unbinds and frees the texture.
void GR_Texture_Free(GR_Texture* texture);
// Binds the texture (or none) to a pixel stage 0..7.
void GR_D3D_SetTexture(int32_t stage, GR_Texture* texture);
GR_Texture* GR_D3D_GetBoundTexture(int32_t stage);
// Forgets every binding (device start and stop).
void GR_D3D_ResetTextureBindings();
