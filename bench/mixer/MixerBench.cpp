// mixer_bench: one second of 256 playing voices mixed at 48 kHz stereo by the engine's own mixer,
// and the same 256 sources by OpenAL Soft's loopback renderer, with the ratio of the two times.
// Times are the mixing thread's processor time (best of twenty runs).
// The sounds are WAV images made into AL buffers by the same reader the game's sounds go through.

#include "MixerSources.h"

#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Files/Sound/KKOpenAL/AL_Device.h"
#include "Files/Sound/KKOpenAL/AL_Mixer.h"
#include "Files/Sound/SoundHardware.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int32_t kVoices = 256;
constexpr int32_t kFrequency = 48000;
// Must divide kFrequency evenly: 48000 / 1600 gives 30 blocks, while a remainder would be dropped
// and the timed span would be shorter than the second that the report names.
constexpr int32_t kBlockFrames = 1600;
constexpr int32_t kBlocks = kFrequency / kBlockFrames; // one second
constexpr int32_t kRepeats = 20;
constexpr int32_t kSoundRate = 44100;
constexpr int32_t kSoundFrames = kSoundRate / 2;

// Appends the value with its lowest byte first, the order RIFF uses: 16 becomes 10 00 00 00 in
// hexadecimal.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A mono 16-bit RIFF/WAVE image of a sine.
std::vector<uint8_t> SineWav(double frequency)
{
    std::vector<uint8_t> out;
    const char* header = "RIFF";
    out.insert(out.end(), header, header + 4);
    // The RIFF size leaves out the first 8 bytes: 36 header bytes and 44100 data bytes make 44136,
    // in an image of 44144 bytes.
    PutU32(out, 36 + kSoundFrames * 2);
    for (const char* tag : {"WAVE", "fmt "})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(tag[i]));
    PutU32(out, 16);
    // Two 16-bit fields written as one number: the low half comes out first, giving the bytes 01
    // 00 01 00.
    PutU32(out, 1 | (1u << 16)); // PCM, mono
    PutU32(out, kSoundRate);
    PutU32(out, kSoundRate * 2);
    PutU32(out, 2 | (16u << 16)); // block 2, 16 bits
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>("data"[i]));
    PutU32(out, kSoundFrames * 2);
    for (int32_t i = 0; i < kSoundFrames; ++i) {
        const auto s = static_cast<int16_t>(std::lround(3000.0 * std::sin(2.0 * M_PI * frequency * i / kSoundRate)));
        out.push_back(static_cast<uint8_t>(s));
        // The sample is made unsigned before the shift so that the high byte comes from its bit
        // pattern: -2 is FFFE and is stored as FE FF.
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
    return out;
}

// Places the voices around the origin at distances from 1 to 16, with gains of 0.5, 0.75 or 1 and
// five pitches from 0.75 to 1.25. Voice 0 sits at x 0, z -1 and voice 64 at x 1, z near 0. The
// sources point into images, which must hold at least kVoices entries and stay unchanged while the
// scene is in use.
std::vector<MixerBenchSource> Scene(const std::vector<std::vector<uint8_t>>& images)
{
    std::vector<MixerBenchSource> sources;
    for (int32_t i = 0; i < kVoices; ++i) {
        const double angle = 2.0 * M_PI * i / kVoices;
        const float distance = 1.0f + static_cast<float>(i % 16);
        MixerBenchSource s;
        // Skips the 44 header bytes that SineWav writes.
        s.samples = reinterpret_cast<const int16_t*>(images[static_cast<size_t>(i)].data() + 44);
        s.frames = kSoundFrames;
        s.rate = kSoundRate;
        s.x = distance * static_cast<float>(std::sin(angle));
        s.z = -distance * static_cast<float>(std::cos(angle));
        s.gain = 0.5f + 0.5f * static_cast<float>(i % 3) / 2.0f;
        s.pitch = 0.75f + 0.5f * static_cast<float>(i % 5) / 4.0f;
        sources.push_back(s);
    }
    return sources;
}

// Sets up the scene through the AL calls, then drives the mixer directly, block by block, and
// returns the seconds of the fastest repeat. Set-up is outside the timed part.
double EngineRender(const std::vector<std::vector<uint8_t>>& images, const std::vector<MixerBenchSource>& scene,
                    std::vector<int16_t>* firstBlock)
{
    ALCdevice_struct device;
    device.format = AL_FORMAT_STEREO16;
    device.frequency = kFrequency;
    SetupSpeakers(&device);
    ALCcontext_struct* context = alcCreateContext(&device);
    alcMakeContextCurrent(context);
    std::vector<ALuint> names(kVoices);
    alGenSources(kVoices, names.data());
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    for (int32_t i = 0; i < kVoices; ++i) {
        const std::vector<uint8_t>& image = images[static_cast<size_t>(i)];
        const uint32_t buffer = SoundHardware_CreateBufferFromWAV(image.data(), static_cast<uint32_t>(image.size()));
        const MixerBenchSource& s = scene[static_cast<size_t>(i)];
        alSourcei(names[i], AL_BUFFER, static_cast<ALint>(buffer));
        // A sound lasts half a second at pitch 1 and about 0.67 s at the lowest pitch, while the
        // repeats mix 20 seconds in all. Without looping, the voices would run out during the
        // first repeat.
        alSourcei(names[i], AL_LOOPING, 1);
        alSource3f(names[i], AL_POSITION, s.x, s.y, s.z);
        alSourcef(names[i], AL_GAIN, s.gain);
        alSourcef(names[i], AL_PITCH, s.pitch);
    }
    alSourcePlayv(kVoices, names.data());
    // AL keeps an error until it is read, so one check covers the calls above. It only warns; the
    // measurement goes on.
    if (alGetError() != AL_NO_ERROR)
        std::fprintf(stderr, "mixer_bench: the engine's AL layer reported an error while setting up\n");
    std::vector<int16_t> block(static_cast<size_t>(kBlockFrames) * 2);
    double best = 1e9;
    for (int32_t r = 0; r < kRepeats; ++r) {
        const double start = ThreadSeconds();
        for (int32_t b = 0; b < kBlocks; ++b) {
            // Mixing and advancing form one step and must use the same frame count. Positions
            // carry on from one repeat to the next.
            aluMixData(&device, block.data(), kBlockFrames, true);
            AdvanceSources(&device, kBlockFrames);
            // Copied only in the first repeat, so the other repeats carry no copying cost.
            if (r == 0 && b == 0)
                *firstBlock = block;
        }
        best = std::min(best, ThreadSeconds() - start);
    }
    // The context is released as current before it is destroyed, and both happen while the local
    // device it was created on still exists.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    return best;
}

// Gives a level by which the two mixers' output can be compared. An empty block gives 0, because
// the divisor is at least 1; samples 3 and -4 give about 3.54.
double Rms(const std::vector<int16_t>& samples)
{
    double sum = 0.0;
    for (int16_t s : samples)
        sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(std::max<size_t>(samples.size(), 1)));
}
} // namespace

int main()
{
    MemoryManager::Init();
    std::vector<std::vector<uint8_t>> images;
    // Each voice gets its own tone, from 110 Hz to 1895 Hz in steps of 7.
    for (int32_t i = 0; i < kVoices; ++i)
        images.push_back(SineWav(110.0 + 7.0 * i));
    const std::vector<MixerBenchSource> scene = Scene(images);

    std::vector<int16_t> engineBlock, softBlock;
    const double engine = EngineRender(images, scene, &engineBlock);
    std::printf("mixer_bench: %d voices, 1 s at %d Hz stereo 16-bit, blocks of %d frames, best of %d\n", kVoices,
                kFrequency, kBlockFrames, kRepeats);
    // The time covers one second of audio, so it is also the share of a core: 0.02 s prints as
    // 20.00 ms and 2.0%.
    std::printf("  engine mixer      %8.2f ms per second of audio (%.1f%% of a core), first block RMS %.0f\n",
                engine * 1000.0, engine * 100.0, Rms(engineBlock));
    const double soft = OpenAlSoftRender(scene, kFrequency, kBlocks, kBlockFrames, kRepeats, &softBlock);
    // A negative time means there is no loopback renderer. The engine's figures still stand, so
    // the program ends with success and prints no ratio.
    if (soft < 0.0) {
        std::printf("  OpenAL Soft       loopback device not available\n");
        return 0;
    }
    std::printf("  OpenAL Soft       %8.2f ms per second of audio (%.1f%% of a core), first block RMS %.0f\n",
                soft * 1000.0, soft * 100.0, Rms(softBlock));
    std::printf("  ratio engine / OpenAL Soft: %.2f\n", engine / soft);
    return 0;
}
