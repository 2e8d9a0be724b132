/*
 * Writes the sound chunks through the builder's labels and makes PCM test audio in memory. The
 * chunk writers put a table of offsets first and place the records behind it, so the offsets point
 * forward. Samples from SineSamples can go through WavImage, and the image can then be an entry of
 * WriteAudioData, which a sound selects by its audoIndex.
 */
#include "support/GameFileBuilder_Sound.h"

#include <cmath>
#include <cstring>

void WriteSounds(GameFileBuilder& b, const std::vector<std::optional<SoundEntry>>& sounds)
{
    b.BeginChunk("SOND");
    b.U32(static_cast<uint32_t>(sounds.size()));
    // Holds labels for the present sounds only, and the second loop takes them in the same order.
    // With {A, empty, B}, labels 0 and 1 belong to A and B.
    std::vector<GameFileBuilder::Label> labels;
    for (const auto& sound : sounds) {
        if (!sound) {
            b.U32(0);
            continue;
        }
        labels.push_back(b.NewLabel());
        b.Offset(labels.back());
    }
    size_t next = 0;
    for (const auto& sound : sounds) {
        if (!sound)
            continue;
        b.Place(labels[next++]);
        b.StringOffset(sound->name);
        b.U32(sound->flags);
        b.U32(0);
        b.StringOffset(sound->fileName);
        b.U32(0);
        b.F32(sound->volume);
        b.U32(0);
        b.U32(sound->group);
        b.U32(sound->audoIndex);
    }
    b.EndChunk();
}

void WriteAudioGroups(GameFileBuilder& b, const std::vector<std::string>& names)
{
    b.BeginChunk("AGRP");
    std::vector<GameFileBuilder::Label> labels = b.Table(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        b.Place(labels[i]);
        b.StringOffset(names[i]);
    }
    b.EndChunk();
}

void WriteAudioData(GameFileBuilder& b, const std::vector<std::vector<uint8_t>>& entries)
{
    b.BeginChunk("AUDO");
    std::vector<GameFileBuilder::Label> labels = b.Table(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        b.Place(labels[i]);
        // The length leaves out the padding: 5 bytes are stored as length 5, the bytes, then three
        // zeros.
        b.U32(static_cast<uint32_t>(entries[i].size()));
        b.Bytes(entries[i]);
        // Entries start on 4-byte boundaries.
        for (size_t pad = entries[i].size(); pad % 4 != 0; ++pad)
            b.U8(0);
    }
    b.EndChunk();
}

std::vector<uint8_t> WavImage(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate, uint16_t bits)
{
    const uint32_t bytesPerSample = bits / 8;
    // The sample vector already counts every channel's values, so the channel count is no factor
    // here.
    const uint32_t dataSize = static_cast<uint32_t>(samples.size()) * bytesPerSample;
    std::vector<uint8_t> out;
    out.reserve(44 + dataSize);
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(t[i]));
    };
    tag("RIFF");
    // The RIFF size leaves out its own tag and size word: 44 header bytes less 8 is 36.
    u32(36 + dataSize);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * bytesPerSample);
    u16(static_cast<uint16_t>(channels * bytesPerSample));
    u16(bits);
    tag("data");
    u32(dataSize);
    for (int16_t s : samples) {
        // Eight-bit WAV samples are unsigned, so the high byte is kept and moved up by 128: -32768
        // becomes 0, 0 becomes 128 and 32767 becomes 255.
        if (bits == 8)
            out.push_back(static_cast<uint8_t>((s >> 8) + 128));
        else
            u16(static_cast<uint16_t>(s));
    }
    return out;
}

std::vector<int16_t> SineSamples(double frequency, double amplitude, uint32_t rate, uint32_t frames, uint16_t channels)
{
    std::vector<int16_t> samples;
    samples.reserve(static_cast<size_t>(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        // The phase comes from the frame index, not from a running sum, so rounding errors don't
        // build up. At 48000 frames a second, 1000 Hz repeats every 48 frames. The amplitude must
        // not exceed 32767, or the rounded value no longer fits 16 bits.
        const double v = amplitude * std::sin(2.0 * 3.14159265358979323846 * frequency * i / rate);
        for (uint16_t c = 0; c < channels; ++c)
            samples.push_back(static_cast<int16_t>(std::lround(v)));
    }
    return samples;
}
