#pragma once
// One media file (a video, or music) played in the background: its pictures decoded to RGBA frames
// and its sound to 16-bit stereo samples at 48,000 Hz, both handed to the engine, which draws the
// one and mixes the other. What happens to the playback is reported through messages it polls.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace host {

constexpr int32_t kMediaAudioRate = 48000;
constexpr int32_t kMediaAudioChannels = 2;

// The largest frames a video may have: those of the images a game loads at run time (at most
// 16384 on a side and 4096 x 4096 pixels, 64 MiB as RGBA). A video of larger frames is refused
// from the size its stream declares, before anything is decoded.
constexpr int32_t kMediaMaxFrameSide = 16384;
constexpr int64_t kMediaMaxFramePixels = int64_t{4096} * 4096;

// Whether frames of that size are taken.
constexpr bool MediaFrameFits(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMediaMaxFrameSide && height <= kMediaMaxFrameSide &&
           width * height <= kMediaMaxFramePixels;
}

enum class MediaEvent {
    Started, // playback runs (after a play, a resume or a seek)
    Paused,  // playback stopped on a pause
    Ended,   // the end of the file was reached
    Error,   // decoding failed; the text says why
};

struct MediaMessage {
    MediaEvent event = MediaEvent::Started;
    std::string text;
};

class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;

    // Opens the local file (a full path, never a URL) and waits until its first frame is decoded;
    // false with the reason when it cannot be played. Playback starts with Play.
    virtual bool Open(const std::string& path, std::string& error) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Moves to the time (nanoseconds from the start) and plays on from there, or waits there
    // paused when play is false.
    virtual void Seek(int64_t nanoseconds, bool play) = 0;
    // Plays on from the start once the end is reached: the sound decoded before the end is kept, to
    // be read before the start's.
    virtual void Rewind() { Seek(0, true); }
    // Stops decoding and lets the file go; the player can open another file afterwards.
    virtual void Close() = 0;

    // The length and the playing position in nanoseconds; false when not known.
    virtual bool Duration(int64_t& nanoseconds) = 0;
    virtual bool Position(int64_t& nanoseconds) = 0;
    // The size of the video's frames; false while no picture has been decoded.
    virtual bool FrameSize(int32_t& width, int32_t& height) = 0;
    // Copies the latest frame's RGBA pixels (rows of width x 4 bytes, top first), at most bytes of
    // them, and returns how many were copied; 0 while there is no frame.
    virtual size_t CopyFrame(uint8_t* destination, size_t bytes) = 0;
    // Takes up to frames stereo sample frames of the decoded sound, oldest first; returns how many.
    virtual size_t ReadAudio(int16_t* destination, size_t frames) = 0;
    // Drops the sound decoded but not yet read (after a seek, it belongs to the old position).
    virtual void DropAudio() = 0;
    // Whether the file has sound to read (known once it is open); a player that cannot tell says so.
    virtual bool HasAudio() { return true; }
    // The next message, false when none waits.
    virtual bool Poll(MediaMessage& message) = 0;

    // Paced by its reader, a player plays on a clock that its reader alone moves on, by frames of
    // sound at kMediaAudioRate at a time, so pictures and sound follow game time; otherwise the
    // clock is the system's and this does nothing.
    virtual void AdvanceClock(size_t frames) { (void)frames; }
    // Paced by its reader: the sound has been read to its end and the pictures wait for the clock,
    // so nothing more comes (neither sound nor the end) until the reader moves the clock on.
    virtual bool AwaitsClock() { return false; }
};

// A player on the system's media framework; null with the reason when the framework cannot start.
std::unique_ptr<MediaPlayer> CreateMediaPlayer(std::string& error);

using MediaPlayerMaker = std::unique_ptr<MediaPlayer> (*)(std::string& error);
// Makes players with the maker in place of the system's (tests); null puts the system's back.
void SetMediaPlayerMaker(MediaPlayerMaker maker);

// With the sound taken at its reader's pace (the output renders in step with the game), players
// made afterwards keep what they decode until it is read, and decoding waits while a bounded
// amount is unread: no decoded sound is dropped, however fast or slow the reader is. Their clock
// is moved by the reader (AdvanceClock), so what plays depends on game time alone.
void SetMediaPacedByReader(bool paced);
bool MediaPacedByReader();

} // namespace host
