#pragma once
// What the room's per-frame upkeep offers the layers besides its passes.

#include <cstdint>

// Frame count of a sprite for layer animation; 0 when it does not exist.
int32_t Room_SpriteFrameCount(int32_t sprite);
