/*
 * Chooses where players come from: a maker that has been set wins, and otherwise the media module
 * is looked up and its create function called.
 */
#include "Host/Media/MediaPlayer.h"

#include "Host/Media/MediaPlayer_Gst.h"
#include "Host/Os/OptionalModule.h"

namespace host {
namespace {
MediaPlayerMaker g_maker = nullptr;
bool g_pacedByReader = false;
} // namespace

std::unique_ptr<MediaPlayer> CreateMediaPlayer(std::string& error)
{
    if (g_maker != nullptr)
        return g_maker(error);
    const MediaModule* module = OptionalModuleTable<MediaModule>("zorvane_media.so", "ZorvaneMediaModule", &error);
    // MediaPacedByReader is passed as a function, not as its current value. Without the module the
    // result is null.
    return module != nullptr ? module->create(MediaPacedByReader, error) : nullptr;
}

void SetMediaPlayerMaker(MediaPlayerMaker maker)
{
    g_maker = maker;
}

void SetMediaPacedByReader(bool paced)
{
    g_pacedByReader = paced;
}

bool MediaPacedByReader()
{
    return g_pacedByReader;
}
} // namespace host
