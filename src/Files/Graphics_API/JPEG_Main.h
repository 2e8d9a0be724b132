#pragma once
// JPEG images read from memory into RGBA texels: grey and colour images opaque, four-component
// images as their components come.

#include "Files/Graphics_API/Image_Decoded.h"

#include <cstddef>
#include <cstdint>

// A library error is printed on the debug console and gives no image, as data that ends early or a
// header that declares an image beyond the limits do.
DecodedImage ReadJPEG(const uint8_t* data, size_t size, const ImageLimits& limits = {});
