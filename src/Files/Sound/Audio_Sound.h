#pragma once
// The game's sounds: the records of the SOND chunk, their data in the AUDO chunk, and the AL
// buffers that make them playable.

#include "Platform/ByteReader.h"

#include <cstdint>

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
    float length = -1.0f;
    int32_t channels = 1;
    float startPosition = 0.0f;
    int32_t group = 0;
};

// Chunk loaders: (chunk body, body length, file data).
bool Audio_Load(uint8_t* body, uint32_t length, uint8_t* data);
bool Audio_WAVs(uint8_t* body, uint32_t length, uint8_t* data);
// Points the data of the group's sounds at the entries of an AUDO body that starts at bodyOffset
// of file; false when the chunk's index or an entry does not fit the file.
bool Audio_WAVsOf(const ByteReader& file, size_t bodyOffset, uint32_t length, int32_t group);

// Makes every sound of group 0 playable (uncompressed WAV images become AL buffers).
void Audio_PrepareSounds();
void Audio_PrepareSound(cAudio_Sound* sound, int32_t group);

// The sound of an id (sound assets from 0), or null.
cAudio_Sound* Audio_GetSound(int32_t id);
int32_t Audio_SoundCount();
// The index of the last sound asset of the name, -1 when none.
int32_t Audio_FindSoundByName(const char* name);
const char* Audio_GetSoundName(int32_t index);
void Audio_FreeSounds();
