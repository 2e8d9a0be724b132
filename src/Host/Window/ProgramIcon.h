#pragma once
// The icon the executable carries (the window's big and small icons), as RGBA pixels.

#include <cstdint>
#include <vector>

namespace host {
// The icon at size x size pixels (rows top to bottom); false for a size it cannot give.
bool LoadProgramIcon(int32_t size, std::vector<uint8_t>* rgba);
} // namespace host
