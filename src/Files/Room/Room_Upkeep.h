#pragma once
// The counts that the room's removal pass works from: instances marked destroyed since the last
// pass, and managed instances whose destruction waits for its frame to be confirmed.

#include <cstdint>

extern int32_t g_DestroyedCount;
extern int32_t g_DeferredDestroyCount;
// More destroyed instances than this in one pass rebuild the collision tree once instead of
// updating it per instance.
constexpr int32_t ROOM_TREE_REBUILD_LIMIT = 250;

// Frame count of a sprite for layer animation; 0 when it does not exist.
int32_t Room_SpriteFrameCount(int32_t sprite);
