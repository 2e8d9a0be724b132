#include "Host/Media/MediaPlayer.h"

#include "Host/Media/MediaPlayer_Gst.h"

namespace host {
namespace {
MediaPlayerMaker g_maker = nullptr;
bool g_pacedByReader = false;
} // namespace

bool MediaFrameFits(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMediaMaxFrameSide && height <= kMediaMaxFrameSide &&
           width * height <= kMediaMaxFramePixels;
}

std::unique_ptr<MediaPlayer> CreateMediaPlayer(std::string& error)
{
    return g_maker != nullptr ? g_maker(error) : CreateGstMediaPlayer(error);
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
