#pragma once
// The audio overlays of the debug overlay: the AL layer's "Audio Debug!" panel of its sources and
// queued buffers, and the sync-group panel.

#include <cstdint>

// The overlay bits that show the panels.
constexpr uint32_t AUDIO_OVERLAY_SOURCES = 16;
constexpr uint32_t AUDIO_OVERLAY_SYNC_GROUP = 32;

// What the panels draw with: the debug overlay's outlined text and filled boxes, in its screen
// space. The runner fills it at start-up; the panels draw nothing while an entry is empty.
struct AudioDebugDrawing {
    // The summed glyph widths of the first n characters.
    int32_t (*textWidth)(const char* text, int32_t n) = nullptr;
    // The text in the colour over its outline.
    void (*drawText)(int32_t x, int32_t y, uint32_t outline, uint32_t colour, const char* text) = nullptr;
    void (*fillRect)(float x1, float y1, float x2, float y2, uint32_t colour) = nullptr;

    bool operator==(const AudioDebugDrawing&) const = default;
};
extern AudioDebugDrawing g_AudioDebugDrawing;

// True when every entry is filled.
bool AudioDebugDrawing_Ready();
// Formats one line (cut to 1023 bytes) and draws it through g_AudioDebugDrawing.
void AudioDebug_Text(int32_t x, int32_t y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Draws the panels whose overlay bits are set.
void Audio_DrawOverlays(uint32_t flags);
// The AL layer's panel: one line per source that has played, with its queue as boxes.
void AL_Debug_Draw();
