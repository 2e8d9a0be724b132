#pragma once
// Chunk writers for sounds: "SOND" (the sound records) and "AUDO" (their data), and a RIFF/WAVE
// image maker for test sounds.

#include "support/GameFileBuilder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SoundEntry {
    std::string name;
    uint32_t flags = 0; // storage kind: 0 or 101 an uncompressed WAV image in "AUDO"
    std::string fileName;
    float volume = 1.0f;
    uint32_t group = 0;
    uint32_t audoIndex = 0;
};

// u32 count, count entry offsets (0 for an empty optional); each entry nine u32 words
// {name, flags, 0, file name, 0, volume bits, 0, group, AUDO index}.
void WriteSounds(GameFileBuilder& builder, const std::vector<std::optional<SoundEntry>>& sounds);
// "AGRP": u32 count, count entry offsets; each entry the offset of the group's name.
void WriteAudioGroups(GameFileBuilder& builder, const std::vector<std::string>& names);
// u32 count, count entry offsets; each entry a u32 byte length and the bytes.
void WriteAudioData(GameFileBuilder& builder, const std::vector<std::vector<uint8_t>>& entries);

// A PCM RIFF/WAVE image of interleaved 16-bit samples (or 8-bit unsigned when bits is 8).
std::vector<uint8_t> WavImage(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate, uint16_t bits = 16);
// An Ogg Vorbis stream of interleaved 16-bit samples, encoded at a fixed quality with a fixed serial
// number (the same bytes from build to build).
std::vector<uint8_t> OggVorbisImage(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate);
// Samples of a sine: amplitude (of 32767) x sin(2 pi frequency t), for frames frames, in every channel.
std::vector<int16_t> SineSamples(double frequency, double amplitude, uint32_t rate, uint32_t frames, uint16_t channels);
