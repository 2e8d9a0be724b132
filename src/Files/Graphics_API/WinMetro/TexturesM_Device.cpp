// Pages on the device: making a page's device texture from its texels with its mip levels, making
// sure it matches the mip mode, releasing it, and binding pages to the pixel stages.

#include "Files/Base/Console.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/Graphics_TextureGroup.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/StateManagerM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/TexturesM_Blob.h"
#include "Host/Gpu/GpuDevice.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int32_t kLargestDimension = 16384;
constexpr int32_t kStages = 8;
// The sampler state whose value is passed on as the mip mode.
constexpr uint32_t kMipEnableState = 9;

// The page each stage shows, not owned. Null stands for the default texture, or for nothing bound
// yet when the stage is stale.
TexturePage* s_stages[kStages] = {};
// A stage whose device binding no longer shows its page (the page's texture was released, or no
// device bound anything yet): its next bind goes to the device even for the same page.
bool s_stale[kStages] = {};
// Counts every texture set on the device through BindView, the default texture included.
uint32_t s_textureSwaps = 0;

host::GpuTextureFormat DeviceFormat(int32_t format)
{
    switch (format) {
    case 1:
    case 2:
        return host::GpuTextureFormat::BC1;
    case 3:
    case 4:
        return host::GpuTextureFormat::BC2;
    case 5:
        return host::GpuTextureFormat::BC3;
    case TEXTURE_FORMAT_RGBA8:
        return host::GpuTextureFormat::RGBA8;
    case 9:
        return host::GpuTextureFormat::R16F;
    case 10:
        return host::GpuTextureFormat::R32F;
    case TEXTURE_FORMAT_B5G6R5:
        return host::GpuTextureFormat::B5G6R5;
    default:
        return host::GpuTextureFormat::Unknown;
    }
}

uint32_t BytesPerTexel(int32_t format)
{
    switch (format) {
    case TEXTURE_FORMAT_RGBA8:
    case 10:
        return 4;
    case 9:
    case TEXTURE_FORMAT_B5G6R5:
        return 2;
    default:
        return 1;
    }
}

// The longer side decides: 256 x 64 gives 9 levels, from 256 down to 1.
uint32_t FullMipCount(int32_t width, int32_t height)
{
    uint32_t levels = 1;
    for (int32_t size = std::max(width, height); size > 1; size /= 2)
        levels++;
    return levels;
}

// Builds and uploads levels 1 and on of a 32-bit texture: each texel the rounded-down average of
// the 2 x 2 block above it, or of the two neighbours along a level one texel wide or high.
void UploadMipLevels(host::GpuDevice& device, uint32_t texture, const uint8_t* level0, int32_t width, int32_t height,
                     uint32_t levels)
{
    // Sized for level 1, the largest level built here, so all later ones fit as well.
    const size_t workTexels = static_cast<size_t>(std::max(width / 2, 1)) * std::max(height / 2, 1);
    std::vector<uint8_t> buffers[2] = {std::vector<uint8_t>(workTexels * 4), std::vector<uint8_t>(workTexels * 4)};
    const uint8_t* source = level0;
    int32_t w = width, h = height;
    for (uint32_t level = 1; level < levels && (w > 1 || h > 1); level++) {
        // An odd side rounds down: 5 texels become 2, made from columns 0 to 3, and the last
        // column is left out.
        const int32_t dw = std::max(w / 2, 1), dh = std::max(h / 2, 1);
        // Levels alternate between the two buffers, so a level never overwrites the one it is
        // being averaged from. Level 1 goes into buffer 1, level 2 reads that and fills buffer 0.
        uint8_t* destination = buffers[level & 1].data();
        for (int32_t y = 0; y < dh; y++)
            for (int32_t x = 0; x < dw; x++)
                for (int32_t c = 0; c < 4; c++) {
                    auto at = [&](int32_t sx, int32_t sy) {
                        return source[(static_cast<size_t>(sy) * w + sx) * 4 + c];
                    };
                    uint32_t value;
                    // The loop stops at 1 x 1, so when one side is 1 the other is at least 2 and
                    // both neighbours exist. In the full case, bytes 10, 11, 12 and 14 add up to
                    // 47 and give 11.
                    if (w == 1)
                        value = (at(0, 2 * y) + at(0, 2 * y + 1)) >> 1;
                    else if (h == 1)
                        value = (at(2 * x, 0) + at(2 * x + 1, 0)) >> 1;
                    else
                        value = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                 at(2 * x + 1, 2 * y + 1)) >>
                                2;
                    destination[(static_cast<size_t>(y) * dw + x) * 4 + c] = static_cast<uint8_t>(value);
                }
        device.WriteTextureLevel(texture, level, destination, static_cast<uint32_t>(dw) * 4);
        source = destination;
        w = dw;
        h = dh;
    }
}

// The device must exist; the callers check that. A page without a device texture binds 0.
void BindView(int32_t stage, const TexturePage* page)
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    const uint32_t view = page != nullptr && page->deviceTexture != nullptr ? page->deviceTexture->texture : 0;
    device->SetTexture(static_cast<uint32_t>(stage), view);
    s_textureSwaps++;
}

void BindDefault(int32_t stage)
{
    TexturePage* fallback = GR_D3D_GetDefaultTexture();
    // Mode -1 accepts the texture as it is and builds a missing one with a single level, so the
    // stage's mip setting does not matter here.
    GR_D3D_EnsureTexture(fallback, true, -1);
    BindView(stage, fallback);
}
} // namespace

// Gathers texels from the blob or the pixel buffer, settles size and level count, then creates and
// fills the texture. The page must not have a device texture yet, because the pointer is
// overwritten without a release; GR_D3D_EnsureTexture sees to that.
void SetupD3DTexture(TexturePage* page, int32_t mipMode)
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    if (page == nullptr || device == nullptr)
        return;
    const bool renderTarget = page->blob == nullptr && page->pixels == nullptr;
    PageTexels texels;
    char reason[192];
    if (page->blob != nullptr) {
        if (!PageBlob_Decode(*page, texels, reason, sizeof reason))
            // A blob that does not decode draws transparent: one clear texel stands for the page.
            DebugConsole.Output("Texture page %d: %s; it draws nothing\n", page->textureId, reason);
    } else if (page->pixels != nullptr) {
        texels.data = page->pixels;
        texels.width = page->width;
        texels.height = page->height;
    }
    const bool decoded = texels.data != nullptr;
    // The size comes from the texels, not the page, because decoding may have scaled them. A blob
    // that failed to decode gets 1 x 1.
    const int32_t width = decoded ? texels.width : (renderTarget ? page->width : 1);
    const int32_t height = decoded ? texels.height : (renderTarget ? page->height : 1);
    // The page is left without a device texture, and GR_D3D_BindTexture then shows the default
    // texture in its place.
    if (width > kLargestDimension || height > kLargestDimension) {
        char message[256];
        std::snprintf(message, sizeof message,
                      "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the "
                      "maximum allowable dimension (%d)\n",
                      page->width, page->height, kLargestDimension);
        Message_Box(message);
        PageTexels_Free(texels);
        return;
    }
    if (width <= 0 || height <= 0) {
        PageTexels_Free(texels);
        return;
    }
    // The mip builder averages four separate bytes per texel, so only 32-bit pages qualify.
    const bool mippable = !renderTarget && page->format == TEXTURE_FORMAT_RGBA8;
    const bool wantMips = mipMode == 1 || (mipMode == 2 && (page->flags & TEXTURE_PAGE_MIPS_WANTED) != 0);
    uint32_t levels = 1;
    if (mippable && wantMips && decoded) {
        levels = FullMipCount(width, height);
        // The limit counts levels beyond the first: a 256 x 256 page with a limit of 3 gets min(9,
        // 4) = 4 levels. A limit of 0 leaves the full chain.
        if (page->mipLimit > 0)
            levels = std::min(levels, static_cast<uint32_t>(page->mipLimit) + 1);
    }
    uint32_t handle;
    if (renderTarget) {
        handle = device->CreateRenderTarget(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                            (page->flags & TEXTURE_PAGE_DEPTH) != 0);
    } else {
        handle = device->CreateTextureLevels(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                             DeviceFormat(page->format), levels);
        if (handle != 0) {
            const uint32_t clear = 0;
            const uint32_t pitch = static_cast<uint32_t>(width) * BytesPerTexel(page->format);
            device->WriteTextureLevel(handle, 0, decoded ? texels.data : reinterpret_cast<const uint8_t*>(&clear),
                                      pitch);
            // Still reads the decoded texels, so they may be freed only after this.
            if (levels > 1)
                UploadMipLevels(*device, handle, texels.data, width, height, levels);
        }
    }
    PageTexels_Free(texels);
    // With no DeviceTexture recorded, the next use of the page tries again.
    if (handle == 0) {
        GR_D3D_ReportFailure("GpuDevice::CreateTextureLevels", __LINE__, __FILE__);
        return;
    }
    // Mippable is recorded even when no levels were built, so that GR_D3D_EnsureTexture can tell
    // later whether a remake could add them.
    uint32_t flags = mippable ? DEVICE_TEXTURE_MIPPABLE : 0;
    if (levels > 1)
        flags |= DEVICE_TEXTURE_HAS_MIPS;
    page->deviceTexture = new DeviceTexture{handle, width, height, levels, page->format, renderTarget, flags};
    // The flag pairs this notice with the one in GR_D3D_ReleaseDeviceTexture, so each is given
    // once per stay on the device.
    if ((page->flags & TEXTURE_PAGE_RESIDENT) == 0) {
        page->flags |= TEXTURE_PAGE_RESIDENT;
        Texture_DebugUnpacked(page);
    }
}

// Builds a missing texture, or rebuilds one whose levels do not suit the mode; the unnamed flag
// has no effect. Mode -1 keeps an existing texture whatever levels it has.
void GR_D3D_EnsureTexture(TexturePage* page, bool, int32_t mipMode)
{
    if (page == nullptr)
        return;
    if (page->deviceTexture == nullptr) {
        SetupD3DTexture(page, mipMode);
        return;
    }
    const uint32_t flags = page->deviceTexture->flags;
    const bool hasMips = (flags & DEVICE_TEXTURE_HAS_MIPS) != 0;
    bool remake = false;
    if (mipMode == 1)
        remake = !hasMips && (flags & DEVICE_TEXTURE_MIPPABLE) != 0;
    else if (mipMode == 0)
        remake = hasMips;
    else if (mipMode == 2)
        remake = (page->flags & TEXTURE_PAGE_MIPS_WANTED) != 0 ? !hasMips && (flags & DEVICE_TEXTURE_MIPPABLE) != 0
                                                               : hasMips;
    if (remake) {
        // The old texture must go first, as SetupD3DTexture only sets the pointer. The texels are
        // decoded or uploaded afresh, and a render target is never remade here because it is
        // neither mippable nor has mips.
        GR_D3D_ReleaseDeviceTexture(page);
        SetupD3DTexture(page, mipMode);
    }
}

void GR_D3D_ReleaseDeviceTexture(TexturePage* page)
{
    if (page == nullptr || page->deviceTexture == nullptr)
        return;
    if ((page->flags & TEXTURE_PAGE_RESIDENT) != 0) {
        page->flags &= ~TEXTURE_PAGE_RESIDENT;
        Texture_DebugFlushed(page);
    }
    // When the device is already gone there is nothing to release on it, but the page's record is
    // still deleted below.
    if (host::GpuDevice* device = GR_D3D_GetDevice(); device != nullptr && page->deviceTexture->texture != 0)
        device->ReleaseTexture(page->deviceTexture->texture);
    delete page->deviceTexture;
    page->deviceTexture = nullptr;
    // A stage that held the page binds again at its next use.
    for (int32_t stage = 0; stage < kStages; stage++)
        if (s_stages[stage] == page) {
            // Null alone would not be enough: binding null next would look like no change and be
            // skipped. The stale mark sends that bind to the device too.
            s_stages[stage] = nullptr;
            s_stale[stage] = true;
        }
}

void GR_D3D_PrefetchTexture(TexturePage* page)
{
    if (page != nullptr)
        GR_D3D_EnsureTexture(page, true,
                             static_cast<int32_t>(g_RenderStateManager.GetSamplerState(0, kMipEnableState)));
}

void GR_D3D_SetTexture(int32_t stage, TexturePage* page)
{
    GR_D3D_BindTexture(stage, page, false);
}

void GR_D3D_BindTexture(int32_t stage, TexturePage* page, bool force)
{
    if (stage < 0 || stage >= kStages)
        return;
    // Skips a bind that would change nothing, unless the caller forces it or the device binding is
    // stale.
    if (!force && s_stages[stage] == page && !s_stale[stage])
        return;
    // Nothing is recorded without a device, so the stage does not claim a page that was never
    // bound.
    if (GR_D3D_GetDevice() == nullptr)
        return;
    if (s_stages[stage] == nullptr && page != nullptr) {
        // Sampler changes made while the stage was empty reach it now.
        g_StateObjectCache.dirty |= STATE_DIRTY_SAMPLER0 << stage;
    }
    s_stages[stage] = page;
    s_stale[stage] = false;
    if (page == nullptr) {
        BindDefault(stage);
        return;
    }
    const auto mipMode = static_cast<int32_t>(
        g_RenderStateManager.GetAppliedSamplerState(static_cast<uint32_t>(stage), kMipEnableState));
    GR_D3D_EnsureTexture(page, true, mipMode);
    // The build failed, for instance because the texture was too large or the device refused it.
    // Recording the stage as empty makes the next bind of this page try again.
    if (page->deviceTexture == nullptr) {
        s_stages[stage] = nullptr;
        BindDefault(stage);
        return;
    }
    BindView(stage, page);
}

TexturePage* GR_D3D_GetBoundTexture(int32_t stage)
{
    // A stage out of range gives null, just like a stage showing the default texture.
    return stage >= 0 && stage < kStages ? s_stages[stage] : nullptr;
}

void GR_D3D_ResetTextureStages()
{
    for (int32_t stage = 0; stage < kStages; stage++) {
        s_stages[stage] = nullptr;
        // Without a device the default texture cannot be bound, so the stage is marked stale and
        // its first bind after the device starts goes through.
        s_stale[stage] = GR_D3D_GetDevice() == nullptr;
        if (!s_stale[stage])
            BindDefault(stage);
    }
}

uint32_t GR_D3D_TextureSwapCount()
{
    return s_textureSwaps;
}

void GR_D3D_ResetTextureSwapCount()
{
    s_textureSwaps = 0;
}

void GR_D3D_UploadPagePixels(TexturePage* page)
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    if (device == nullptr || page->deviceTexture == nullptr || page->deviceTexture->texture == 0 ||
        page->pixels == nullptr)
        return;
    // Writes level 0 in full, with rows as wide as the page, padding included.
    device->WriteTextureLevel(page->deviceTexture->texture, 0, page->pixels,
                              static_cast<uint32_t>(page->width) * BytesPerTexel(page->format));
}

// The caller must pass a rectangle inside the page and a page with a pixel buffer;
// GR_D3D_UpdateTextureRect checks both.
void GR_D3D_UploadPageRect(TexturePage* page, int32_t x, int32_t y, int32_t width, int32_t height)
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    if (device == nullptr || page->deviceTexture == nullptr || page->deviceTexture->texture == 0)
        return;
    // Rows stay a full page width apart even for a narrow rectangle, hence the pitch below. In a
    // 128-wide page, (2, 3) starts at byte (3 x 128 + 2) x 4 = 1544.
    const uint8_t* first = page->pixelBuffer + (static_cast<size_t>(y) * page->width + x) * 4;
    device->WriteTexture(page->deviceTexture->texture, x, y, width, height, first,
                         static_cast<uint32_t>(page->width) * 4);
}
