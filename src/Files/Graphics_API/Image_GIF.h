#pragma once
// GIF images read from memory: the first frame in the colours of its table, with alpha 0 for the
// transparent index of its graphics-control block.

#include "Files/Graphics_API/Image_Decoded.h"

#include <cstddef>
#include <cstdint>

// Fails without a message when the data does not open as a GIF, and with "ReadGIF :: a GIF error
// occured\n" on the debug console when it cannot be read whole or declares an image or a frame
// beyond the limits.
DecodedImage ReadGIF(const uint8_t* data, size_t size, const ImageLimits& limits = {});
