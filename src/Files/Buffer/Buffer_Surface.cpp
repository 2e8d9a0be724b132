// Surface pixels into and out of a buffer.

#include "Files/Buffer/IBuffer.h"

#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"

#include <memory>

void IBuffer::GetSurface(int32_t surface)
{
    if (!GR_Surface_Exists(surface))
        return;
    const int32_t width = GR_Surface_GetWidth(surface), height = GR_Surface_GetHeight(surface);
    if (width < 1 || height < 1)
        return;
    std::unique_ptr<uint8_t[]> pixels(
        GR_D3D_ReadTexturePixels(GR_Texture_GetTexture(GR_Surface_GetTexture(surface)), 0, 0, width, height));
    if (pixels == nullptr)
        return;
    const int32_t rowBytes = width * 4;
    for (int32_t row = 0; row < height; row++)
        if (WriteArray(BUFFER_U8, pixels.get() + static_cast<size_t>(row) * rowBytes, rowBytes) != 0)
            return;
}

void IBuffer::SetSurface(int32_t surface, int32_t offset)
{
    if (!GR_Surface_Exists(surface))
        return;
    const int32_t width = GR_Surface_GetWidth(surface), height = GR_Surface_GetHeight(surface);
    if (width < 1 || height < 1 || offset < 0)
        return;
    const int64_t bytes = int64_t{width} * height * 4;
    if (offset + bytes > m_Size)
        return;
    GR_D3D_WriteTexturePixels(m_pData + offset, GR_Texture_GetTexture(GR_Surface_GetTexture(surface)), 0, 0, width,
                              height);
}
