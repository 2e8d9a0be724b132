#pragma once
// A media file's sound through the engine's own mixer: one AL source, relative to the listener,
// fed with a queue of short buffers that are refilled from the decoder. Videos and music files
// both play their sound this way.

#include "Host/Media/MediaSoundOutput.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

class MediaSound final : public host::MediaSoundOutput {
public:
    MediaSound() = default;
    ~MediaSound() override;
    MediaSound(const MediaSound&) = delete;
    MediaSound& operator=(const MediaSound&) = delete;

    // Makes the source and its buffers; false (and nothing made) without a running audio system.
    bool Open();
    // Unqueues the buffers played, queues what the decoder has ready, and keeps the source
    // playing while playing is true.
    void Feed(host::MediaPlayer& media, bool playing) override;
    void Pause() override;
    void Flush() override;
    void SetGain(double gain) override;
    bool Sounding() override;
    bool Wants(size_t frames) override;
    // The gain last set (the source's own reading lags until the mixer has applied it).
    double Gain() const { return m_gain; }
    bool IsOpen() const { return m_source != 0; }
    void Close();

private:
    static constexpr size_t kBlockFrames = 1024;
    struct Block {
        uint32_t name = 0;
        size_t frames = 0;
        std::array<int16_t, kBlockFrames * 2> samples{};
    };

    void ReclaimPlayed();
    Block* BlockNamed(uint32_t name);

    // Whether a source that is not playing may start: once enough is queued that the mixer's
    // next blocks cannot run it dry, or once a short sound has waited a little for more. Paced by
    // its reader, at once: the reader feeds it before every block it mixes.
    bool ReadyToStart();

    uint32_t m_source = 0;
    double m_gain = 1.0;
    size_t m_queuedFrames = 0;
    std::chrono::steady_clock::time_point m_waitingSince{};
    // The AL layer plays the blocks' samples in place, so a block is written only while unqueued,
    // and the list is sized once, when the source is made.
    std::vector<Block> m_blocks;
    std::vector<Block*> m_free;
};

// The maker the runner installs for media files: a sound on the current AL context, null when
// there is none.
std::unique_ptr<host::MediaSoundOutput> MediaSound_Create();
