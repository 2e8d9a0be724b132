/*
 * Copies the image that a texture-page entry describes into a bitmap of its own, and adjusts
 * entries made over such copies. One scale, taken from the widths alone, divides the full size and
 * offsets on reading and multiplies the crop afterwards.
 */
#include "Files/Graphics_API/Graphics_EntryImage.h"

#include "Files/Graphics_API/Graphics_Bitmap32.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"

#include <algorithm>

int32_t TexturePageEntry_Scale(const TexturePageEntry& entry)
{
    // A crop of 256 over a stored width of 64 gives 4.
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
    // With scale 4 a full width of 300 becomes 75; the floor of 1 keeps a small size from becoming
    // zero.
    const int32_t width = std::max(e.fullWidth / scale, 1), height = std::max(e.fullHeight / scale, 1);
    const int32_t left = e.xOffset / scale, top = e.yOffset / scale;
    auto image = std::make_unique<CBitmap32>(width, height, read.get(), e.width, e.height, left, top);
    return image->IsValid() ? std::move(image) : nullptr;
}

void TexturePageEntry_ScaleUp(void* entry, int32_t scale)
{
    TexturePageEntry e = TexturePageEntry_Read(entry);
    e.cropWidth = e.fullWidth = static_cast<int16_t>(e.cropWidth * scale);
    e.cropHeight = e.fullHeight = static_cast<int16_t>(e.cropHeight * scale);
    TexturePageEntry_Write(entry, e);
}
