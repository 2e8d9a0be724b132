/*
 * Turns a RIFF/WAVE image in memory into an AL buffer. ParseWav walks the chunks and notes the
 * format and where the samples lie; the format is then checked and the samples are handed to AL
 * under a new buffer name. A result of 0 means failure.
 */
#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Files/Sound/SoundHardware.h"
#include "Platform/ByteReader.h"

#include <cstring>

namespace {
struct WavImage {
    uint16_t formatCode = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    const uint8_t* samples = nullptr;
    uint32_t dataSize = 0;
};

bool TagIs(const uint8_t* tag, const char* text)
{
    return tag != nullptr && std::memcmp(tag, text, 4) == 0;
}

// Walks the chunks of the image; false when it is no PCM WAVE image with "fmt " before "data".
bool ParseWav(const void* data, uint32_t size, WavImage* wav)
{
    ByteReader r(data, size);
    if (!TagIs(r.Bytes(4), "RIFF"))
        return false;
    r.U32();
    if (!TagIs(r.Bytes(4), "WAVE"))
        return false;
    bool haveFormat = false;
    while (r.Ok() && r.Remaining() >= 8) {
        const uint8_t* tag = r.Bytes(4);
        const uint32_t chunkSize = r.U32();
        // The data chunk ends the walk: later chunks are not read, and one claiming more bytes
        // than remain is refused.
        if (TagIs(tag, "data")) {
            if (!haveFormat || chunkSize > r.Remaining())
                return false;
            wav->samples = r.Data() + r.Position();
            wav->dataSize = chunkSize;
            return true;
        }
        ByteReader body = r.Sub(chunkSize);
        if (!r.Ok())
            return false;
        if (TagIs(tag, "fmt ")) {
            if (chunkSize < 16)
                return false;
            wav->formatCode = body.U16();
            wav->channels = body.U16();
            wav->sampleRate = body.U32();
            // Passes over the byte rate (4 bytes) and the block alignment (2 bytes).
            body.Skip(6);
            wav->bitsPerSample = body.U16();
            if (wav->formatCode != 1)
                return false;
            haveFormat = true;
        }
        // RIFF chunks are padded to an even size, so a 5-byte chunk takes up 6; a missing pad byte
        // at the very end is tolerated.
        if ((chunkSize & 1) != 0 && r.Remaining() > 0)
            r.Skip(1);
    }
    return false;
}

// Relies on the caller having checked for 1 or 2 channels and 8 or 16 bits, as other values would
// pass for stereo or 16-bit.
ALenum FormatOf(const WavImage& wav)
{
    if (wav.channels == 1)
        return wav.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return wav.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}
} // namespace

uint32_t SoundHardware_CreateBufferFromWAV(const void* data, uint32_t size)
{
    WavImage wav;
    if (data == nullptr || size < 4 || !ParseWav(data, size, &wav))
        return 0;
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    if ((wav.channels != 1 && wav.channels != 2) || (wav.bitsPerSample != 8 && wav.bitsPerSample != 16)) {
        // The buffer name already exists when the format is checked, so a refusal has to delete
        // it.
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    alBufferData(buffer, FormatOf(wav), wav.samples, static_cast<ALsizei>(wav.dataSize),
                 static_cast<ALsizei>(wav.sampleRate));
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    return buffer;
}
