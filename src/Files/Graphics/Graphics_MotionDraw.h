#pragma once
// Drawing what instances move along: a path as a line strip, a motion grid as its cells.

#include <cstdint>

class CPath;

// A line strip through the path, a vertex every four pixels of its length, in the draw colour:
// starting at (x, y) unless absolute, where (x, y) is an offset.
void Draw_Path(const CPath& path, float x, float y, bool absolute);
// Each cell of the motion grid as a rectangle, red when forbidden, green when free; nothing for a
// grid that does not exist.
void Draw_MotionGrid(int32_t id);
