/*
 * Turns the bytes of an xwd capture into an RGBA image: header words give the sizes, and the
 * pixels are then copied with their colour order reversed.
 */
#include "WindowDump.h"
#include "support/ChildProcess.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {
uint32_t Word(const std::vector<uint8_t>& bytes, size_t index)
{
    // The index counts 32-bit big-endian words; the caller's 100-byte minimum covers word 19, the
    // highest one read.
    const size_t at = index * 4;
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}
} // namespace

bool ReadWindowDump(const std::filesystem::path& path, zvtest::RgbaImage& image)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    if (bytes.size() < 100)
        return false;
    const uint32_t headerSize = Word(bytes, 0), width = Word(bytes, 4), height = Word(bytes, 5);
    const uint32_t bitsPerPixel = Word(bytes, 11), bytesPerLine = Word(bytes, 12), colours = Word(bytes, 19);
    const size_t pixelBytes = bitsPerPixel / 8;
    // A colour map of 12 bytes an entry lies between header and pixels: 100 + 256 * 12 = 3172.
    const size_t start = size_t(headerSize) + size_t(colours) * 12;
    if (pixelBytes < 3 || width == 0 || start + size_t(bytesPerLine) * height > bytes.size())
        return false;
    image.width = width;
    image.height = height;
    // Filling with 255 makes the image opaque, as the loop never writes alpha.
    image.pixels.assign(size_t(width) * height * 4, 255);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* in = &bytes[start + size_t(y) * bytesPerLine + x * pixelBytes];
            uint8_t* out = &image.pixels[(size_t(y) * width + x) * 4];
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    return true;
}
