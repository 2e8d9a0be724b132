#pragma once
// The capture device: records from a capture endpoint, converts what it delivers to 16-bit mono
// samples at 16,000 Hz and keeps them in a ring from which alcCaptureSamples reads.

#include "Files/Sound/KKOpenAL/AL_DeviceThread.h"
#include "Files/Sound/KKOpenAL/AL_Records.h"

#include <atomic>
#include <memory>

class RingBuffer;
namespace host {
class AudioCaptureEndpoint;
}
using host::AudioCaptureEndpoint;

struct ALCdevice_capture_wasapi : ALCdevice_struct {
    ALCdevice_capture_wasapi();
    ~ALCdevice_capture_wasapi() override;
    void CaptureOpen(uint32_t frequency, uint32_t bufferSamples) override;
    void CaptureClose() override;
    void CaptureStart() override;
    void CaptureStop() override;
    void CaptureSamples(void* destination, uint32_t samples) override;
    uint32_t AvailableSamples() override;

    ALDeviceThread thread;
    RingBuffer* ring = nullptr;
    std::unique_ptr<AudioCaptureEndpoint> endpoint;
    char endpointName[1024] = {};
    uint32_t streamFrequency = 16000;
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    std::atomic<uint8_t> recording{0};
    float floatScratch[2048] = {};
    int16_t sampleScratch[2048] = {};
};

// The capture endpoint names, each ended by a NUL, the list ended by an empty name (1024 bytes at
// most).
const char* CaptureDeviceList();

// One packet converted to 16-bit mono at 16,000 Hz: (1, 16) is copied, (1, 32) and (2, 32) floats
// are stepped through at frequency / 16000 (a stereo frame is averaged). Returns the samples
// written into out (at most 2048); an unknown layout gives 0.
uint32_t AL_ConvertCapturePacket(const void* packet, uint32_t frames, uint32_t channels, uint32_t bitsPerSample,
                                 uint32_t frequency, int16_t* out);
