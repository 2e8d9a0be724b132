#pragma once
// Input files that a game test writes beside its game before the run: a "-playback" file of device
// 0's mouse, and a recording of fingers (pointer devices 0 to 9) that the game replays itself with
// tlx_input_playback.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A raw input file of whole frame records; the mouse of device 0 closes each record.
struct PlaybackFile {
    std::string name;
    std::vector<std::pair<int32_t, int32_t>> mouse;

    void Write(const std::filesystem::path& folder) const;
};

// One frame of fingers: finger n is down at its point, or up (where it last was) when empty.
using FingerFrame = std::vector<std::optional<std::pair<int32_t, int32_t>>>;

// A compressed input recording of the ten pointer devices, one record per frame; a finger is
// device n with its left button. Every finger starts up at (0, 0).
struct FingerRecording {
    std::string name;
    std::vector<FingerFrame> frames;

    // Frame words: fingers joined by "+", each "X,Y" (down there) or "-" (up), with an optional
    // "*N" after the frame for N frames alike ("100,80+-*3"). False with a message for a bad word.
    bool AddFrames(const std::string& word, std::string& error);
    void Write(const std::filesystem::path& folder) const;
};
