// OpenAL Soft's loopback renderer (ALC_SOFT_loopback), linked by this benchmark alone, as the
// yardstick for the engine's own mixer.

#include "MixerSources.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cstdio>

// The sources are set up once and keep playing through all the repeats, so each run mixes the next
// stretch of the loops instead of starting them over. Only the first block of the first run is
// copied out, and a null firstBlock skips that copy.
double OpenAlSoftRender(const std::vector<MixerBenchSource>& sources, int32_t frequency, int32_t blocks,
                        int32_t blockFrames, int32_t repeats, std::vector<int16_t>* firstBlock)
{
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
        return -1.0;
    // Extension functions are fetched by name at run time; the device argument is null because no
    // device exists yet.
    auto openLoopback =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (openLoopback == nullptr || render == nullptr)
        return -1.0;
    ALCdevice* device = openLoopback(nullptr);
    if (device == nullptr)
        return -1.0;
    // Key and value pairs ended by a lone 0: the first 0 is the stereo source count, the second
    // the terminator. Channels and type must match the interleaved int16_t block that render
    // fills.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT,
                                 ALC_FREQUENCY,
                                 frequency,
                                 ALC_MONO_SOURCES,
                                 static_cast<ALCint>(sources.size()),
                                 ALC_STEREO_SOURCES,
                                 0,
                                 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    if (context == nullptr || !alcMakeContextCurrent(context)) {
        alcCloseDevice(device);
        return -1.0;
    }
    std::vector<ALuint> buffers(sources.size()), names(sources.size());
    alGenBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
    alGenSources(static_cast<ALsizei>(names.size()), names.data());
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    for (size_t i = 0; i < sources.size(); ++i) {
        const MixerBenchSource& s = sources[i];
        // The size is in bytes, two for each mono 16-bit frame, so 1,000 frames pass 2000.
        alBufferData(buffers[i], AL_FORMAT_MONO16, s.samples, s.frames * 2, s.rate);
        alSourcei(names[i], AL_BUFFER, static_cast<ALint>(buffers[i]));
        alSourcei(names[i], AL_LOOPING, AL_TRUE);
        alSource3f(names[i], AL_POSITION, s.x, s.y, s.z);
        alSourcef(names[i], AL_GAIN, s.gain);
        alSourcef(names[i], AL_PITCH, s.pitch);
    }
    alSourcePlayv(static_cast<ALsizei>(names.size()), names.data());
    // OpenAL keeps the first error until it is read, so one check covers the whole set-up. An
    // error is only reported; the timing still goes ahead.
    if (alGetError() != AL_NO_ERROR)
        std::fprintf(stderr, "mixer_bench: OpenAL Soft reported an error while setting up\n");
    // Two samples to a frame: 512 frames need 1,024 values.
    std::vector<int16_t> block(static_cast<size_t>(blockFrames) * 2);
    double best = 1e9;
    for (int32_t r = 0; r < repeats; ++r) {
        const double start = ThreadSeconds();
        for (int32_t b = 0; b < blocks; ++b) {
            render(device, block.data(), blockFrames);
            if (r == 0 && b == 0 && firstBlock != nullptr)
                *firstBlock = block;
        }
        // The minimum drops runs slowed by other causes, including the first one, whose time also
        // holds the copy into firstBlock.
        best = std::min(best, ThreadSeconds() - start);
    }
    // Sources go before buffers, since a buffer still attached to a source cannot be deleted; the
    // context is released before it is destroyed, and the device closes last.
    alDeleteSources(static_cast<ALsizei>(names.size()), names.data());
    alDeleteBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    return best;
}
