#pragma once
// Opening a sound's Ogg Vorbis stream for the decoders: from its file when it is streamed, else
// from its bytes in memory through read, seek, close and tell callbacks.

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <string>

class Mutex;

struct cAudio_Sound;

// A memory stream's read cursor over the sound's compressed bytes.
struct MemoryStream {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    uint32_t position = 0;
};

// 0, or the decoder's error (OV_EFAULT when the decoder's module is missing: Audio_OggDecoderMissing
// says why); the memory record must outlive the open stream. reached, when given, tells whether the
// decoder was handed the bytes (the streamed file opened), so that a failure is the decoder's.
int OggStream_Open(const cAudio_Sound* sound, OggVorbis_File* vf, MemoryStream* memory, bool* reached = nullptr);
int OggStream_OpenMemory(MemoryStream* memory, OggVorbis_File* vf);
// True, after saying on the error console why the sound cannot be decoded, when the decoder's module
// cannot be loaded.
bool Audio_OggDecoderMissing(const char* soundName);

// Appends a formatted message to a decoding thread's log under its lock: each message at most 255
// characters, the log at most 2047, printed by the main thread on its next frame.
void OggLog_Append(std::string& log, Mutex& lock, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Takes every buffer off the source's queue.
void AL_UnqueueAll(uint32_t source);
