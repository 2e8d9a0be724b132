#include "Files/Sound/Audio_MediaSound.h"

#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Host/Media/MediaPlayer.h"

#include <algorithm>

namespace {
// 16 buffers of 1024 frames: about a third of a second queued.
constexpr size_t kBlockCount = 16;
// A source starts with two mixing blocks' worth queued (the null device mixes 1600 frames at a
// time), or after waiting this long for them.
constexpr size_t kStartFrames = 3200;
constexpr std::chrono::milliseconds kStartWait{50};
static_assert(host::kMediaAudioChannels == 2, "the blocks hold stereo frames");
} // namespace

MediaSound::~MediaSound()
{
    Close();
}

bool MediaSound::Open()
{
    Close();
    if (alcGetCurrentContext() == nullptr)
        return false;
    alGenSources(1, &m_source);
    if (m_source == 0)
        return false;
    m_gain = 1.0;
    alSourcei(m_source, AL_SOURCE_RELATIVE, 1);
    alSource3f(m_source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    m_blocks.resize(kBlockCount);
    for (Block& block : m_blocks) {
        alGenBuffers(1, &block.name);
        m_free.push_back(&block);
    }
    return true;
}

MediaSound::Block* MediaSound::BlockNamed(uint32_t name)
{
    for (Block& block : m_blocks)
        if (block.name == name)
            return &block;
    return nullptr;
}

void MediaSound::ReclaimPlayed()
{
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
        ALuint name = 0;
        alSourceUnqueueBuffers(m_source, 1, &name);
        if (Block* block = BlockNamed(name)) {
            m_queuedFrames -= block->frames;
            m_free.push_back(block);
        }
    }
}

void MediaSound::Feed(host::MediaPlayer& media, bool playing)
{
    if (m_source == 0)
        return;
    ReclaimPlayed();
    while (!m_free.empty()) {
        Block* block = m_free.back();
        const size_t frames = media.ReadAudio(block->samples.data(), kBlockFrames);
        if (frames == 0)
            break;
        m_free.pop_back();
        block->frames = frames;
        m_queuedFrames += frames;
        alBufferData(block->name, AL_FORMAT_STEREO16, block->samples.data(),
                     static_cast<ALsizei>(frames * host::kMediaAudioChannels * sizeof(int16_t)), host::kMediaAudioRate);
        alSourceQueueBuffers(m_source, 1, &block->name);
    }
    ALint state = 0, queued = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    if (playing && state != AL_PLAYING && queued > 0 && ReadyToStart())
        alSourcePlay(m_source);
}

bool MediaSound::ReadyToStart()
{
    if (host::MediaPacedByReader())
        return true;
    const auto now = std::chrono::steady_clock::now();
    if (m_waitingSince == std::chrono::steady_clock::time_point{})
        m_waitingSince = now;
    if (m_queuedFrames < kStartFrames && now - m_waitingSince < kStartWait)
        return false;
    m_waitingSince = {};
    return true;
}

void MediaSound::Pause()
{
    if (m_source != 0)
        alSourcePause(m_source);
}

void MediaSound::Flush()
{
    if (m_source == 0)
        return;
    alSourceStop(m_source);
    ReclaimPlayed();
    // A stop leaves the source's place where it was: the sound fed next starts from its first frame.
    alSourcef(m_source, AL_SAMPLE_OFFSET, 0.0f);
    m_waitingSince = {};
}

void MediaSound::SetGain(double gain)
{
    if (m_source == 0)
        return;
    m_gain = gain;
    alSourcef(m_source, AL_GAIN, static_cast<float>(gain));
}

bool MediaSound::Sounding()
{
    if (m_source == 0)
        return false;
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

bool MediaSound::Wants(size_t frames)
{
    if (m_source == 0)
        return false;
    if (!Sounding())
        return true;
    // Paced by its reader, the mix plays nothing between two feeds but the frames asked for (and
    // the decoder hands over nothing past the clock, which has moved by those frames): what is
    // left of the queue counts to the sample.
    if (host::MediaPacedByReader()) {
        ALint played = 0;
        alGetSourcei(m_source, AL_SAMPLE_OFFSET, &played);
        return m_queuedFrames < frames + static_cast<size_t>(std::max(played, 0));
    }
    // The block being played may be all but done: only whole blocks past it count.
    return m_queuedFrames < frames + kBlockFrames;
}

void MediaSound::Close()
{
    if (m_source != 0) {
        alSourceStop(m_source);
        ReclaimPlayed();
        alDeleteSources(1, &m_source);
        m_source = 0;
    }
    for (Block& block : m_blocks)
        if (block.name != 0)
            alDeleteBuffers(1, &block.name);
    m_blocks.clear();
    m_free.clear();
    m_queuedFrames = 0;
    m_waitingSince = {};
}

std::unique_ptr<host::MediaSoundOutput> MediaSound_Create()
{
    auto sound = std::make_unique<MediaSound>();
    if (!sound->Open())
        return nullptr;
    return sound;
}
