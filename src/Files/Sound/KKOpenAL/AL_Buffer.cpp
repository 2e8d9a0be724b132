/*
 * Creates, fills, queries and frees the sound buffers listed in the current context. The al
 * functions take an ALContextLock first, so they do nothing without a current context and hold its
 * mutex while they touch records. alGenBuffers hands out names that later calls resolve through
 * AL_FindBuffer, and alBufferData attaches samples by pointer. Sources keep raw pointers to
 * buffers, which is why deletion detaches a buffer before freeing it.
 */
#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Files/Sound/KKOpenAL/AL_ContextLock.h"
#include "Files/Sound/KKOpenAL/AL_LiveList.h"
#include "Platform/MemoryManager.h"

namespace {
// Guards the modulo and division in alBufferData: a format added here needs a non-zero frame size
// from FormatBytes and FormatChannels.
bool AcceptedByBufferData(ALenum format)
{
    switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_MONO_FLOAT32:
    case AL_FORMAT_STEREO_FLOAT32:
    case AL_FORMAT_MONO_DOUBLE_EXT:
    case AL_FORMAT_STEREO_DOUBLE_EXT:
        return true;
    default:
        return false;
    }
}

// A buffer about to be freed leaves every source that still plays or queues it.
void DetachFromSources(ALCcontext_struct* context, ALbuffer_struct* buffer)
{
    // Both lists are walked so that a source in sourceFreeList can't keep a pointer to the freed
    // record either.
    for (ALsource_struct* lists[] = {context->sourceHead, context->sourceFreeList}; ALsource_struct* source : lists)
        for (; source != nullptr; source = source->next) {
            if (source->currentBuffer == buffer) {
                source->currentBuffer = buffer->queueNext;
                source->positionFrames = 0;
                source->fraction = 0;
                // A playing source with no next buffer has nothing to mix and is stopped; a paused
                // one keeps its state.
                if (source->currentBuffer == nullptr && source->state == AL_PLAYING)
                    source->state = AL_STOPPED;
            }
            // Membership is found by walking the queue, because the links can't show it: a buffer
            // queued alone has two null links, just like one that isn't queued.
            bool queued = false;
            for (ALbuffer_struct* b = source->queueHead; b != nullptr; b = b->queueNext)
                queued = queued || b == buffer;
            if (!queued)
                continue;
            if (buffer->queuePrev != nullptr)
                buffer->queuePrev->queueNext = buffer->queueNext;
            else
                source->queueHead = buffer->queueNext;
            if (buffer->queueNext != nullptr)
                buffer->queueNext->queuePrev = buffer->queuePrev;
            else
                source->queueTail = buffer->queuePrev;
            source->buffersQueued -= 1;
            // Processed buffers are part of the queued ones, so the count may not exceed them:
            // with 3 queued and 3 processed, removing one leaves 2 and 2.
            if (source->buffersProcessed > source->buffersQueued)
                source->buffersProcessed = source->buffersQueued;
        }
}
} // namespace

void alGenBuffers(ALsizei n, ALuint* names)
{
    ALContextLock context;
    if (!context || n < 1)
        return;
    for (ALsizei i = 0; i < n; ++i) {
        auto* buffer = new ALbuffer_struct;
        buffer->name = context->nextBufferName++;
        AL_ListAppend(context->bufferHead, context->bufferTail, buffer);
        names[i] = buffer->name;
    }
}

void alDeleteBuffers(ALsizei n, const ALuint* names)
{
    ALContextLock context;
    if (!context || n < 1 || names == nullptr)
        return;
    // Detaching comes first because it reads queueNext and queuePrev from the record that
    // AL_FreeBuffer deletes.
    AL_ListRemoveNamed(context->bufferHead, context->bufferTail, n, names, [&context](ALbuffer_struct* buffer) {
        DetachFromSources(context.Get(), buffer);
        AL_FreeBuffer(buffer);
    });
}

// Touches neither the context's list nor the sources, so the caller must have removed every
// pointer to the buffer or, like alcDestroyContext, have deleted the sources already.
void AL_FreeBuffer(ALbuffer_struct* buffer)
{
    if ((buffer->flags & kBufferOwnsData) != 0)
        MemoryManager::Free(const_cast<void*>(buffer->data));
    MemoryManager::Free(buffer->nameText);
    delete buffer;
}

bool alIsBuffer(ALuint name)
{
    ALContextLock context;
    return context && AL_FindBuffer(context.Get(), name) != nullptr;
}

void alBufferData(ALuint name, ALenum format, const void* data, ALsizei size, ALsizei frequency)
{
    ALContextLock context;
    if (!context)
        return;
    ALbuffer_struct* buffer = AL_FindBuffer(context.Get(), name);
    if (buffer == nullptr) {
        g_ALError = AL_INVALID_NAME;
        return;
    }
    // All checks come before the first write, so a rejected call leaves the buffer as it was.
    if (size < 1 || frequency < 1) {
        g_ALError = AL_INVALID_VALUE;
        return;
    }
    if (!AcceptedByBufferData(format)) {
        g_ALError = AL_INVALID_ENUM;
        return;
    }
    // Bytes per sample times channels: 16-bit stereo gives 2 * 2 = 4, so a size of 4410 is refused
    // (remainder 2) and 4412 holds 1103 frames.
    const uint32_t frameSize = FormatBytes(format) * FormatChannels(format);
    if (static_cast<uint32_t>(size) % frameSize != 0) {
        g_ALError = AL_INVALID_VALUE;
        return;
    }
    // The samples are not copied. The memory must stay valid while the buffer uses it, unless
    // alBufferMarkDecoded hands it over.
    buffer->data = data;
    buffer->size = static_cast<uint32_t>(size);
    buffer->format = format;
    buffer->frequency = static_cast<uint32_t>(frequency);
    buffer->loadedFormat = format;
    buffer->loadedSize = static_cast<uint32_t>(size);
    buffer->frameSize = frameSize;
    buffer->loopStart = 0;
    buffer->frames = buffer->size / frameSize;
}

void alGetBufferi(ALuint name, ALenum param, ALint* out)
{
    ALContextLock context;
    if (!context)
        return;
    if (out == nullptr) {
        g_ALError = AL_INVALID_VALUE;
        return;
    }
    const ALbuffer_struct* buffer = AL_FindBuffer(context.Get(), name);
    if (buffer == nullptr) {
        g_ALError = AL_INVALID_NAME;
        return;
    }
    switch (param) {
    case AL_FREQUENCY:
        *out = static_cast<ALint>(buffer->frequency);
        break;
    case AL_BITS:
        *out = static_cast<ALint>(FormatBytes(buffer->format) * 8);
        break;
    case AL_CHANNELS:
        *out = static_cast<ALint>(FormatChannels(buffer->format));
        break;
    case AL_SIZE:
        *out = static_cast<ALint>(buffer->size);
        break;
    default:
        g_ALError = AL_INVALID_ENUM;
        break;
    }
}

// Passes ownership of the samples to the buffer. They must come from MemoryManager, since
// AL_FreeBuffer returns them there; an unknown name is ignored without setting an error.
void alBufferMarkDecoded(ALuint name)
{
    ALContextLock context;
    if (!context)
        return;
    if (ALbuffer_struct* buffer = AL_FindBuffer(context.Get(), name))
        buffer->flags |= kBufferOwnsData;
}

void alBufferName(ALuint name, const char* text)
{
    ALContextLock context;
    if (!context)
        return;
    if (ALbuffer_struct* buffer = AL_FindBuffer(context.Get(), name)) {
        MemoryManager::Free(buffer->nameText);
        buffer->nameText = KKStrDup(text);
    }
}
