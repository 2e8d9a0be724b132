#pragma once
// Colours the drawing tests use: script colours as draw_set_colour takes them (0xBBGGRR), and
// opaque pixels as the screen is read back (0xAABBGGRR).

#include <cstdint>

inline constexpr uint32_t RED = 0x0000FF, GREEN = 0x00FF00, BLUE = 0xFF0000, YELLOW = 0x00FFFF, WHITE = 0xFFFFFF;

inline constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u, kGreen = 0xFF00FF00u;
