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
