#pragma once
// PNG images read from memory into RGBA texels, with the global texture scale that halves pages
// read for textures.

#include "Files/Graphics_API/Image_Decoded.h"

#include <cstddef>
#include <cstdint>

// Set by texture_global_scale; 1 keeps pages at their size.
extern int32_t g_TextureGlobalScale;

// Decodes the PNG; with applyScale and a global scale s above 1 the image is halved while s >= 2
// (s halving too) and both sides are at least 2. Failures say "ReadPNG :: a PNG error occured\n"
// on the debug console ("Not a PNG\n" first for a wrong signature) and give width and height -1;
// so does a header that declares an image beyond the limits.
DecodedImage ReadPNG(const uint8_t* data, size_t size, bool applyScale, const ImageLimits& limits = {});
// Reads only the signature and the header; false with -1 and -1 when the data is not a readable PNG.
bool ReadPNGSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height);
