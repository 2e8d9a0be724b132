// Surface pixels into and out of a buffer.

#include "Files/Buffer/IBuffer.h"

#include "Files/Buffer/Buffer_GraphicsHooks.h"

#include <memory>

void IBuffer::GetSurface(int32_t surface)
{
    if (!Buffer_SurfaceExists(surface))
        return;
    const BufferGraphicsHooks& graphics = g_BufferGraphicsHooks;
    const int32_t width = graphics.surfaceWidth(surface), height = graphics.surfaceHeight(surface);
    if (width < 1 || height < 1)
        return;
    // The pointer takes over the array from the hook, so it is deleted on each way out below.
    std::unique_ptr<uint8_t[]> pixels(graphics.readSurface(surface, width, height));
    if (pixels == nullptr)
        return;
    const int32_t rowBytes = width * 4;
    // Going row by row keeps the rows that fit: a 2 x 3 surface has 8-byte rows, so a fixed
    // 20-byte buffer with its cursor at 0 takes two and stops at the third.
    for (int32_t row = 0; row < height; row++)
        if (WriteArray(BUFFER_U8, pixels.get() + static_cast<size_t>(row) * rowBytes, rowBytes) != 0)
            return;
}

void IBuffer::SetSurface(int32_t surface, int32_t offset)
{
    if (!Buffer_SurfaceExists(surface))
        return;
    const BufferGraphicsHooks& graphics = g_BufferGraphicsHooks;
    const int32_t width = graphics.surfaceWidth(surface), height = graphics.surfaceHeight(surface);
    if (width < 1 || height < 1 || offset < 0)
        return;
    // Widening the first factor makes the product and the sum below 64-bit, so a large surface
    // does not overflow 32 bits before the size test.
    const int64_t bytes = int64_t{width} * height * 4;
    if (offset + bytes > m_Size)
        return;
    graphics.writeSurface(surface, m_pData + offset, width, height);
}
