#include "Files/Sound/KKOpenAL/AL_DeviceNull.h"

#include "Files/Base/Console.h"
#include "Files/Sound/KKOpenAL/AL_Mixer.h"
#include "Platform/MemoryManager.h"

#include <string>

namespace {
std::string g_renderFile;

int64_t NullThreadProcedure(Thread* thread)
{
    auto* device = static_cast<ALCdevice_null*>(thread->userArg);
    const uint32_t frameBytes = FormatBytes(device->format) * FormatChannels(device->format);
    const uint32_t blockBytes = frameBytes * device->updateSize;
    if (device->blockBuffer == nullptr)
        device->blockBuffer = static_cast<uint8_t*>(MemoryManager::Alloc(blockBytes, __FILE__, __LINE__, true));
    if (device->blockBuffer == nullptr || device->frequency == 0)
        return 0;
    int64_t start = device->startTime;
    while (!device->thread.StopRequested()) {
        int64_t due = (AL_MixClockNow() - start) * device->frequency / 1000000;
        if (due < device->updateSize) {
            Sleep_ms(1);
            continue;
        }
        do {
            aluMixData(device, device->blockBuffer, device->updateSize, true);
            AdvanceSources(device, device->updateSize);
            if (device->renderFile != nullptr)
                std::fwrite(device->blockBuffer, 1, blockBytes, device->renderFile);
            due -= device->updateSize;
            start += static_cast<int64_t>(device->updateSize) * 1000000 / device->frequency;
        } while (due >= device->updateSize && !device->thread.StopRequested());
    }
    return 0;
}
} // namespace

ALCdevice_null::~ALCdevice_null()
{
    thread.RequestStop();
    thread.Join();
    MemoryManager::Free(blockBuffer);
    if (renderFile != nullptr)
        std::fclose(renderFile);
}

void ALCdevice_null::Start()
{
    if (!g_renderFile.empty() && renderFile == nullptr) {
        renderFile = std::fopen(g_renderFile.c_str(), "wb");
        if (renderFile == nullptr)
            DebugConsole.Output("Cannot write the audio render file %s\n", g_renderFile.c_str());
    }
    // The clock starts with the call, so the first block is due one block's time after it.
    startTime = AL_MixClockNow();
    thread.Start(NullThreadProcedure, this, 1);
}

void ALCdevice_null::Stop()
{
    thread.RequestStop();
}

void AL_SetNullRenderFile(const char* path)
{
    g_renderFile = path != nullptr ? path : "";
}

const char* AL_GetNullRenderFile()
{
    return g_renderFile.empty() ? nullptr : g_renderFile.c_str();
}
