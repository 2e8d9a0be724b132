/*
 * Picks a decoder from an image's leading bytes and passes the data on under the run-time limits;
 * null data or an unknown format gives a failure with a reason.
 */
#include "Files/Graphics_API/Image_Decode.h"

#include "Files/Graphics_API/Image_GIF.h"
#include "Files/Graphics_API/Image_PNG.h"
#include "Files/Graphics_API/JPEG_Main.h"

#include <cstring>

ImageFormat Image_FormatOf(const uint8_t* data, size_t size)
{
    if (data == nullptr)
        return ImageFormat::Unknown;
    // The size is tested before the bytes, so data shorter than a signature is never read past its
    // end.
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return ImageFormat::JPEG;
    if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0)
        return ImageFormat::GIF;
    if (size >= 4 && data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0)
        return ImageFormat::PNG;
    return ImageFormat::Unknown;
}

DecodedImage Image_DecodeAs(ImageFormat format, const uint8_t* data, size_t size)
{
    if (data == nullptr)
        return DecodedImage::Failure("no image data");
    switch (format) {
    case ImageFormat::JPEG:
        return ReadJPEG(data, size, Image_RuntimeLimits());
    case ImageFormat::GIF:
        return ReadGIF(data, size, Image_RuntimeLimits());
    case ImageFormat::PNG:
        // False leaves the global texture scale out, so these images keep the size their file
        // declares.
        return ReadPNG(data, size, false, Image_RuntimeLimits());
    case ImageFormat::Unknown:
        break;
    }
    return DecodedImage::Failure("unknown image format");
}

DecodedImage Image_Decode(const uint8_t* data, size_t size)
{
    return Image_DecodeAs(Image_FormatOf(data, size), data, size);
}
