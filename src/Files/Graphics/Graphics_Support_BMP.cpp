/*
 * Writes 32-bit pixels as a bottom-up 24-bit BMP in one allocated block. The length is worked out
 * and checked in 64 bits first, then the header is filled byte by byte in little-endian order,
 * then the rows are copied. The caller's size becomes nonzero only on success.
 */
#include "Files/Graphics/Graphics_Support_BMP.h"

#include "Platform/MemoryManager.h"

#include <cstring>

namespace {
constexpr uint32_t HEADER_BYTES = 54;
constexpr uint32_t INFO_HEADER_BYTES = 40;

void Put16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value)
{
    Put16(at, value);
    Put16(at + 2, value >> 16);
}
} // namespace

uint8_t* Graphics_MakeBMP(const uint8_t* pixels, int32_t width, int32_t height, uint32_t* size, int32_t step)
{
    *size = 0;
    if (width < 0 || height < 0)
        return nullptr;
    // Even the largest case, 3 x (2^31 - 1)^2, fits in 64 bits, so the limit check below sees the
    // true length; 2 x 2 pixels give 12 + 54 = 66 bytes.
    const uint64_t imageBytes = uint64_t(width) * uint64_t(height) * 3;
    if (imageBytes + HEADER_BYTES > UINT32_MAX || (imageBytes != 0 && (pixels == nullptr || step < 4)))
        return nullptr;
    const auto length = static_cast<uint32_t>(imageBytes + HEADER_BYTES);
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(length, __FILE__, __LINE__, true));
    if (block == nullptr)
        return nullptr;
    block[0] = 'B';
    block[1] = 'M';
    Put32(block + 2, length);
    Put32(block + 10, HEADER_BYTES);
    Put32(block + 14, INFO_HEADER_BYTES);
    Put32(block + 18, static_cast<uint32_t>(width));
    Put32(block + 22, static_cast<uint32_t>(height));
    Put16(block + 26, 1);
    Put16(block + 28, 24);
    Put32(block + 34, static_cast<uint32_t>(imageBytes));
    uint8_t* out = block + HEADER_BYTES;
    // A positive BMP height means the bottom row is stored first. The signed counter ends at -1,
    // so a height of 0 copies nothing.
    for (int64_t row = int64_t(height) - 1; row >= 0; row--) {
        const uint8_t* in = pixels + uint64_t(row) * uint64_t(width) * uint64_t(step);
        for (int32_t column = 0; column < width; column++, in += step) {
            uint32_t pixel;
            std::memcpy(&pixel, in, sizeof pixel);
            *out++ = static_cast<uint8_t>(pixel);
            *out++ = static_cast<uint8_t>(pixel >> 8);
            *out++ = static_cast<uint8_t>(pixel >> 16);
        }
    }
    *size = length;
    return block;
}
