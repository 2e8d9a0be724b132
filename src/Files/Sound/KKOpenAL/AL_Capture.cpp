/*
 * Runs capture from the list of device names to the samples a caller reads. CaptureDeviceList has
 * to run before alcCaptureOpenDevice, which searches the names it stored. Opening starts the
 * endpoint and a thread that pulls packets, converts them and writes the ring, while
 * CaptureSamples empties the ring from the caller's side. CaptureStart and CaptureStop just flip a
 * flag: the thread keeps running until the device closes and writes silence while the flag is
 * clear.
 */
#include "Files/Sound/KKOpenAL/AL_Capture.h"

#include "Files/Base/Console.h"
#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Files/Sound/KKOpenAL/AL_Endpoint.h"
#include "Platform/RingBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr uint32_t kCaptureFrequency = 16000;
// Two seconds at 16,000 Hz; at 2 bytes a sample the ring takes 64,000 bytes.
constexpr uint32_t kCaptureBufferSamples = 32000;
// Must not exceed the length of sampleScratch, because it is the limit on what the converter
// writes there.
constexpr uint32_t kScratchEntries = 2048;
constexpr uint32_t kSilentPacket = 2;

// Shared by all callers: the next CaptureDeviceList call overwrites the text returned by the last
// one.
char g_captureList[1024];
std::vector<std::string> g_captureNames;

int64_t RecordingProcedure(Thread* thread)
{
    auto* device = static_cast<ALCdevice_capture_wasapi*>(thread->userArg);
    AudioCaptureEndpoint* endpoint = device->endpoint.get();
    const uint32_t frameBytes = device->channels * device->bitsPerSample / 8;
    // Frames that fit the 8192 bytes of floatScratch: 1024 for 32-bit stereo, 2048 for 32-bit
    // mono. A zero frame size gives 0, which avoids the division and leaves the loop sleeping.
    const uint32_t maxFrames = frameBytes == 0 ? 0 : static_cast<uint32_t>(sizeof(device->floatScratch)) / frameBytes;
    while (!device->thread.StopRequested()) {
        uint32_t packet = 0;
        if (!endpoint->NextPacketSize(&packet)) {
            DebugConsole.Output("m_captureClient->GetNextPacketSize failed : 0x%08x\n", 0x80004005u);
            Sleep_ms(10);
            continue;
        }
        // Nothing waiting: give the endpoint time to record instead of spinning.
        if (packet == 0 || maxFrames == 0) {
            Sleep_ms(2);
            continue;
        }
        const uint8_t* data = nullptr;
        uint32_t frames = 0;
        uint32_t flags = 0;
        if (!endpoint->GetBuffer(&data, std::min(packet, maxFrames), &frames, &flags)) {
            DebugConsole.Output("m_captureClient->GetBuffer failed to read data : 0x%08x\n", 0x80004005u);
            continue;
        }
        frames = std::min(frames, maxFrames);
        // Silent packets and packets that arrive while not recording become zeros of the same
        // length, so the ring still advances in step with time.
        if ((flags & kSilentPacket) == 0 && device->recording.load() != 0)
            std::memcpy(device->floatScratch, data, static_cast<size_t>(frames) * frameBytes);
        else
            std::memset(device->floatScratch, 0, static_cast<size_t>(frames) * frameBytes);
        const uint32_t count = AL_ConvertCapturePacket(device->floatScratch, frames, device->channels,
                                                       device->bitsPerSample, device->streamFrequency,
                                                       device->sampleScratch);
        device->ring->Write(device->sampleScratch, count * 2);
        // The packet is given back after its bytes were copied, as data points into the endpoint's
        // own memory.
        endpoint->ReleaseBuffer(frames);
    }
    return 0;
}
} // namespace

uint32_t AL_ConvertCapturePacket(const void* packet, uint32_t frames, uint32_t channels, uint32_t bitsPerSample,
                                 uint32_t frequency, int16_t* out)
{
    if (channels == 1 && bitsPerSample == 16) {
        const uint32_t count = std::min(frames, kScratchEntries);
        std::memcpy(out, packet, count * sizeof(int16_t));
        return count;
    }
    if ((channels != 1 && channels != 2) || bitsPerSample != 32) {
        DebugConsole.Output("Unhandled input format : %d channels, %d bits per sample\n", channels, bitsPerSample);
        return 0;
    }
    const auto* samples = static_cast<const float*>(packet);
    // Source frames per output sample, with 14 fraction bits. 48,000 Hz gives 3 * 16384 = 49152,
    // so every third frame is taken; 44,100 Hz gives 45158, which picks frames 0, 2, 5, 8.
    const uint64_t step = static_cast<uint64_t>(static_cast<double>(frequency) / kCaptureFrequency * 16384.0);
    // A step of 0 would fill out with copies of frame 0.
    if (step == 0)
        return 0;
    uint32_t count = 0;
    // Below 16,000 Hz frames repeat: 8,000 gives a step of 8192 and each frame comes out twice, so
    // the limit on count is what keeps a long packet inside out.
    for (uint64_t position = 0; (position >> 14) < frames && count < kScratchEntries; position += step) {
        const float* frame = samples + (position >> 14) * channels;
        // Clamping keeps the product within int16_t, where a larger float would not convert.
        // Stereo 0.5 and -0.25 average to 4095.
        if (channels == 1)
            out[count++] = static_cast<int16_t>(std::clamp(frame[0], -1.0f, 1.0f) * 32767.0f);
        else
            out[count++] = static_cast<int16_t>(
                (std::clamp(frame[0], -1.0f, 1.0f) * 32767.0f + std::clamp(frame[1], -1.0f, 1.0f) * 32767.0f) * 0.5f);
    }
    return count;
}

const char* CaptureDeviceList()
{
    // The zeros also supply the empty name that ends the list.
    std::memset(g_captureList, 0, sizeof(g_captureList));
    g_captureNames = GetAudioSystem().CaptureEndpointNames();
    size_t used = 0;
    for (size_t i = 0; i < g_captureNames.size(); ++i) {
        const std::string& name = g_captureNames[i];
        // Room for the name, its NUL and the empty name that ends the list.
        if (used + name.size() + 2 > sizeof(g_captureList)) {
            DebugConsole.Output("out of space for device string %d\n", static_cast<int>(i));
            // Names that didn't fit are dropped here too, so alcCaptureOpenDevice accepts exactly
            // the names that were listed.
            g_captureNames.resize(i);
            break;
        }
        std::memcpy(g_captureList + used, name.c_str(), name.size() + 1);
        used += name.size() + 1;
    }
    return g_captureList;
}

// The requested rate, format and size are ignored; the fixed capture constants apply.
ALCdevice_struct* alcCaptureOpenDevice(const char* name, ALuint, ALenum, ALsizei)
{
    if (name == nullptr)
        return nullptr;
    const auto found = std::find(g_captureNames.begin(), g_captureNames.end(), std::string(name));
    if (found == g_captureNames.end()) {
        DebugConsole.Output("could not find device %s\n", name);
        return nullptr;
    }
    auto* device = new ALCdevice_capture_wasapi;
    std::snprintf(device->endpointName, sizeof(device->endpointName), "%s", name);
    device->CaptureOpen(kCaptureFrequency, kCaptureBufferSamples);
    // CaptureOpen returns nothing, so a missing endpoint or ring is how its failure shows.
    if (device->endpoint == nullptr || device->ring == nullptr) {
        delete device;
        return nullptr;
    }
    return device;
}

ALCdevice_capture_wasapi::ALCdevice_capture_wasapi() = default;

// The thread writes to the ring and must have ended before the ring is deleted.
ALCdevice_capture_wasapi::~ALCdevice_capture_wasapi()
{
    thread.RequestStop();
    thread.Join();
    delete ring;
}

void ALCdevice_capture_wasapi::CaptureOpen(uint32_t frequency, uint32_t bufferSamples)
{
    AudioFormat requested{frequency, 1, 32, true};
    endpoint = GetAudioSystem().OpenCapture(endpointName, requested);
    if (endpoint == nullptr) {
        DebugConsole.Output("m_pDevice->Activate failed with return 0x%08x\n", 0x80004005u);
        return;
    }
    // The endpoint may deliver something other than the mono 32-bit format asked for, so the
    // converter works from what it reports.
    const AudioFormat actual = endpoint->Format();
    streamFrequency = actual.frequency;
    channels = actual.channels;
    bitsPerSample = actual.bitsPerSample;
    if (!endpoint->Start()) {
        DebugConsole.Output("m_pAudioClient->GetMixFormat failed with return 0x%08x\n", 0x80004005u);
        endpoint.reset();
        return;
    }
    ring = new RingBuffer(static_cast<uint64_t>(bufferSamples) * 2);
    // Started last, because RecordingProcedure uses the endpoint, the ring and the format fields
    // without checking them.
    thread.Start(RecordingProcedure, this, 1);
}

void ALCdevice_capture_wasapi::CaptureClose()
{
    if (endpoint != nullptr && !endpoint->Stop())
        DebugConsole.Output("m_pAudioClient->Stop failed with return 0x%08x\n", 0x80004005u);
    // The thread holds a plain pointer to the endpoint, so it is joined before the endpoint is
    // released. The ring stays until the destructor.
    thread.RequestStop();
    thread.Join();
    endpoint.reset();
}

void ALCdevice_capture_wasapi::CaptureStart()
{
    recording.store(1);
}

void ALCdevice_capture_wasapi::CaptureStop()
{
    recording.store(0);
}

void ALCdevice_capture_wasapi::CaptureSamples(void* destination, uint32_t samples)
{
    if (ring != nullptr)
        ring->Read(destination, samples * 2);
}

uint32_t ALCdevice_capture_wasapi::AvailableSamples()
{
    return ring != nullptr ? ring->GetReadable() / 2 : 0;
}
