#pragma once
// The system output device: the mixer's blocks go straight into the default playback endpoint's
// buffer, as many frames as it has room for each time the endpoint has played some. The endpoint
// and the mixing thread start when the first sound plays; without one, the device mixes on the clock into nothing, as the
// null device does. When the endpoint is lost the thread keeps mixing on the clock (so sounds still
// finish) and opens the endpoint again once one is there.

#include "Files/Sound/KKOpenAL/AL_DeviceThread.h"
#include "Files/Sound/KKOpenAL/AL_Records.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace host {
class AudioEndpoint;
struct AudioFormat;
} // namespace host
using host::AudioEndpoint;
using host::AudioFormat;

struct ALCdevice_wasapi : ALCdevice_struct {
    ALCdevice_wasapi();
    ~ALCdevice_wasapi() override;
    void Open(const char* name) override;
    void Close() override;
    void Reset() override;
    void Start() override;
    void Stop() override;
    void OutputWanted() override;

    // The rate asked of every endpoint, and the device's until one opens.
    static constexpr uint32_t kRequestedFrequency = 48000;

    ALDeviceThread thread;
    uint8_t* blockBuffer = nullptr; // stays null: the mixer writes into the endpoint's buffer
    std::unique_ptr<AudioEndpoint> endpoint;
    uint32_t bufferFrames = 0;
    // Milliseconds between two attempts to open a lost endpoint again.
    uint32_t reopenIntervalMs = 1000;
    // Set by the first sound played, once it has tried the endpoint; the thread waits on wake for it
    // (or for a stop) before mixing.
    std::mutex wakeLock;
    std::condition_variable wake;
    std::atomic<bool> outputWanted{false};
    // Between Start and Stop (guarded by wakeLock): the mixing thread runs once output is wanted.
    bool mixing = false;

private:
    void StopThread();
};

// The device format of an endpoint's mix format.
ALenum AL_FormatOfMixFormat(const AudioFormat& mix);
