#pragma once
// Image files made in memory for the image readers' tests: PNGs of every colour type, GIFs with a
// transparent index and JPEGs in grey or colour, written with the same libraries the engine reads
// them with.

#include <cstdint>
#include <vector>

namespace zvtest {

struct PngRecipe {
    uint32_t width = 1, height = 1;
    int colourType = 6; // PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> rows;         // packed rows as libpng takes them (16-bit samples big-endian)
    std::vector<uint8_t> palette;      // RGB triples for colour type 3
    std::vector<uint8_t> transparency; // tRNS alpha per palette entry
};
std::vector<uint8_t> MakePng(const PngRecipe& recipe);
// An 8-bit RGBA PNG of the pixels.
std::vector<uint8_t> MakeRgbaPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels);

struct GifRecipe {
    int width = 1, height = 1;    // the logical screen and the frame
    std::vector<uint8_t> indices; // width x height colour indices
    std::vector<uint8_t> palette; // RGB triples, a power of two of them (2..256)
    int transparentIndex = -1;    // written in a graphics-control block when >= 0
    bool localPalette = false;    // the frame's own table in place of the global one
    int extraFrames = 0;          // further frames after the first
};
std::vector<uint8_t> MakeGif(const GifRecipe& recipe);

// components 1 (grey) or 3 (RGB); pixels width x height x components.
std::vector<uint8_t> MakeJpeg(int width, int height, int components, const std::vector<uint8_t>& pixels,
                              int quality = 100);

} // namespace zvtest
