#pragma once
// Where a media file's decoded sound is played: the engine's own mixer, whose maker the runner
// installs at start-up. Without a maker, or with no audio system running, media play silently.

#include <cstddef>
#include <memory>

namespace host {

class MediaPlayer;

class MediaSoundOutput {
public:
    virtual ~MediaSoundOutput() = default;
    // Takes what the player has decoded and keeps it sounding while playing is true.
    virtual void Feed(MediaPlayer& media, bool playing) = 0;
    // Holds the sound where it is; the next feed while playing goes on from there.
    virtual void Pause() = 0;
    // Drops the sound queued but not yet heard (it belongs to an earlier position).
    virtual void Flush() = 0;
    virtual void SetGain(double gain) = 0;
    // Whether sound handed over is still being heard.
    virtual bool Sounding() = 0;
    // Whether the output would run dry within the next frames of mix (or has not started): a
    // reader pacing the decoder feeds it until it does not.
    virtual bool Wants(size_t frames) = 0;
};

using MediaSoundOutputMaker = std::unique_ptr<MediaSoundOutput> (*)();
// Null takes the maker away.
void SetMediaSoundOutputMaker(MediaSoundOutputMaker maker);
MediaSoundOutputMaker GetMediaSoundOutputMaker();
// A new output from the maker; null without a maker or when it has nowhere to play.
std::unique_ptr<MediaSoundOutput> CreateMediaSoundOutput();

} // namespace host
