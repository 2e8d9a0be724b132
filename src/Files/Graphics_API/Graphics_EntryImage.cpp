#include "Files/Graphics_API/Graphics_EntryImage.h"

#include "Files/Graphics_API/Graphics_Bitmap32.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Platform/TBitmap.h"

#include <algorithm>
#include <cstring>

int32_t TexturePageEntry_Scale(const TexturePageEntry& entry)
{
    return entry.width > 0 ? std::max(entry.cropWidth / entry.width, 1) : 1;
}

std::unique_ptr<CBitmap32> GR_Texture_ReadEntryImage(const TexturePageEntry& e)
{
    if (e.width < 1 || e.height < 1)
        return nullptr;
    const std::unique_ptr<uint8_t[]> read(
        GR_D3D_ReadTexturePixels(GR_Texture_GetTexture(e.texture), e.x, e.y, e.width, e.height));
    if (read == nullptr)
        return nullptr;
    const int32_t scale = TexturePageEntry_Scale(e);
    const int32_t width = std::max(e.fullWidth / scale, 1), height = std::max(e.fullHeight / scale, 1);
    const int32_t left = e.xOffset / scale, top = e.yOffset / scale;
    std::unique_ptr<TBitmap> image = TBitmap::Create();
    image->SetFormat(BITMAP_FORMAT_32BIT);
    image->SetWidth(width);
    image->SetHeight(height);
    uint8_t* rows = nullptr;
    int32_t pitch = 0;
    if (image->Lock(0, &rows, &pitch) == nullptr)
        return nullptr;
    std::memset(rows, 0, static_cast<size_t>(pitch) * static_cast<size_t>(height));
    // Only the part of the stored image that lies inside the full image is copied.
    const int32_t copyLeft = std::max(left, 0), copyRight = std::min(left + e.width, width);
    for (int32_t y = std::max(top, 0); y < std::min(top + e.height, height) && copyLeft < copyRight; ++y)
        std::memcpy(rows + static_cast<size_t>(y) * pitch + static_cast<size_t>(copyLeft) * 4,
                    read.get() + (static_cast<size_t>(y - top) * e.width + (copyLeft - left)) * 4,
                    static_cast<size_t>(copyRight - copyLeft) * 4);
    image->Unlock(0);
    return std::make_unique<CBitmap32>(image.get(), false, false, true);
}

void TexturePageEntry_ScaleUp(void* entry, int32_t scale)
{
    TexturePageEntry e = TexturePageEntry_Read(entry);
    e.cropWidth = e.fullWidth = static_cast<int16_t>(e.cropWidth * scale);
    e.cropHeight = e.fullHeight = static_cast<int16_t>(e.cropHeight * scale);
    TexturePageEntry_Write(entry, e);
}
