#pragma once
// JPEG images read from memory into RGBA texels: grey and colour images opaque, four-component
// images as their components come.

#include "Files/Graphics_API/Image_Decoded.h"

#include <cstddef>
#include <cstdint>

// A library error is printed on the debug console and raised as a run-time error; data that ends
// early gives no image.
DecodedImage ReadJPEG(const uint8_t* data, size_t size);
