#pragma once
// The records of the AL layer: buffers, sources, the context and the device base. Buffers point at
// the caller's sample memory; positions are fixed point with 14 fraction bits.

#include "Files/Sound/KKOpenAL/AL_Constants.h"
#include "Platform/Mutex.h"

#include <atomic>
#include <cstdint>

struct ALCdevice_struct;

struct ALbuffer_struct {
    ALbuffer_struct* next = nullptr;
    ALbuffer_struct* prev = nullptr;
    ALbuffer_struct* queueNext = nullptr;
    ALbuffer_struct* queuePrev = nullptr;
    const void* data = nullptr;
    uint32_t size = 0;
    ALenum format = 0;
    uint32_t frequency = 0;
    ALenum loadedFormat = 0;
    uint32_t loadedSize = 0;
    uint32_t frameSize = 0;
    uint32_t loopStart = 0;
    uint32_t frames = 0;
    uint32_t flags = 0; // bit 0: the buffer owns its data
    ALuint name = 0;
    char* nameText = nullptr;
};

constexpr uint32_t kBufferOwnsData = 1;

struct ALsource_struct {
    ALsource_struct* next = nullptr;
    ALsource_struct* prev = nullptr;
    ALbuffer_struct* queueHead = nullptr;
    ALbuffer_struct* queueTail = nullptr;
    uint32_t buffersQueued = 0;
    uint32_t buffersProcessed = 0;
    uint32_t listenerMask = 1;
    ALuint name = 0;
    ALenum state = AL_INITIAL;
    uint8_t needsInitialGains = 0;
    uint8_t noPan = 0;
    float currentGains[10] = {}; // nine channel gains, then the pitch factor of the last mix
    int64_t playTime = 0;
    uint32_t firstBlockFrames = 0;
    float pitch = 1.0f;
    float appliedGain = 1.0f;
    float gain = 1.0f;
    float coneOuterGain = 0.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float coneInnerAngle = 360.0f;
    float coneOuterAngle = 360.0f;
    float referenceDistance = 1.0f;
    float maxDistance = 3.40282347e38f;
    float rolloffFactor = 1.0f;
    float position[3] = {};
    float velocity[3] = {};
    float direction[3] = {};
    uint8_t relative = 0;
    uint8_t looping = 0;
    ALenum distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t positionFrames = 0;
    uint32_t fraction = 0;
    float dopplerFactor = 1.0f;
    ALbuffer_struct* currentBuffer = nullptr;
    ALenum sourceType = AL_UNDETERMINED;
    float pitchFactor = 0.0f;
};

struct ALCcontext_struct {
    ALenum distanceModel = AL_NONE;
    float listenerPosition[3] = {0.0f, 0.0f, 0.0f};
    float listenerVelocity[3] = {0.0f, 0.0f, 0.0f};
    float listenerUp[3] = {0.0f, 1.0f, 0.0f};
    float listenerAt[3] = {0.0f, 0.0f, -1.0f};
    float listenerGain = 1.0f;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
    uint32_t playListenerMask = 1;
    Mutex mutex{"ALC"};
    ALsource_struct* sourceHead = nullptr;
    ALsource_struct* sourceTail = nullptr;
    ALuint nextSourceName = 1;
    ALsource_struct* sourceFreeList = nullptr;
    ALbuffer_struct* bufferHead = nullptr;
    ALbuffer_struct* bufferTail = nullptr;
    ALuint nextBufferName = 1;
    ALCdevice_struct* device = nullptr;
};

// The base of every playback and capture device. The operations are in the slot order the AL
// entry points rely on; the base implementations do nothing.
struct ALCdevice_struct {
    ALCdevice_struct() = default;
    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

    virtual ~ALCdevice_struct() = default;
    virtual void Open(const char* /*name*/) {}
    virtual void Close() {}
    virtual void Reset() {}
    virtual void Start() {}
    virtual void Stop() {}
    virtual void Lock() {}
    virtual void Unlock() {}
    virtual void CaptureOpen(uint32_t /*frequency*/, uint32_t /*bufferSamples*/) {}
    virtual void CaptureClose() {}
    virtual void CaptureStart() {}
    virtual void CaptureStop() {}
    virtual void CaptureSamples(void* /*destination*/, uint32_t /*samples*/) {}
    virtual uint32_t AvailableSamples() { return 0; }
    // A source has started to play: a device that opens its output on first use opens it now.
    virtual void OutputWanted() {}

    uint32_t error = 0;
    ALenum format = AL_FORMAT_STEREO16;
    uint32_t frequency = 48000;
    uint32_t updateSize = 1600;
    uint32_t numUpdates = 1;
    uint32_t listenerMaskBit = 1;
    uint32_t channelCount = 2;
    int32_t channelSpeaker[kSpeakerCodes] = {};
    float panningTable[512][kSpeakerCodes] = {};
};

// The process-wide error code and current context.
// Atomic: the mixing, decoding and loading threads call the AL layer beside the main thread.
extern std::atomic<ALenum> g_ALError;
extern ALCcontext_struct* g_ALCurrentContext;

// Name lookups in the current context's lists; null for 0 and for unmatched names. The caller
// holds the context mutex.
ALsource_struct* AL_FindSource(ALCcontext_struct* context, ALuint name);
ALbuffer_struct* AL_FindBuffer(ALCcontext_struct* context, ALuint name);
// Frees a buffer record already taken off its context's list, with the samples it owns.
void AL_FreeBuffer(ALbuffer_struct* buffer);
