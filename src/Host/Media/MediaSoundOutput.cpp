/*
 * Holds one process-wide maker function in an atomic pointer and calls it for each new output.
 */
#include "Host/Media/MediaSoundOutput.h"

#include <atomic>

namespace host {
namespace {
std::atomic<MediaSoundOutputMaker> g_maker{nullptr};
}

void SetMediaSoundOutputMaker(MediaSoundOutputMaker maker)
{
    g_maker.store(maker);
}

MediaSoundOutputMaker GetMediaSoundOutputMaker()
{
    return g_maker.load();
}

std::unique_ptr<MediaSoundOutput> CreateMediaSoundOutput()
{
    // Loaded once, so the pointer tested for null is the one called.
    const MediaSoundOutputMaker maker = g_maker.load();
    return maker != nullptr ? maker() : nullptr;
}
} // namespace host
