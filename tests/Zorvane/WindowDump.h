#pragma once
// Window captures of an X virtual frame buffer, as xwd writes them.

#include "support/GoldenImage.h"

#include <filesystem>

// An xwd window dump of a 24-bit TrueColor screen (pixels blue, green, red in memory) as RGBA;
// false for a file that is not one.
bool ReadWindowDump(const std::filesystem::path& path, zvtest::RgbaImage& image);
