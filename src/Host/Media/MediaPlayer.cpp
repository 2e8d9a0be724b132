#include "Host/Media/MediaPlayer.h"

#include "Host/Media/MediaPlayer_Gst.h"

namespace host {
namespace {
MediaPlayerMaker g_maker = nullptr;
}

std::unique_ptr<MediaPlayer> CreateMediaPlayer(std::string& error)
{
    return g_maker != nullptr ? g_maker(error) : CreateGstMediaPlayer(error);
}

void SetMediaPlayerMaker(MediaPlayerMaker maker)
{
    g_maker = maker;
}
} // namespace host
