#pragma once
// What every image decoder gives: width x height texels of 4 bytes (red, green, blue, alpha), rows
// from top to bottom, owned by the caller; or no texels and the reason.

#include <cstdint>
#include <memory>
#include <string>

struct DecodedImage {
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<uint8_t[]> pixels;
    std::string error; // empty when pixels were decoded

    explicit operator bool() const { return pixels != nullptr; }

    static DecodedImage Failure(std::string reason)
    {
        DecodedImage image;
        image.error = std::move(reason);
        return image;
    }
};

// Largest width or height of an image that becomes a texture; larger headers are refused before
// anything is allocated for them.
constexpr int32_t IMAGE_MAX_DIMENSION = 16384;

// Most texels of one image that a script loads at run time (4096 x 4096, 64 MiB as RGBA): a small
// file that declares a huge image is refused before it is decoded.
constexpr int64_t IMAGE_RUNTIME_MAX_PIXELS = int64_t{4096} * 4096;

// The largest image a decoder makes, checked against the sizes the file declares before decoding.
struct ImageLimits {
    int32_t maxSide = IMAGE_MAX_DIMENSION;
    int64_t maxPixels = int64_t{IMAGE_MAX_DIMENSION} * IMAGE_MAX_DIMENSION;

    bool Allows(int64_t width, int64_t height) const
    {
        return width > 0 && height > 0 && width <= maxSide && height <= maxSide && width * height <= maxPixels;
    }
};

// The limits of images that scripts load (sprite_add, background_add...): the device's texture size
// and IMAGE_RUNTIME_MAX_PIXELS.
ImageLimits Image_RuntimeLimits();
