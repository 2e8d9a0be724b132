#pragma once
// A second output device over a ring of blocks that it refills whenever whole blocks of it have
// been played, picking its endpoint by name from the device list. alcOpenDevice does not make one;
// it is there for a host that wants a named endpoint.

#include "Files/Sound/KKOpenAL/AL_DeviceThread.h"
#include "Files/Sound/KKOpenAL/AL_Records.h"

#include <memory>
#include <string>
#include <vector>

namespace host {
class AudioEndpoint;
} // namespace host

struct ALCdevice_dsound : ALCdevice_struct {
    // The device list is made the first time a device is constructed.
    ALCdevice_dsound();
    ~ALCdevice_dsound() override;
    // The named entry of the device list ("<endpoint> via DirectSound"), or the first one.
    void Open(const char* name) override;
    void Close() override;
    void Reset() override;
    void Start() override;
    void Stop() override;

    ALDeviceThread thread;
    uint8_t* blockBuffer = nullptr;
    std::string displayName;
    std::string endpointName;
    std::unique_ptr<host::AudioEndpoint> endpoint;
    uint32_t bufferFrames = 0;
};

struct DSoundDeviceEntry {
    std::string displayName;
    std::string endpointName;
};

// The device list, one entry per playback endpoint.
const std::vector<DSoundDeviceEntry>& DSound_DeviceList();
// Enumerates the endpoints again (the list is otherwise made once per process).
void DSound_Enumerate();
