#pragma once
// The audio overlays of the debug overlay: the AL layer's "Audio Debug!" panel of its sources and
// queued buffers, and the sync-group panel.

#include <cstdint>

// Draws the panels whose overlay bits are set (16 the AL layer's, 32 the sync group's).
void Audio_DrawOverlays(uint32_t flags);
// The AL layer's panel: one line per source that has played, with its queue as boxes.
void AL_Debug_Draw();
