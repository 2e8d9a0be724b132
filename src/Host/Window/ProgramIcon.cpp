/*
 * Paints a square icon from a 16 x 16 character drawing, turning each character into an RGBA
 * colour and enlarging it by a whole factor.
 */
#include "Host/Window/ProgramIcon.h"

#include <cstddef>

namespace {
constexpr int32_t kArtSize = 16;
// '.' transparent, '#' frame, 'o' fill, 'Z' letter.
constexpr const char* kArt[kArtSize] = {
    "..############..", ".#oooooooooooo#.", "#oooooooooooooo#", "#ooZZZZZZZZZZoo#",
    "#ooZZZZZZZZZZoo#", "#oooooooooZZooo#", "#ooooooooZZoooo#", "#oooooooZZooooo#",
    "#ooooooZZoooooo#", "#oooooZZooooooo#", "#ooooZZoooooooo#", "#ooZZZZZZZZZZoo#",
    "#ooZZZZZZZZZZoo#", "#oooooooooooooo#", ".#oooooooooooo#.", "..############..",
};

// Writes four bytes, R, G, B, A. A character without a colour of its own comes out fully
// transparent.
void PixelOf(char c, uint8_t* out)
{
    const uint8_t frame[4] = {0x20, 0x20, 0x30, 0xFF}, fill[4] = {0x30, 0x70, 0xC0, 0xFF},
                  letter[4] = {0xF0, 0xF0, 0xF0, 0xFF}, none[4] = {0, 0, 0, 0};
    const uint8_t* from = c == '#' ? frame : c == 'o' ? fill : c == 'Z' ? letter : none;
    for (int i = 0; i < 4; ++i)
        out[i] = from[i];
}
} // namespace

bool host::LoadProgramIcon(int32_t size, std::vector<uint8_t>* rgba)
{
    // Whole multiples of the drawing only, so that it stays sharp.
    if (size < kArtSize || size > 16 * kArtSize || size % kArtSize != 0)
        return false;
    // At size 32 the scale is 2, so the pixel at x 6, y 7 reads row 3, column 3, a 'Z'. Sizes up
    // to 256 pass the check, and a refused size leaves the caller's buffer as it was.
    const int32_t scale = size / kArtSize;
    rgba->assign(static_cast<size_t>(size) * size * 4, 0);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
            PixelOf(kArt[y / scale][x / scale], rgba->data() + (static_cast<size_t>(y) * size + x) * 4);
    return true;
}
