/*
 * Advances the null device's mix by one game step. The step's frames are cut into device blocks,
 * and before each block the Ogg channels, the sync groups and the installed feeders are brought up
 * to date, so the mix finds its data ready.
 */
#include "Files/Sound/Audio_Render.h"

#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_SyncGroup.h"
#include "Files/Sound/KKOpenAL/AL_DeviceNull.h"

#include <algorithm>

namespace {
AudioRenderFeeder g_musicFeeder = nullptr;
AudioRenderFeeder g_videoFeeder = nullptr;
int64_t g_carriedRate = 0; // the output rate's remainder over the steps so far
} // namespace

void Audio_SetRenderFeeders(AudioRenderFeeder music, AudioRenderFeeder video)
{
    g_musicFeeder = music;
    g_videoFeeder = video;
}

bool Audio_RenderFeedersInstalled()
{
    // True just when both are set, although a step also runs with one or none and skips the
    // missing one.
    return g_musicFeeder != nullptr && g_videoFeeder != nullptr;
}

void Audio_RenderStep(int32_t stepsPerSecond)
{
    if (!AL_NullRendering() || stepsPerSecond < 1)
        return;
    // The remainder is kept so that rates which do not divide evenly do not drift. At 48,000 Hz
    // and 144 steps a second, three steps give 333, 333 and 334 frames, which is exactly 1000.
    g_carriedRate += kNullRenderRate;
    auto frames = static_cast<uint32_t>(g_carriedRate / stepsPerSecond);
    g_carriedRate %= stepsPerSecond;
    const uint32_t block = AL_NullRenderBlockFrames();
    // A block size of 0 would never reduce the frame count, so it ends the loop.
    while (frames > 0 && block > 0) {
        const uint32_t count = std::min(frames, block);
        COggAudio_RenderPoll();
        Audio_SyncGroupsRenderPoll();
        if (g_musicFeeder != nullptr)
            g_musicFeeder(count);
        if (g_videoFeeder != nullptr)
            g_videoFeeder(count);
        AL_NullRenderMix(count);
        frames -= count;
    }
}
