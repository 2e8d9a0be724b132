#pragma once
// The system's sound endpoints, in place of the Windows audio engine: a playback endpoint that
// takes mixed frames into a buffer the system drains in real time, and capture endpoints that hand
// over what they recorded. SDL2 audio is the system's (AudioEndpoint_Sdl.h); the sound devices
// above choose the one in use, and tests put their own in.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

struct AudioFormat {
    uint32_t frequency = 0;
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    bool isFloat = false;
};

// A shared-mode playback endpoint: BufferFrames frames of room, of which CurrentPadding are still
// waiting to be played. GetBuffer lends room for the given frames, ReleaseBuffer hands them over.
class AudioEndpoint {
public:
    AudioEndpoint() = default;
    AudioEndpoint(const AudioEndpoint&) = delete;
    AudioEndpoint& operator=(const AudioEndpoint&) = delete;
    virtual ~AudioEndpoint() = default;

    virtual AudioFormat MixFormat() const = 0;
    virtual uint32_t BufferFrames() const = 0;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    // Blocks until the endpoint has taken frames from its buffer or the time is up.
    virtual void WaitForRoom(uint32_t timeoutMs) = 0;
    // False once the endpoint is lost (unplugged, or the sound server went away).
    virtual bool CurrentPadding(uint32_t* frames) = 0;
    virtual uint8_t* GetBuffer(uint32_t frames) = 0;
    virtual bool ReleaseBuffer(uint32_t frames, bool silent) = 0;
};

// A capture endpoint delivering packets of frames in its format.
class AudioCaptureEndpoint {
public:
    AudioCaptureEndpoint() = default;
    AudioCaptureEndpoint(const AudioCaptureEndpoint&) = delete;
    AudioCaptureEndpoint& operator=(const AudioCaptureEndpoint&) = delete;
    virtual ~AudioCaptureEndpoint() = default;

    virtual AudioFormat Format() const = 0;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    // Frames in the next packet, 0 when none is waiting; false on failure.
    virtual bool NextPacketSize(uint32_t* frames) = 0;
    // The next packet (at most maxFrames frames); the data stays valid until ReleaseBuffer.
    virtual bool GetBuffer(const uint8_t** data, uint32_t maxFrames, uint32_t* frames, uint32_t* flags) = 0;
    virtual bool ReleaseBuffer(uint32_t frames) = 0;
};

// Where endpoints come from: the system (SDL2), or a test's fakes.
class AudioSystem {
public:
    AudioSystem() = default;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;
    virtual ~AudioSystem() = default;

    // The default playback endpoint, or null when there is none.
    virtual std::unique_ptr<AudioEndpoint> OpenPlayback() = 0;
    // The names of the playback endpoints, and one of them opened by its name.
    virtual std::vector<std::string> PlaybackEndpointNames() { return {}; }
    virtual std::unique_ptr<AudioEndpoint> OpenPlaybackNamed(const std::string&) { return OpenPlayback(); }
    virtual std::vector<std::string> CaptureEndpointNames() = 0;
    // The named capture endpoint recording in the requested format (or its closest match).
    virtual std::unique_ptr<AudioCaptureEndpoint> OpenCapture(const std::string& name,
                                                              const AudioFormat& requested) = 0;
};

} // namespace host
