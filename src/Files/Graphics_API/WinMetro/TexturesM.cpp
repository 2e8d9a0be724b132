/*
 * Keeps the records behind textures in one linked list and looks after their CPU-side data; the
 * device texture itself is made elsewhere, when a page is first used. A page starts either from a
 * page blob, of which only the header is read here, or from a pixel buffer padded to powers of
 * two, or as a bare render target with neither. Pixel updates go into the buffer first and reach
 * the device only if the page already has a texture there. Eviction drops the device texture
 * alone, while freeing also clears the stages, the owned memory and the list entry.
 */
#include "Files/Graphics_API/WinMetro/TexturesM.h"

#include "Files/Base/Console.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/Graphics_API/Graphics_EmbeddedImage.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/TexturesM_Blob.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

int32_t g_TextureDebugMessages = 0;

namespace {
constexpr int32_t kDefaultTextureSize = 16;
constexpr int32_t kMaxTextureSizeWithoutDevice = 2048;
constexpr int32_t kMaxTextureSize = 16384;

TexturePage* s_firstPage = nullptr;
TexturePage* s_defaultTexture = nullptr;

// The braces zero every other field, so a new page has no flags, pixels, blob or device texture
// and does not own a blob.
TexturePage* NewPage(int32_t format)
{
    auto* page = new TexturePage{};
    page->format = format;
    page->textureId = -1;
    page->next = s_firstPage;
    s_firstPage = page;
    return page;
}

void Unlink(TexturePage* page)
{
    // Walking the links rather than the pages lets the first page be removed like any other. A
    // page that is not in the list changes nothing.
    for (TexturePage** link = &s_firstPage; *link != nullptr; link = &(*link)->next)
        if (*link == page) {
            *link = page->next;
            return;
        }
}

// The smallest power of two not below the size, or the largest texture dimension when none up to
// it is.
int32_t PowerOfTwoSize(int32_t size)
{
    // The limit depends on whether a device exists now: 100 becomes 128 either way, but 3000
    // becomes 2048 without a device and 4096 with one.
    const int32_t largest = GR_D3D_GetMaxTextureSize();
    int32_t p = 1;
    while (p < size && p < largest)
        p <<= 1;
    return std::min(p, largest);
}
} // namespace

TexturePage* GR_D3D_CreateTextureFromPage(const uint8_t* blob, uint32_t size, TexturePageInfo* info, bool scalable)
{
    PageBlobHeader header;
    const PageBlobKind kind = PageBlob_Kind(blob, size);
    // Unknown bytes are refused before a page is made, so nothing has to be taken out of the list
    // again.
    if (kind == PageBlobKind::None)
        return nullptr;
    TexturePage* page = NewPage(TEXTURE_FORMAT_RGBA8);
    // These values stand when the kind is known but the header does not read: the caller still
    // gets a page, of 1 x 1.
    page->width = page->height = 1;
    if (PageBlob_ReadHeader(blob, size, header)) {
        page->width = header.width;
        page->height = header.height;
        page->format = header.format;
    } else {
        DebugConsole.Output("an error occured");
    }
    // The blob is referenced, not copied, so it must outlive the page. ownsBlob stays false here;
    // a maker that hands its blob over has to set it.
    page->blob = blob;
    page->blobSize = size;
    if (!scalable)
        page->flags |= TEXTURE_PAGE_NOT_SCALED;
    if (info != nullptr)
        *info = {page->width, page->height, page->format == TEXTURE_FORMAT_RGBA8 ? 32 : 16, 0, page->format};
    return page;
}

TexturePage* GR_D3D_CreateTexturePage(int32_t width, int32_t height, int32_t mipLimit, uint32_t creationFlags,
                                      int32_t format)
{
    TexturePage* page = NewPage(format);
    // A size of zero or less still gives a listed page, 0 x 0 and without a buffer; pixel updates
    // skip it and SetupD3DTexture makes nothing for it.
    if (width <= 0 || height <= 0)
        return page;
    if ((creationFlags & TEXTURE_CREATE_DEPTH) != 0)
        page->flags |= TEXTURE_PAGE_DEPTH;
    if ((creationFlags & TEXTURE_CREATE_MIPS) != 0)
        page->flags |= TEXTURE_PAGE_MIPS_WANTED;
    if ((creationFlags & TEXTURE_CREATE_KEPT) != 0)
        page->flags |= TEXTURE_PAGE_KEPT;
    // Returning before the buffer is allocated matters: SetupD3DTexture takes a page with neither
    // blob nor pixels for a render target. The size is not rounded either.
    if ((creationFlags & TEXTURE_CREATE_RENDER_TARGET) != 0) {
        page->width = width;
        page->height = height;
        return page;
    }
    page->width = PowerOfTwoSize(width);
    page->height = PowerOfTwoSize(height);
    page->mipLimit = mipLimit;
    // Four bytes are reserved per texel whatever the format. A request for 100 x 60 becomes 128 x
    // 64 and takes 32768 + 16 bytes.
    const size_t bytes = static_cast<size_t>(page->width) * static_cast<size_t>(page->height) * 4 + 16;
    page->pixelBuffer = static_cast<uint8_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
    page->pixels = page->pixelBuffer;
    return page;
}

TexturePage* GR_D3D_CreateTexturePageFromPixels(const uint8_t* pixels, int32_t width, int32_t height,
                                                TexturePageInfo* info)
{
    TexturePage* page = GR_D3D_CreateTexturePage(width, height, 0, 0, TEXTURE_FORMAT_RGBA8);
    GR_D3D_UpdateTexturePixels(page, width, height, pixels);
    // The size reported is the padded one, so 100 x 60 pixels are reported as 128 x 64.
    if (info != nullptr)
        *info = {PowerOfTwoSize(width), PowerOfTwoSize(height), 32, 0, TEXTURE_FORMAT_RGBA8};
    return page;
}

bool GR_D3D_UpdateTexturePixels(TexturePage* page, int32_t width, int32_t height, const uint8_t* pixels)
{
    if (page == nullptr || page->width == 0 || page->height == 0 || width <= 0 || height <= 0)
        return true;
    if (page->format != TEXTURE_FORMAT_B5G6R5 && page->pixelBuffer != nullptr && pixels != nullptr) {
        const int32_t W = page->width, H = page->height;
        // Pixels beyond a page that was clamped to the largest dimension are cut off. Source rows
        // are tightly packed at the given width, while page rows are W texels apart.
        const int32_t rows = std::min(height, H), columns = std::min(width, W);
        auto at = [&](int32_t x, int32_t y) { return page->pixelBuffer + (static_cast<size_t>(y) * W + x) * 4; };
        auto source = [&](int32_t x, int32_t y) { return pixels + (static_cast<size_t>(y) * width + x) * 4; };
        for (int32_t y = 0; y < rows; y++)
            std::memcpy(at(0, y), source(0, y), static_cast<size_t>(columns) * 4);
        // One replicated column and row keep filtering at the image's edge from reaching the padding.
        if (width < W)
            for (int32_t y = 0; y < rows; y++)
                std::memcpy(at(width, y), source(width - 1, y), 4);
        if (height < H)
            std::memcpy(at(0, height), source(0, height - 1), static_cast<size_t>(columns) * 4);
        // The corner belongs to neither strip. For 100 x 60 pixels in a 128 x 64 page, texel (100,
        // 60) is taken from (99, 59).
        if (width < W && height < H)
            std::memcpy(at(width, height), source(width - 1, height - 1), 4);
    }
    if (page->deviceTexture != nullptr)
        GR_D3D_UploadPagePixels(page);
    return true;
}

bool GR_D3D_UpdateTextureRect(TexturePage* page, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (page == nullptr || page->pixelBuffer == nullptr)
        return false;
    // Nothing is lost without a device texture, because building it later uploads the whole
    // buffer.
    if (page->deviceTexture == nullptr)
        return true;
    const int32_t left = std::max(x, 0), top = std::max(y, 0);
    // The far edges come from the unclipped x and y, so a rectangle at x = -4 with width 10
    // uploads columns 0 to 5.
    const int32_t right = std::min(x + width, page->width), bottom = std::min(y + height, page->height);
    if (right <= left || bottom <= top)
        return true;
    GR_D3D_UploadPageRect(page, left, top, right - left, bottom - top);
    return true;
}

void GR_D3D_EvictTexture(TexturePage* page)
{
    if (page == nullptr)
        return;
    // Both calls come while the device texture still exists. The page keeps its blob or pixels,
    // from which SetupD3DTexture can build the texture again.
    GR_D3D_Flush();
    GR_D3D_ForgetTexture(page);
    GR_D3D_ReleaseDeviceTexture(page);
}

void GR_D3D_FreeTexture(TexturePage* page)
{
    if (page == nullptr)
        return;
    GR_D3D_Flush();
    GR_D3D_ForgetTexture(page);
    // Stages showing the page are moved to the default texture before its own device texture goes.
    for (int32_t stage = 0; stage < 8; stage++)
        if (GR_D3D_GetBoundTexture(stage) == page)
            GR_D3D_BindTexture(stage, nullptr, false);
    GR_D3D_ReleaseDeviceTexture(page);
    // An owned blob is still left alone when it points into the game file's data or an embedded
    // image.
    if (page->ownsBlob && !Game_IsDataPointer(page->blob) && !GR_IsEmbeddedImageData(page->blob))
        MemoryManager::Free(const_cast<uint8_t*>(page->blob));
    MemoryManager::Free(page->pixelBuffer);
    if (page == s_defaultTexture)
        s_defaultTexture = nullptr;
    // Unlink reads the page's next pointer, so it has to run before the delete.
    Unlink(page);
    delete page;
}

void GR_D3D_CreateDefaultTexture()
{
    s_defaultTexture = GR_D3D_CreateTexturePage(kDefaultTextureSize, kDefaultTextureSize, 1, 0, TEXTURE_FORMAT_RGBA8);
    // Sixteen is already a power of two, so the page is not padded and 16 x 16 x 4 = 1024 bytes of
    // 255 make it opaque white.
    std::memset(s_defaultTexture->pixelBuffer, 255, static_cast<size_t>(kDefaultTextureSize) * kDefaultTextureSize * 4);
}

void GR_D3D_FreeDefaultTextures()
{
    GR_D3D_FreeTexture(s_defaultTexture);
    s_defaultTexture = nullptr;
}

void GR_D3D_RecreateDefaultTextures()
{
    GR_D3D_FreeDefaultTextures();
    GR_D3D_CreateDefaultTexture();
}

TexturePage* GR_D3D_GetDefaultTexture()
{
    return s_defaultTexture;
}

int32_t GR_D3D_ComputeMaxTextureSize()
{
    // A page keeps the size it was given at creation, so one clamped to 2048 before the device
    // existed does not grow afterwards.
    return GR_D3D_GetDevice() != nullptr ? kMaxTextureSize : kMaxTextureSizeWithoutDevice;
}

int32_t GR_D3D_GetMaxTextureSize()
{
    return GR_D3D_ComputeMaxTextureSize();
}

TexturePage* GR_D3D_FirstTexturePage()
{
    return s_firstPage;
}
