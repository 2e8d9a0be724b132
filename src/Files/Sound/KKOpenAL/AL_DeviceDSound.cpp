/*
 * Plays the mixer's output through a named endpoint, treated as a ring of numUpdates blocks of
 * updateSize frames. Open picks an entry from the process-wide list, Reset takes the format from
 * the endpoint, sizes the ring and starts the endpoint, and Start runs the thread that refills it.
 * That thread uses endpoint without a lock, so Stop and Close join it before they touch the
 * endpoint. Open and Reset report failure through g_ALError.
 */
#include "Files/Sound/KKOpenAL/AL_DeviceDSound.h"

#include "Files/Base/Console.h"
#include "Files/Sound/KKOpenAL/AL_DeviceWasapi.h"
#include "Files/Sound/KKOpenAL/AL_Mixer.h"
#include "Host/Audio/AudioEndpoint.h"

#include <algorithm>
#include <cstring>

namespace {
std::vector<DSoundDeviceEntry> g_devices;
bool g_enumerated = false;

// Opens the device's endpoint; false (with the message) when it cannot be made.
bool CreateEndpoint(ALCdevice_dsound* device)
{
    device->endpoint = host::GetAudioSystem().OpenPlaybackNamed(device->endpointName);
    if (device->endpoint == nullptr) {
        DebugConsole.Output("Unable to create DirectSound device for device \"%s\"\n", device->displayName.c_str());
        return false;
    }
    return true;
}

int64_t DSoundProcedure(Thread* thread)
{
    auto* device = static_cast<ALCdevice_dsound*>(thread->userArg);
    const uint32_t frameBytes = FormatBytes(device->format) * FormatChannels(device->format);
    const uint32_t chunk = device->updateSize;
    while (!device->thread.StopRequested()) {
        uint32_t padding = 0;
        if (device->endpoint == nullptr || !device->endpoint->CurrentPadding(&padding)) {
            // A lost buffer: restore it and play again.
            if (!CreateEndpoint(device) || !device->endpoint->Start()) {
                // Until the endpoint can be made again it is retried about every 100 ms; nothing
                // is mixed meanwhile, so the sources stand still.
                device->endpoint.reset();
                Sleep_ms(100);
                continue;
            }
            padding = 0;
        }
        // The endpoint may hold more than the ring, so padding can exceed bufferFrames; the test
        // keeps the unsigned subtraction from wrapping.
        const uint32_t free = padding < device->bufferFrames ? device->bufferFrames - padding : 0;
        if (free < chunk) {
            Sleep_ms(1);
            continue;
        }
        // Only whole blocks are filled: with a ring of 4096, blocks of 1024 and a padding of 1500,
        // 2596 frames are free and 2048 are written.
        const uint32_t frames = free - free % chunk;
        uint8_t* part = device->endpoint->GetBuffer(frames);
        if (part == nullptr) {
            DebugConsole.Output("Buffer lock error: %#lx\n", 0x80004005ul);
            Sleep_ms(1);
            continue;
        }
        std::memset(part, 0, static_cast<size_t>(frames) * frameBytes);
        aluMixData(device, part, frames, true);
        AdvanceSources(device, frames);
        device->endpoint->ReleaseBuffer(frames, false);
    }
    return 0;
}
} // namespace

void DSound_Enumerate()
{
    g_devices.clear();
    for (const std::string& name : host::GetAudioSystem().PlaybackEndpointNames()) {
        std::string display = name + " via DirectSound";
        // Open compares names with this cut text, while endpointName stays whole for opening the
        // endpoint.
        if (display.size() > 1023)
            display.resize(1023);
        g_devices.push_back({display, name});
    }
    g_enumerated = true;
}

const std::vector<DSoundDeviceEntry>& DSound_DeviceList()
{
    return g_devices;
}

ALCdevice_dsound::ALCdevice_dsound()
{
    numUpdates = 4;
    // The flag decides, not an empty list, so a machine without endpoints is not enumerated again
    // for each device.
    if (!g_enumerated)
        DSound_Enumerate();
}

ALCdevice_dsound::~ALCdevice_dsound()
{
    // ALDeviceThread destroys its mutex without joining, so the thread must have ended before the
    // members go.
    thread.RequestStop();
    thread.Join();
}

void ALCdevice_dsound::Open(const char* name)
{
    if (g_devices.empty()) {
        DebugConsole.Output("No audio output devices found.  Will fallback to use dummy output.\n");
        g_ALError = AL_INVALID_VALUE;
        return;
    }
    const DSoundDeviceEntry* chosen = &g_devices.front();
    if (name != nullptr) {
        // The search runs to the end of the list, so among equal display names the last entry
        // wins.
        const DSoundDeviceEntry* match = nullptr;
        for (const DSoundDeviceEntry& entry : g_devices)
            if (entry.displayName == name)
                match = &entry;
        if (match == nullptr)
            DebugConsole.Output("Unable to find output device \"%s\" defaulting to \"%s\"\n", name,
                                chosen->displayName.c_str());
        else
            chosen = match;
    }
    displayName = chosen->displayName;
    endpointName = chosen->endpointName;
    if (!CreateEndpoint(this))
        g_ALError = AL_INVALID_VALUE;
}

void ALCdevice_dsound::Close()
{
    thread.RequestStop();
    thread.Join();
    endpoint.reset();
}

// The endpoint's layout picks the device format; the ring holds numUpdates blocks of updateSize.
void ALCdevice_dsound::Reset()
{
    if (endpoint == nullptr) {
        g_ALError = AL_INVALID_VALUE;
        return;
    }
    const host::AudioFormat mix = endpoint->MixFormat();
    format = AL_FormatOfMixFormat(mix);
    frequency = mix.frequency;
    channelCount = FormatChannels(format);
    // The ring is numUpdates blocks; an endpoint that holds less gets smaller blocks.
    if (endpoint->BufferFrames() < updateSize * numUpdates)
        updateSize = std::max(1u, endpoint->BufferFrames() / numUpdates);
    bufferFrames = updateSize * numUpdates;
    // AL_FormatOfMixFormat falls back to mono for channel counts it does not know: a 16-bit
    // endpoint with 3 channels yields 1, the counts differ, and the endpoint is refused.
    if (FormatChannels(format) != mix.channels || !endpoint->Start()) {
        endpoint.reset();
        g_ALError = AL_INVALID_VALUE;
    }
}

void ALCdevice_dsound::Start()
{
    thread.Start(DSoundProcedure, this, 2);
}

void ALCdevice_dsound::Stop()
{
    thread.RequestStop();
    thread.Join();
    if (endpoint != nullptr)
        endpoint->Stop();
}
