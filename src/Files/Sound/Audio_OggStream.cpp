/*
 * Opens a Vorbis decoder over a file or over bytes in memory, and holds the small helpers the
 * decoding threads share. The memory path gives the decoder stdio-like callbacks that move a
 * MemoryStream cursor, while the file path uses the library's own. Both end in OpenWith, which
 * loads the decoder library first. The cursor stays within 0 to length, and the read callback
 * relies on that.
 */
#include "Files/Sound/Audio_OggStream.h"

#include "Files/Base/Console.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Host/Audio/VorbisLibrary.h"
#include "Platform/Mutex.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
// Behaves like fread: copies what is left when less remains than was asked for, and returns the
// number of items, 0 at the end. The size check also keeps the final division from dividing by
// zero.
size_t MemRead(void* out, size_t size, size_t count, void* source)
{
    auto* m = static_cast<MemoryStream*>(source);
    if (size == 0)
        return 0;
    const size_t left = m->length - m->position;
    const size_t want = size * count < left ? size * count : left;
    std::memcpy(out, m->bytes + m->position, want);
    m->position += static_cast<uint32_t>(want);
    return want / size;
}

int MemSeek(void* source, ogg_int64_t offset, int whence)
{
    auto* m = static_cast<MemoryStream*>(source);
    int64_t position = 0;
    if (whence == SEEK_SET)
        position = offset;
    else if (whence == SEEK_CUR)
        position = m->position + offset;
    else if (whence == SEEK_END)
        position = static_cast<int64_t>(m->length) + offset; // offset counts back from the end
    else
        return -1;
    // A position equal to the length is allowed and makes the next read return 0. With 1000 bytes,
    // SEEK_END and -100 lead to 900. A target out of range parks the cursor at the end and reports
    // failure.
    if (position < 0 || position > m->length) {
        m->position = m->length;
        return -1;
    }
    m->position = static_cast<uint32_t>(position);
    return 0;
}

int MemClose(void*)
{
    // The bytes belong to the sound, so closing the decoder releases nothing.
    return 0;
}

long MemTell(void* source)
{
    return static_cast<long>(static_cast<MemoryStream*>(source)->position);
}

const ov_callbacks kMemoryCallbacks = {MemRead, MemSeek, MemClose, MemTell};

// 0 or the decoder's error; OV_EFAULT when the decoder's module cannot be loaded.
int OpenWith(void* source, OggVorbis_File* vf, const ov_callbacks& callbacks)
{
    const host::VorbisFunctions* vorbis = host::VorbisLoad();
    return vorbis != nullptr ? vorbis->open_callbacks(source, vf, nullptr, 0, callbacks) : OV_EFAULT;
}
} // namespace

int OggStream_OpenMemory(MemoryStream* memory, OggVorbis_File* vf)
{
    return OpenWith(memory, vf, kMemoryCallbacks);
}

bool Audio_OggDecoderMissing(const char* soundName)
{
    std::string reason;
    if (host::VorbisLoad(&reason) != nullptr)
        return false;
    ErrorConsole->Output("The sound %s cannot be decoded: %s\n", soundName, reason.c_str());
    return true;
}

int OggStream_Open(const cAudio_Sound* sound, OggVorbis_File* vf, MemoryStream* memory, bool* reached)
{
    if (reached != nullptr)
        *reached = false;
    if (sound->streamed != 0) {
        if (sound->resolvedPath == nullptr)
            return OV_EREAD;
        FILE* file = std::fopen(sound->resolvedPath, "rb");
        if (file == nullptr)
            return OV_EREAD;
        if (reached != nullptr)
            *reached = true;
        const int error = OpenWith(file, vf, OV_CALLBACKS_DEFAULT);
        // The decoder takes over the file just when the open succeeds, and clearing it then closes
        // the file. After a failure the file is still ours to close.
        if (error != 0)
            std::fclose(file);
        return error;
    }
    *memory = MemoryStream{sound->compressedBytes, sound->compressedLength, 0};
    if (memory->bytes == nullptr)
        return OV_EREAD;
    if (reached != nullptr)
        *reached = true;
    return OggStream_OpenMemory(memory, vf);
}

void OggLog_Append(std::string& log, Mutex& lock, const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    // Formatted before the lock is taken, so it is held just for the append. Longer text is cut to
    // 255 characters.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    MutexGuard guard(lock);
    // A message that does not fit is dropped whole: with 2000 characters in the log, one of 60 is
    // left out, while a later one of 40 still goes in.
    if (log.size() + std::strlen(line) < 2047)
        log += line;
}

// The source must be stopped first. AL gives back just processed buffers, and stopping a source
// marks its whole queue as processed.
void AL_UnqueueAll(uint32_t source)
{
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    for (ALint i = 0; i < queued; ++i) {
        ALuint name = 0;
        alSourceUnqueueBuffers(source, 1, &name);
    }
}
