/*
 * Formats debug text and draws it through a table of drawing functions, and picks the audio panels
 * to draw from a mask of overlay bits.
 */
#include "Files/Sound/Audio_Debug.h"

#include "Files/Sound/Audio_SyncGroup.h"

#include <cstdarg>
#include <cstdio>

AudioDebugDrawing g_AudioDebugDrawing;

bool AudioDebugDrawing_Ready()
{
    const AudioDebugDrawing& d = g_AudioDebugDrawing;
    return d.textWidth != nullptr && d.drawText != nullptr && d.fillRect != nullptr;
}

void AudioDebug_Text(int32_t x, int32_t y, uint32_t outline, uint32_t colour, const char* format, ...)
{
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // drawText must be filled by now; Audio_DrawOverlays sees to that by testing
    // AudioDebugDrawing_Ready before it draws either panel.
    g_AudioDebugDrawing.drawText(x, y, outline, colour, line);
}

void Audio_DrawOverlays(uint32_t flags)
{
    if (!AudioDebugDrawing_Ready())
        return;
    if ((flags & AUDIO_OVERLAY_SOURCES) != 0)
        AL_Debug_Draw();
    if ((flags & AUDIO_OVERLAY_SYNC_GROUP) != 0)
        Audio_DrawSyncDebug();
}
