#pragma once
// The media player on GStreamer, the system's player.

#include "Host/Media/MediaPlayer.h"

namespace host {
// Null with the reason when GStreamer cannot start.
std::unique_ptr<MediaPlayer> CreateGstMediaPlayer(std::string& error);
} // namespace host
