#include "Files/Sound/KKOpenAL/AL_DeviceNull.h"

#include "Files/Base/Console.h"
#include "Files/Sound/KKOpenAL/AL_Mixer.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace {
std::string g_renderFile;
// The device that renders in step with the game, and the frames it has rendered: in render mode
// the mix clock counts those frames, so fades and sample-accurate starts follow game time too.
std::atomic<ALCdevice_null*> g_renderDevice{nullptr};
std::atomic<int64_t> g_renderedFrames{0};
// Where the render clock starts: a second in, so that no stamp of it reads as unset (0).
constexpr int64_t kRenderClockStart = 1000000;

int64_t RenderClock()
{
    return kRenderClockStart + g_renderedFrames.load() * 1000000 / kNullRenderRate;
}

uint32_t FrameBytes(const ALCdevice_struct* device)
{
    return FormatBytes(device->format) * FormatChannels(device->format);
}

bool AllocateBlock(ALCdevice_null* device)
{
    if (device->blockBuffer == nullptr)
        device->blockBuffer = static_cast<uint8_t*>(
            MemoryManager::Alloc(FrameBytes(device) * device->updateSize, __FILE__, __LINE__, true));
    return device->blockBuffer != nullptr && device->frequency != 0;
}

void MixBlock(ALCdevice_null* device, uint32_t frames)
{
    aluMixData(device, device->blockBuffer, frames, true);
    AdvanceSources(device, frames);
    if (device->renderFile != nullptr)
        std::fwrite(device->blockBuffer, 1, static_cast<size_t>(FrameBytes(device)) * frames, device->renderFile);
}

int64_t NullThreadProcedure(Thread* thread)
{
    auto* device = static_cast<ALCdevice_null*>(thread->userArg);
    if (!AllocateBlock(device))
        return 0;
    int64_t start = device->startTime;
    while (!device->thread.StopRequested()) {
        int64_t due = (AL_MixClockNow() - start) * device->frequency / 1000000;
        if (due < device->updateSize) {
            // Nap until the next block is due rather than waking every millisecond to find it is not;
            // rounded up, so that the wake finds the block due instead of napping a millisecond more.
            const int64_t waitMs = ((device->updateSize - due) * 1000 + device->frequency - 1) / device->frequency;
            Sleep_ms(static_cast<uint32_t>(std::max<int64_t>(waitMs, 1)));
            continue;
        }
        do {
            MixBlock(device, device->updateSize);
            due -= device->updateSize;
            start += static_cast<int64_t>(device->updateSize) * 1000000 / device->frequency;
        } while (due >= device->updateSize && !device->thread.StopRequested());
    }
    return 0;
}
} // namespace

ALCdevice_null::~ALCdevice_null()
{
    ALCdevice_null* self = this;
    if (g_renderDevice.compare_exchange_strong(self, nullptr))
        AL_SetMixClock(nullptr);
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
    if (!g_renderFile.empty()) {
        // No thread: the frame loop asks for each step's samples.
        g_renderedFrames.store(0);
        AL_SetMixClock(RenderClock);
        g_renderDevice.store(this);
        return;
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

bool AL_NullRendering()
{
    return g_renderDevice.load() != nullptr;
}

uint32_t AL_NullRenderBlockFrames()
{
    ALCdevice_null* device = g_renderDevice.load();
    return device != nullptr ? device->updateSize : 0;
}

void AL_NullRenderMix(uint32_t frames)
{
    ALCdevice_null* device = g_renderDevice.load();
    if (device == nullptr || frames == 0 || !AllocateBlock(device))
        return;
    frames = std::min(frames, device->updateSize);
    // The block is stamped with its end, as the threaded device stamps it when it comes due.
    g_renderedFrames.fetch_add(frames);
    MixBlock(device, frames);
}
