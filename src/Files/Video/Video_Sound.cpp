/*
 * Streams a media player's decoded sound through one OpenAL source. Blocks circulate: feeding
 * fills a free one and queues it, and reclaiming returns it to the free list once played. A source
 * name of 0 means closed, and feeding, pausing, flushing or setting the gain then does nothing.
 */
#include "Files/Video/Video_Sound.h"

#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Host/Video/MediaPlayer.h"

#include <array>
#include <vector>

namespace {
// 16 buffers of 1024 frames: about a third of a second queued, refilled every game frame.
constexpr int32_t kBufferCount = 16;
constexpr size_t kBufferFrames = 1024;

struct SoundBlock {
    ALuint name = 0;
    std::array<int16_t, kBufferFrames * host::kMediaAudioChannels> samples{};
};

ALuint g_source = 0;
// The gain last set; the source's own reading lags until the mixer has applied it.
double g_gain = 1.0;
// The AL layer plays the blocks' samples in place, so a block is written only while unqueued.
std::vector<SoundBlock> g_blocks;
std::vector<SoundBlock*> g_free;

SoundBlock* BlockNamed(ALuint name)
{
    for (SoundBlock& block : g_blocks)
        if (block.name == name)
            return &block;
    return nullptr;
}

void ReclaimPlayed()
{
    ALint processed = 0;
    alGetSourcei(g_source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
        ALuint name = 0;
        alSourceUnqueueBuffers(g_source, 1, &name);
        if (SoundBlock* block = BlockNamed(name))
            g_free.push_back(block);
    }
}
} // namespace

void VideoSound_Open()
{
    VideoSound_Close();
    if (alcGetCurrentContext() == nullptr)
        return;
    alGenSources(1, &g_source);
    if (g_source == 0)
        return;
    g_gain = 1.0;
    alSourcei(g_source, AL_SOURCE_RELATIVE, 1);
    alSource3f(g_source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    // Sized before any pointer is taken: the free list points into this vector, so growing it
    // later would leave those pointers dangling.
    g_blocks.resize(kBufferCount);
    for (SoundBlock& block : g_blocks) {
        alGenBuffers(1, &block.name);
        g_free.push_back(&block);
    }
}

void VideoSound_Feed(host::MediaPlayer& media, bool playing)
{
    if (g_source == 0)
        return;
    ReclaimPlayed();
    while (!g_free.empty()) {
        SoundBlock* block = g_free.back();
        // The block leaves the free list only once samples arrive; with 0 frames it stays there
        // for the next feed.
        const size_t frames = media.ReadAudio(block->samples.data(), kBufferFrames);
        if (frames == 0)
            break;
        g_free.pop_back();
        // Only the frames read are queued: 300 stereo frames make 300 * 2 * 2 = 1200 bytes.
        alBufferData(block->name, AL_FORMAT_STEREO16, block->samples.data(),
                     static_cast<ALsizei>(frames * host::kMediaAudioChannels * sizeof(int16_t)), host::kMediaAudioRate);
        alSourceQueueBuffers(g_source, 1, &block->name);
    }
    ALint state = 0, queued = 0;
    alGetSourcei(g_source, AL_SOURCE_STATE, &state);
    alGetSourcei(g_source, AL_BUFFERS_QUEUED, &queued);
    // A source that ran out of buffers has stopped by itself, so it is started again here once
    // more sound is queued.
    if (playing && state != AL_PLAYING && queued > 0)
        alSourcePlay(g_source);
}

void VideoSound_Pause()
{
    if (g_source != 0)
        alSourcePause(g_source);
}

void VideoSound_Flush()
{
    if (g_source == 0)
        return;
    // Stopping a playing source marks its whole queue as processed, so the reclaim can take back
    // those blocks at once.
    alSourceStop(g_source);
    ReclaimPlayed();
}

void VideoSound_SetGain(double gain)
{
    if (g_source == 0)
        return;
    g_gain = gain;
    alSourcef(g_source, AL_GAIN, static_cast<float>(gain));
}

bool VideoSound_IsOpen()
{
    return g_source != 0;
}

bool VideoSound_GetGain(double& gain)
{
    if (g_source == 0)
        return false;
    gain = g_gain;
    return true;
}

void VideoSound_Close()
{
    if (g_source != 0) {
        alSourceStop(g_source);
        // OpenAL refuses to delete a buffer still queued on a source, so the blocks come off
        // before their buffers go.
        ReclaimPlayed();
        alDeleteSources(1, &g_source);
        g_source = 0;
    }
    for (SoundBlock& block : g_blocks)
        if (block.name != 0)
            alDeleteBuffers(1, &block.name);
    g_blocks.clear();
    g_free.clear();
}
