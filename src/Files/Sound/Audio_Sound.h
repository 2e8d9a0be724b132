#pragma once
// The game's sounds: the records of the SOND chunk, their data in the AUDO chunk, and the AL
// buffers that make them playable.

#include "Platform/ByteReader.h"

#include <cstdint>

struct FormChunk;

struct cAudio_Sound {
    cAudio_Sound() = default;
    cAudio_Sound(const cAudio_Sound&) = delete;
    cAudio_Sound& operator=(const cAudio_Sound&) = delete;
    // Frees the names and deletes the AL buffer when it is a valid one.
    ~cAudio_Sound();

    char* fileName = nullptr;
    float gain = 1.0f;
    float pitch = 1.0f;
    const uint8_t* data = nullptr; // the AUDO entry: a u32 byte length, then the bytes
    int32_t dataBufferId = -1;
    int32_t audoIndex = 0;
    int32_t alBuffer = -1;
    float fadeStartGain = 0.0f;
    float fadeTargetGain = 0.0f;
    int64_t fadeStartTime = 0;
    int64_t fadeEndTime = 0;
    uint8_t streamed = 0;
    uint8_t compressed = 0;
    uint8_t decompressOnLoad = 0;
    uint8_t destroyed = 0;
    const uint8_t* compressedBytes = nullptr; // the Ogg Vorbis bytes inside the data entry
    uint32_t compressedLength = 0;
    char* resolvedPath = nullptr; // streamed sounds: the full path of the file, found at first play
    float length = -1.0f;
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t totalSamples = 0;
    float startPosition = 0.0f;
    int32_t group = 0;
    int32_t queueFormat = 0;   // play queues: 1 unsigned 8-bit, 4 signed 16-bit
    int32_t queueChannels = 0; // play queues: 0 mono, 1 stereo, 2 3D
    struct CNoise* queueVoice = nullptr;
    uint8_t isPlayQueue = 0;

    bool IsOgg() const { return streamed != 0 || compressed != 0; }
};

// The first id of each kind of sound; sound assets start at 0.
constexpr int32_t kBufferSoundBase = 100000;
constexpr int32_t kPlayQueueBase = 200000;
constexpr int32_t kStreamBase = 300000;

// Chunk loaders: (chunk body, body length, file data).
bool Audio_Load(const FormChunk& chunk);
bool Audio_WAVs(const FormChunk& chunk);
// Points the data of the group's sounds at the entries of an AUDO body that starts at bodyOffset
// of file; false when the chunk's index or an entry does not fit the file.
bool Audio_WAVsOf(const ByteReader& file, size_t bodyOffset, uint32_t length, int32_t group);

// Makes every sound of group 0 playable (uncompressed WAV images become AL buffers).
void Audio_PrepareSounds();
void Audio_PrepareSound(cAudio_Sound* sound, int32_t group);

// The sound of an id: a sound asset, buffer sound, play queue or (not destroyed) stream; or null.
cAudio_Sound* Audio_GetSound(int32_t id);
// The record in slot of the kind whose ids start at base (0 for assets); false past the end.
bool Audio_SoundSlot(int32_t base, int32_t slot, cAudio_Sound** sound);
// True when the group of the sound is loaded (group 0 always is).
bool Audio_SoundGroupLoaded(const cAudio_Sound* sound);
// The group-table state that Audio_WAVs and preparing read: with no AGRP chunk every sound is group 0.
void Audio_SetGroupTableEmpty(bool empty);
int32_t Audio_SoundCount();
// The index of the last sound asset of the name, -1 when none.
int32_t Audio_FindSoundByName(const char* name);
const char* Audio_GetSoundName(int32_t index);
void Audio_FreeSounds();
