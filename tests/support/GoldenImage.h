#pragma once
// Golden-image checks: an RGBA8 image (rows top to bottom) is compared with a PNG under a test
// folder's golden/ directory, channel by channel with a stated tolerance. ZV_UPDATE_GOLDEN=1
// writes the image as the new golden PNG instead (look at every rewritten image before committing).

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zvtest {

struct RgbaImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels; // width x height x 4
};

// PNG files of 8-bit RGBA; false with the reason in error.
bool WritePng(const std::string& path, const RgbaImage& image, std::string& error);
bool ReadPng(const std::string& path, RgbaImage& image, std::string& error);

// The per-channel difference the drawing tests allow against their golden images.
inline constexpr int kGoldenTolerance = 2;

// Passes when every channel of every pixel is within tolerance of the golden image at path and the
// sizes agree; otherwise says how many pixels differ and where the first one is.
::testing::AssertionResult MatchesGolden(const RgbaImage& image, const std::string& path, int tolerance);

} // namespace zvtest
