/*
 * Keeps a stack of colour and depth targets and carries its current entry over to the device.
 * Changes go into s_entries[s_current] and reach the device through GR_D3D_ApplyRenderTargets,
 * which turns pages into texture handles and takes them off the sampler stages. Popping, setting
 * and binding a page alone flush first, so that drawing already queued lands in the old target.
 */
#include "Files/Graphics_API/WinMetro/RenderTargetsM.h"

#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Host/Gpu/GpuDevice.h"

namespace {
RenderTargetEntry s_entries[GR_RENDER_TARGET_DEPTH] = {};
int32_t s_current = 0;

constexpr int32_t kTextureStages = 8;

// A page about to be drawn to is sampled by no stage.
void UnbindFromStages(TexturePage* page)
{
    for (int32_t stage = 0; stage < kTextureStages; stage++)
        if (GR_D3D_GetBoundTexture(stage) == page)
            GR_D3D_BindTexture(stage, nullptr, true);
}

// Makes the page's device texture when it is missing. The result is 0 for a null page or a refused
// one, and callers must tell these apart where it matters, because the device takes 0 as the back
// buffer.
uint32_t DeviceHandle(TexturePage* page)
{
    if (page == nullptr)
        return 0;
    GR_D3D_EnsureTexture(page, false, -1);
    return page->deviceTexture != nullptr ? page->deviceTexture->texture : 0;
}
} // namespace

bool GR_D3D_PushRenderTargets()
{
    // The last push that succeeds goes from entry 7 to entry 8.
    if (s_current >= GR_RENDER_TARGET_DEPTH - 1)
        return false;
    // The copy has the same targets, so nothing needs binding again.
    s_entries[s_current + 1] = s_entries[s_current];
    s_current++;
    return true;
}

bool GR_D3D_PopRenderTargets()
{
    GR_D3D_Flush();
    if (s_current > 0)
        s_current--;
    // Runs at the base too, where it binds the base entry once more.
    GR_D3D_ApplyRenderTargets();
    return true;
}

bool GR_D3D_SetRenderTarget(int32_t slot, TexturePage* page)
{
    GR_D3D_Flush();
    if (slot < 0 || slot >= GR_RENDER_TARGET_SLOTS)
        return false;
    // A page the device refused (too large, say) draws nowhere rather than into the back buffer.
    if (page != nullptr && GR_D3D_GetDevice() != nullptr && DeviceHandle(page) == 0)
        return false;
    // A refused page has returned by now, leaving the entry as it was. A null page empties the
    // slot.
    RenderTargetEntry& entry = s_entries[s_current];
    entry.colour[slot] = page;
    if (slot == 0)
        entry.depth = page;
    GR_D3D_ApplyRenderTargets();
    return true;
}

void GR_D3D_ApplyRenderTargets()
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    if (device == nullptr)
        return;
    const RenderTargetEntry& entry = s_entries[s_current];
    // Empty slots stay 0 and keep their position.
    uint32_t handles[GR_RENDER_TARGET_SLOTS] = {};
    for (int32_t slot = 0; slot < GR_RENDER_TARGET_SLOTS; slot++) {
        if (entry.colour[slot] == nullptr)
            continue;
        handles[slot] = DeviceHandle(entry.colour[slot]);
        UnbindFromStages(entry.colour[slot]);
    }
    device->SetRenderTargets(handles, GR_RENDER_TARGET_SLOTS);
}

bool GR_D3D_BindRenderTargetAlone(TexturePage* page)
{
    GR_D3D_Flush();
    host::GpuDevice* device = GR_D3D_GetDevice();
    const uint32_t handle = device != nullptr ? DeviceHandle(page) : 0;
    if (handle == 0)
        return false;
    UnbindFromStages(page);
    device->SetRenderTarget(handle);
    return true;
}

const RenderTargetEntry& GR_D3D_GetRenderTargets()
{
    // The reference points into the stack: a later push or pop does not move it to the new entry.
    return s_entries[s_current];
}

int32_t GR_D3D_RenderTargetDepth()
{
    return s_current;
}

void GR_D3D_GetRenderTargetSize(int32_t* width, int32_t* height)
{
    *width = *height = 0;
    // Read from the stack, so a page bound by GR_D3D_BindRenderTargetAlone is not counted.
    const TexturePage* first = s_entries[s_current].colour[0];
    if (first != nullptr) {
        *width = first->width;
        *height = first->height;
    } else if (const host::GpuDevice* device = GR_D3D_GetDevice()) {
        *width = static_cast<int32_t>(device->BackBufferWidth());
        *height = static_cast<int32_t>(device->BackBufferHeight());
    }
}

void GR_D3D_ResetRenderTargets()
{
    // Clearing all entries leaves no page pointer behind in the unused ones.
    for (RenderTargetEntry& entry : s_entries)
        entry = RenderTargetEntry{};
    s_current = 0;
    if (host::GpuDevice* device = GR_D3D_GetDevice())
        device->SetRenderTarget(0);
}
