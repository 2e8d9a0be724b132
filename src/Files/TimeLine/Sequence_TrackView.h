#pragma once
// A track view: how a sequence's tracks are shown (frame rate and number of tracks), and the debug
// print of a list of them.

#include <cstdint>
#include <span>

struct TrackView {
    int32_t frameRate;
    int32_t trackCount;
};

// Prints the list's count, then each record's frame rate and track count, on the debug console.
bool TrackView_Dump(std::span<const TrackView> list);
