#pragma once
// Music files for the media command tests and games, written at test time: a 440 Hz sine at half
// of full scale in stereo at 48,000 Hz, as a WAV file or as Ogg Vorbis.

#include "support/ChildProcess.h"
#include "support/GameFileBuilder_Sound.h"

#include <filesystem>
#include <string>
#include <vector>

enum class TestMusicKind { Wav, OggVorbis };

// Half of full scale, in sample units.
constexpr double kTestMusicAmplitude = 16384.0;

inline void WriteTestMusic(const std::filesystem::path& file, double seconds, TestMusicKind kind)
{
    const auto frames = static_cast<uint32_t>(seconds * 48000);
    const std::vector<int16_t> samples = SineSamples(440.0, kTestMusicAmplitude, 48000, frames, 2);
    const std::vector<uint8_t> bytes =
        kind == TestMusicKind::Wav ? WavImage(samples, 2, 48000) : OggVorbisImage(samples, 2, 48000);
    WriteText(file, std::string(bytes.begin(), bytes.end()));
}
