#pragma once
// Images that scripts load at run time (sprites, backgrounds): the format told by the first bytes,
// decoded within the run-time limits.

#include "Files/Graphics_API/Image_Decoded.h"

#include <cstddef>
#include <cstdint>

enum class ImageFormat { Unknown, JPEG, GIF, PNG };

// JPEG (0xFF 0xD8 0xFF), GIF ("GIF8") or PNG (0x89 "PNG") by the first bytes; Unknown otherwise.
ImageFormat Image_FormatOf(const uint8_t* data, size_t size);
// Decodes the bytes as that format whatever they start with; Unknown gives no image.
DecodedImage Image_DecodeAs(ImageFormat format, const uint8_t* data, size_t size);
// Decodes the bytes as the format their first bytes tell.
DecodedImage Image_Decode(const uint8_t* data, size_t size);
