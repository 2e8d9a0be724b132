#pragma once
// The back end's render-target stack: nine entries (0 is the base), each naming the pages bound as
// the four colour targets and the depth target; an entry with no page draws to the back buffer.

#include <cstdint>

struct TexturePage;

constexpr int32_t GR_RENDER_TARGET_SLOTS = 4;
constexpr int32_t GR_RENDER_TARGET_DEPTH = 9;

struct RenderTargetEntry {
    TexturePage* colour[GR_RENDER_TARGET_SLOTS];
    TexturePage* depth;
};

// False when all nine entries are in use; else the current entry is copied into the next one.
bool GR_D3D_PushRenderTargets();
// Flushes and goes back one entry (never below the base); always true.
bool GR_D3D_PopRenderTargets();
// Flushes; puts the page into a colour slot (0 to 3) of the current entry and binds the entry.
// Slot 0 also names the depth target. False for another slot or a page the device cannot make.
bool GR_D3D_SetRenderTarget(int32_t slot, TexturePage* page);
// Binds the current entry's targets on the device.
void GR_D3D_ApplyRenderTargets();
// Binds one page on the device as the only colour target (with its own depth buffer), leaving the
// stack as it is; GR_D3D_ApplyRenderTargets binds the entry again. False, binding nothing, when the
// device has no texture for the page.
bool GR_D3D_BindRenderTargetAlone(TexturePage* page);
const RenderTargetEntry& GR_D3D_GetRenderTargets();
int32_t GR_D3D_RenderTargetDepth();
// The size of what is drawn to now: the first colour target's, or the back buffer's.
void GR_D3D_GetRenderTargetSize(int32_t* width, int32_t* height);
// Empties the stack back to a base entry that draws to the back buffer (device start and stop).
void GR_D3D_ResetRenderTargets();
