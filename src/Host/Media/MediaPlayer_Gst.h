#pragma once
// The media player on GStreamer, the system's player: a module loaded when the first player is made
// (Host/Os/OptionalModule.h), so that a game that plays no media never loads GStreamer.

#include "Host/Media/MediaPlayer.h"

namespace host {
struct MediaModule {
    // A player, which asks pacedByReader at each opening whether its reader sets the pace; null with
    // the reason when GStreamer cannot start.
    std::unique_ptr<MediaPlayer> (*create)(bool (*pacedByReader)(), std::string& error);
};
} // namespace host

// The media module's one export.
extern "C" const host::MediaModule* ZorvaneMediaModule();
