/*
 * Draws a table of the current context's sources, one row for each that has left AL_INITIAL,
 * followed by its queue as a line of boxes. The context stays locked for the whole drawing, so the
 * lists can't change under the loops, but other calls that need the lock wait.
 */
#include "Files/Sound/Audio_Debug.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/KKOpenAL/AL_ContextLock.h"

namespace {
constexpr float kLineHeight = 14.0f;
constexpr uint32_t kOutline = 0x0FF00000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kMark = 0xFFFF0000u;

// Any state besides playing and paused gets the last colour; rows in AL_INITIAL are skipped before
// this is called.
uint32_t StateColour(ALenum state)
{
    if (state == AL_PLAYING)
        return kWhite;
    return state == AL_PAUSED ? 0xFF00FFFFu : 0xFF0000FFu;
}
} // namespace

void AL_Debug_Draw()
{
    const int32_t w3 = g_AudioDebugDrawing.textWidth("MMM", 3);
    const int32_t w5 = g_AudioDebugDrawing.textWidth("MMMMM", 5);
    const int32_t w8 = g_AudioDebugDrawing.textWidth("MMMMMMMM", 8);
    ALContextLock context;
    if (!context)
        return;
    float y = 100.0f;
    AudioDebug_Text(10, static_cast<int32_t>(y), kOutline, kWhite, "Audio Debug!");
    y += kLineHeight;
    AudioDebug_Text(10, static_cast<int32_t>(y), kOutline, kWhite, "Active Sources");
    // Running sums of the measured widths: with 24, 40 and 64 the columns start at 10, 34, 58, 82,
    // 106, 146 and 274, and the boxes at 274 + 64 = 338.
    const int32_t columns[7] = {
        10, 10 + w3, 10 + 2 * w3, 10 + 3 * w3, 10 + 4 * w3, 10 + 4 * w3 + w5, 10 + 4 * w3 + w5 + 2 * w8};
    for (const ALsource_struct* source = context->sourceHead; source != nullptr; source = source->next) {
        if (source->state == AL_INITIAL)
            continue;
        y += kLineHeight;
        const auto line = static_cast<int32_t>(y);
        const uint32_t colour = StateColour(source->state);
        const ALbuffer_struct* current = source->currentBuffer;
        // Source names start at 1 and voice indices at 0, so source 1 is matched with voice 0.
        const CNoise* voice = Audio_VoiceAt(static_cast<int32_t>(source->name) - 1);
        // Shows -1 when the source has no current buffer or its voice isn't active.
        const int32_t bufferName =
            current != nullptr && voice != nullptr && voice->active != 0 ? static_cast<int32_t>(current->name) : -1;
        AudioDebug_Text(columns[0], line, kOutline, colour, "%d", static_cast<int32_t>(source->name));
        AudioDebug_Text(columns[1], line, kOutline, colour, "%d", bufferName);
        AudioDebug_Text(columns[2], line, kOutline, colour, "%u", source->buffersProcessed);
        AudioDebug_Text(columns[3], line, kOutline, colour, "%u", source->buffersQueued);
        // The gain is shown as a whole number, with 65536 for 1.0 and 32768 for 0.5.
        AudioDebug_Text(columns[4], line, kOutline, colour, "%d", static_cast<int32_t>(source->appliedGain * 65536.0f));
        AudioDebug_Text(columns[5], line, kOutline, colour, "%-10s",
                        current != nullptr && current->nameText != nullptr ? current->nameText : "none");
        AudioDebug_Text(columns[6], line, kOutline, colour, "%08x", source->positionFrames);
        auto x = static_cast<float>(columns[6] + w8);
        for (const ALbuffer_struct* buffer = source->queueHead; buffer != nullptr; buffer = buffer->queueNext) {
            g_AudioDebugDrawing.fillRect(x, y, x + 100.0f, y + kLineHeight, colour);
            AudioDebug_Text(static_cast<int32_t>(x) + 40, line, 0, kMark, "%d", static_cast<int32_t>(buffer->name));
            // The check on frames avoids a division by zero. The box is 100 wide, so frame 11025
            // of 44100 puts the mark at x + 25.
            if (buffer == current && buffer->frames > 0) {
                const float at =
                    x + static_cast<float>(source->positionFrames) * 100.0f / static_cast<float>(buffer->frames);
                g_AudioDebugDrawing.fillRect(at, y, at + 1.0f, y + kLineHeight, kMark);
            }
            x += 105.0f;
        }
    }
}
