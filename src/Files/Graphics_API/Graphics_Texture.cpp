/*
 * Keeps one table that turns small integer ids into back-end texture pages. Each creation route
 * gets a page from the back end or the caller and ends in Adopt, which picks a slot, writes the id
 * into the page and records the image size beside the reciprocal of the page size. Lookups by id
 * go through GR_Texture_Exists, so bad and freed ids fail alike. Freeing a texture opens its slot
 * for reuse but leaves the entry in place, so the other ids do not shift.
 */
#include "Files/Graphics_API/Graphics_Texture.h"

#include "Files/Graphics_API/Graphics_Bitmap32.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

bool g_SurfaceDepthBuffers = true;

namespace {
// The entries are owned here, so that none outlives the process unfreed.
std::vector<std::unique_ptr<TextureEntry>> s_table;

// A new entry starts zeroed and still counts as free until Adopt sets loaded. The table holds
// pointers, so growing it does not move entries that callers got from GR_Texture_Get.
int32_t FreeSlot()
{
    for (size_t id = 0; id < s_table.size(); id++)
        if (s_table[id]->loaded == 0)
            return static_cast<int32_t>(id);
    s_table.push_back(std::make_unique<TextureEntry>());
    return static_cast<int32_t>(s_table.size() - 1);
}

// width and height describe the image, the last two the page under it, which may be larger. An
// image 100 wide on a page 128 wide stores 1/128, and GR_Texture_GetUVWidth then returns 100/128 =
// 0.78125. Image sizes are kept in 16 bits, so they must not pass 65535.
int32_t Adopt(TexturePage* page, int32_t width, int32_t height, int32_t texelWidthOf, int32_t texelHeightOf)
{
    // Tested before a slot is sought, so a failed creation leaves the table unchanged.
    if (page == nullptr)
        return -1;
    const int32_t id = FreeSlot();
    page->textureId = id;
    TextureEntry& entry = *s_table[static_cast<size_t>(id)];
    entry = {page,
             static_cast<uint16_t>(width),
             static_cast<uint16_t>(height),
             texelWidthOf > 0 ? 1.0f / static_cast<float>(texelWidthOf) : 0.0f,
             texelHeightOf > 0 ? 1.0f / static_cast<float>(texelHeightOf) : 0.0f,
             1};
    return id;
}
} // namespace

int32_t GR_Texture_AddPage(TexturePage* page, int32_t width, int32_t height)
{
    return Adopt(page, width, height, width, height);
}

int32_t GR_Texture_CreateFromPageBlob(const uint8_t* blob, uint32_t size, bool scalable)
{
    TexturePageInfo info{};
    TexturePage* page = GR_D3D_CreateTextureFromPage(blob, size, &info, scalable);
    return Adopt(page, info.width, info.height, info.width, info.height);
}

int32_t GR_Texture_CreateFromData(int32_t width, int32_t height, const uint8_t* data, uint32_t size)
{
    // The product is formed in 64 bits, because 65536 x 65536 x 4 would wrap to 0 in 32 bits, and
    // the signs are tested before the casts to unsigned.
    if (width > 0 && height > 0 &&
        uint64_t{size} == uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4) {
        TexturePageInfo info{};
        TexturePage* page = GR_D3D_CreateTexturePageFromPixels(data, width, height, &info);
        return Adopt(page, width, height, info.width, info.height);
    }
    TexturePageInfo info{};
    TexturePage* page = GR_D3D_CreateTextureFromPage(data, size, &info, false);
    if (page != nullptr)
        page->ownsBlob = true;
    return Adopt(page, width, height, info.width, info.height);
}

int32_t GR_Texture_CreateFromBlob(const uint8_t* blob, uint32_t size)
{
    TexturePageInfo info{};
    TexturePage* page = GR_D3D_CreateTextureFromPage(blob, size, &info, false);
    return Adopt(page, info.width, info.height, info.width, info.height);
}

int32_t GR_Texture_CreateFromBitmap(const CBitmap32* bitmap)
{
    if (bitmap == nullptr)
        return -1;
    const auto [bytes, pixels] = bitmap->GetData();
    return GR_Texture_CreateFromData(bitmap->GetWidth(), bitmap->GetHeight(), reinterpret_cast<const uint8_t*>(pixels),
                                     static_cast<uint32_t>(bytes));
}

int32_t GR_Texture_CreateFromAlpha8(int32_t width, int32_t height, const uint8_t* coverage)
{
    TexturePage* page = GR_D3D_CreateTexturePage(width, height, 0, 0, TEXTURE_FORMAT_RGBA8);
    if (page->pixelBuffer != nullptr && coverage != nullptr)
        for (int32_t y = 0; y < height && y < page->height; y++)
            for (int32_t x = 0; x < width && x < page->width; x++) {
                // Coverage rows are width apart and page rows page->width apart, so the two
                // indices differ when the page is of another size. A coverage byte of 0x80 gives
                // 0x80FFFFFF.
                const uint32_t texel = 0x00FFFFFFu | uint32_t{coverage[static_cast<size_t>(y) * width + x]} << 24;
                std::memcpy(page->pixelBuffer + (static_cast<size_t>(y) * page->width + x) * 4, &texel, 4);
            }
    return Adopt(page, width, height, page->width, page->height);
}

int32_t GR_Texture_CreateRenderTarget(int32_t width, int32_t height, bool flagged)
{
    uint32_t flags = 0;
    if (flagged)
        flags = TEXTURE_CREATE_RENDER_TARGET | (g_SurfaceDepthBuffers ? TEXTURE_CREATE_DEPTH : 0);
    TexturePage* page = GR_D3D_CreateTexturePage(width, height, 0, flags, TEXTURE_FORMAT_RGBA8);
    return Adopt(page, width, height, page->width, page->height);
}

bool GR_Texture_Exists(int32_t id)
{
    return id >= 0 && static_cast<size_t>(id) < s_table.size() && s_table[static_cast<size_t>(id)]->loaded != 0;
}

TextureEntry* GR_Texture_Get(int32_t id)
{
    return GR_Texture_Exists(id) ? s_table[static_cast<size_t>(id)].get() : nullptr;
}

TexturePage* GR_Texture_GetTexture(int32_t id)
{
    return GR_Texture_Exists(id) ? s_table[static_cast<size_t>(id)]->page : nullptr;
}

float GR_Texture_GetUVWidth(int32_t id)
{
    const TextureEntry* entry = GR_Texture_Get(id);
    return entry != nullptr ? static_cast<float>(entry->width) * entry->texelWidth : 1.0f;
}

float GR_Texture_GetUVHeight(int32_t id)
{
    const TextureEntry* entry = GR_Texture_Get(id);
    return entry != nullptr ? static_cast<float>(entry->height) * entry->texelHeight : 1.0f;
}

void GR_Texture_Free(int32_t id)
{
    TextureEntry* entry = GR_Texture_Get(id);
    if (entry == nullptr)
        return;
    GR_D3D_FreeTexture(entry->page);
    // Cleared because GR_Texture_DeviceBytes visits free slots too and goes by the page pointer.
    entry->page = nullptr;
    entry->loaded = 0;
}

bool GR_Texture_Preload(int32_t id)
{
    return GR_Texture_Exists(id);
}

bool GR_Texture_SetPriority(int32_t id, int32_t)
{
    return GR_Texture_Exists(id);
}

void GR_Texture_FlushAll(bool all)
{
    // Walks the back end's list, not the table, so a page needs no id to be reached. next is read
    // after the eviction, which must therefore leave the page linked.
    for (TexturePage* page = GR_D3D_FirstTexturePage(); page != nullptr; page = page->next) {
        // A render target's pixels live only on the device: only a device that goes drops them.
        const bool renderTarget = page->blob == nullptr && page->pixels == nullptr;
        if (all || ((page->flags & TEXTURE_PAGE_KEPT) == 0 && !renderTarget))
            GR_D3D_EvictTexture(page);
    }
}

void GR_Texture_FreeAll()
{
    for (const std::unique_ptr<TextureEntry>& entry : s_table)
        if (entry->loaded != 0)
            GR_D3D_FreeTexture(entry->page);
    s_table.clear();
}

void GR_Texture_ResetTable()
{
    s_table.clear();
}

// Free slots count too, so this bounds the ids rather than counting live textures: three made and
// one freed still gives 3.
int32_t GR_Texture_Count()
{
    return static_cast<int32_t>(s_table.size());
}

void GR_Texture_DeviceBytes(uint64_t* pages, uint64_t* renderTargets)
{
    *pages = *renderTargets = 0;
    for (const std::unique_ptr<TextureEntry>& entry : s_table) {
        const DeviceTexture* device = entry && entry->page != nullptr ? entry->page->deviceTexture : nullptr;
        if (device == nullptr)
            continue;
        // Negative sizes count as 0 rather than turning huge in the unsigned product; 256 x 256
        // texels give 262144 bytes.
        const uint64_t bytes = uint64_t(std::max(device->width, 0)) * uint64_t(std::max(device->height, 0)) * 4;
        *(device->renderTarget ? renderTargets : pages) += bytes;
    }
}
