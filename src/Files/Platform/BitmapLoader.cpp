/*
 * Builds one zero-initialised block of header and 32-bit pixels, then gives each caller of
 * GetFrame a separate copy of it wrapped in a TBitmap. The loader can therefore be destroyed while
 * its frames live on.
 */
#include "Files/Platform/BitmapLoader.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

// Writes the low byte first on any host: 52 becomes the bytes 52, 0, 0, 0.
void WriteU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

std::unique_ptr<BitmapLoader> BitmapLoader::Create(const uint8_t* pixels, int32_t width, int32_t height)
{
    const int64_t pixelBytes = static_cast<int64_t>(width) * height * 4;
    // The limit leaves room for the 52 header bytes, so the block size still fits in 32 bits.
    if (width < 0 || height < 0 || pixelBytes > std::numeric_limits<int32_t>::max() - BITMAP_PIXEL_OFFSET ||
        (pixels == nullptr && pixelBytes > 0))
        return nullptr;
    auto loader = std::make_unique<BitmapLoader>();
    loader->m_blockSize = static_cast<int32_t>(pixelBytes + BITMAP_PIXEL_OFFSET);
    loader->m_block.reset(new (std::nothrow) uint8_t[static_cast<size_t>(loader->m_blockSize)]());
    if (!loader->m_block)
        return nullptr;
    uint8_t* block = loader->m_block.get();
    WriteU32(block + 8, BITMAP_PIXEL_OFFSET);
    WriteU32(block + 12, BITMAP_INFO_HEADER_BYTES);
    WriteU32(block + 16, static_cast<uint32_t>(width));
    WriteU32(block + 20, static_cast<uint32_t>(height));
    block[24] = 1;  // planes
    block[26] = 32; // bits per pixel
    if (pixelBytes > 0)
        std::memcpy(block + BITMAP_PIXEL_OFFSET, pixels, static_cast<size_t>(pixelBytes));
    loader->m_frameCount = 1;
    return loader;
}

std::unique_ptr<TBitmap> BitmapLoader::GetFrame(int32_t index)
{
    if (index < 0 || index >= m_frameCount)
        return nullptr;
    // AttachDIB takes ownership and frees with delete[], so handing over m_block itself would free
    // it twice.
    auto* copy = new (std::nothrow) uint8_t[static_cast<size_t>(m_blockSize)];
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, m_block.get(), static_cast<size_t>(m_blockSize));
    std::unique_ptr<TBitmap> frame = TBitmap::Create();
    frame->AttachDIB(copy, m_blockSize);
    return frame;
}
