// Fuzzes the readers of sound data. The first byte picks the reader; the rest is its input:
//   0: a game file whose "SOND", "AGRP" and "AUDO" chunks are loaded and whose sounds are then made
//      playable (WAV images read, Ogg Vorbis decoded whole or its header read), played and mixed;
//   1: an audio group's side file, its "AUDO" index pointing the sounds of the game file of mode 0
//      (here none) and read as a group's sound table;
//   2: an Ogg Vorbis stream, decoded whole and its header read;
//   3: a RIFF/WAVE image made into an AL buffer, played and mixed.
// Nothing may read outside the data, and a bad file is refused, never trusted.

#include "Files/GameFile/GameFile_Form.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Files/Sound/KKOpenAL/AL_Device.h"
#include "Files/Sound/KKOpenAL/AL_Mixer.h"
#include "Files/Sound/KKOpenAL/AL_Records.h"
#include "Files/Sound/SoundHardware.h"
#include "Fuzz_Input.h"
#include "Platform/ByteReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {
constexpr uint32_t kBlockFrames = 1024;

// A device without a thread: the fuzzer mixes its blocks itself.
struct FuzzAudio {
    FuzzAudio()
    {
        SetupSpeakers(&device);
        context = alcCreateContext(&device);
        alcMakeContextCurrent(context);
    }
    ALCdevice_struct device;
    ALCcontext_struct* context = nullptr;
};

// Plays the buffer once from its start and mixes one block of it.
void PlayAndMix(uint32_t buffer)
{
    if (buffer == 0)
        return;
    static std::vector<int16_t> block(kBlockFrames * 2);
    ALuint source = 0;
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcePlay(source);
    aluMixData(alcGetContextsDevice(alcGetCurrentContext()), block.data(), kBlockFrames, true);
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
}

void DeleteBuffer(uint32_t buffer)
{
    if (buffer != 0)
        alDeleteBuffers(1, &buffer);
}

// The sound chunks of a game file, loaded in file order by their own loaders (the other chunks
// need the rest of the engine and are skipped).
bool LoadSoundChunks(uint8_t* data, uint32_t size)
{
    Form_BeginLoad(data, size);
    const ByteReader file(data, size);
    uint32_t form = 0, formSize = 0;
    if (!file.ReadAt(0, form) || std::memcmp(&form, "FORM", 4) != 0 || !file.ReadAt(4, formSize))
        return false;
    const uint64_t end = std::min<uint64_t>(size, uint64_t{formSize} + 8);
    for (uint64_t at = 8; at + 8 <= end;) {
        uint32_t tag = 0, length = 0;
        file.ReadAt(static_cast<size_t>(at), tag);
        file.ReadAt(static_cast<size_t>(at) + 4, length);
        const uint64_t body = at + 8;
        if (body + length > end)
            return false;
        const FormChunk chunk{data, size, data + body, length};
        bool ok = true;
        Form_SetCurrentChunk(tag);
        if (std::memcmp(&tag, "SOND", 4) == 0)
            ok = Audio_Load(chunk);
        else if (std::memcmp(&tag, "AGRP", 4) == 0)
            ok = AudioGroup_Load(chunk);
        else if (std::memcmp(&tag, "AUDO", 4) == 0)
            ok = Audio_WAVs(chunk);
        Form_SetCurrentChunk(0);
        if (!ok || Form_LoadFailed())
            return false;
        at = body + length;
    }
    return true;
}

void GameFile(uint8_t* data, uint32_t size)
{
    if (LoadSoundChunks(data, size)) {
        Audio_PrepareSounds();
        for (int32_t i = 0; i < Audio_SoundCount(); ++i) {
            cAudio_Sound* sound = Audio_GetSound(i);
            if (sound == nullptr)
                continue;
            if (sound->compressed != 0 && sound->streamed == 0)
                Audio_ReadOggInfo(sound);
            if (sound->alBuffer > 0)
                PlayAndMix(static_cast<uint32_t>(sound->alBuffer));
        }
    }
    Audio_FreeSounds();
    AudioGroup_FreeAll();
}

void GroupFile(const uint8_t* data, uint32_t size)
{
    const ByteReader file(data, size);
    uint32_t chunk = 0;
    if (file.ReadAt(12, chunk) && size >= 16)
        Audio_WAVsOf(file, 16, std::min<uint32_t>(chunk, size - 16), 1);
}

void OggStream(const uint8_t* data, uint32_t size)
{
    cAudio_Sound sound;
    sound.compressed = 1;
    sound.compressedBytes = data;
    sound.compressedLength = size;
    const uint32_t buffer = DecompressOgg(&sound);
    PlayAndMix(buffer);
    DeleteBuffer(buffer);
    Audio_ReadOggInfo(&sound);
}

void WavImage(const uint8_t* data, uint32_t size)
{
    const uint32_t buffer = SoundHardware_CreateBufferFromWAV(data, size);
    PlayAndMix(buffer);
    DeleteBuffer(buffer);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietStdout();
    static FuzzAudio audio;
    if (size < 1 || size > UINT32_MAX)
        return 0;
    const std::unique_ptr<uint8_t[]> exact = ExactCopy(data + 1, size - 1);
    const auto length = static_cast<uint32_t>(size - 1);
    switch (data[0] % 4) {
    case 0:
        GameFile(exact.get(), length);
        break;
    case 1:
        GroupFile(exact.get(), length);
        break;
    case 2:
        OggStream(exact.get(), length);
        break;
    default:
        WavImage(exact.get(), length);
        break;
    }
    alGetError();
    return 0;
}
