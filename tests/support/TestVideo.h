#pragma once
// Video files for the video tests, made at test time with GStreamer's gst-launch-1.0: three
// seconds (90 frames at 30 per second, 160 x 120), the first half the 75 % SMPTE colour bars (no
// noise, so every frame of it is the same) and the second half all blue, with a 440 Hz tone in
// stereo at 48,000 Hz.

#include <filesystem>
#include <string>

enum class TestVideoKind {
    RawAvi,    // I420 pictures and 16-bit samples in an AVI file: colours decode the same every time
    OggTheora, // Theora pictures and Vorbis sound in an Ogg file: real decoders
    Corrupt,   // a file that starts like an AVI file and goes on as noise
    TooLarge,  // Theora pictures of 16400 x 16, wider than a game shows, in an Ogg file
};

// Writes the file; false with the reason when it cannot be made.
bool MakeTestVideo(const std::filesystem::path& file, TestVideoKind kind, std::string& error);
// The kind named "avi", "ogg", "corrupt" or "toolarge"; false for another name.
bool TestVideoKindNamed(const std::string& name, TestVideoKind& kind);
