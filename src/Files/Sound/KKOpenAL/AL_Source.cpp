/*
 * Implements the AL source calls: creating and deleting sources, setting and reading parameters,
 * starting, pausing and stopping, and managing buffer queues. Each entry point takes an
 * ALContextLock and does nothing without a context; those that work on one source look it up by
 * name first. Sources sit on the context's live list while in use and on its free list after
 * deletion, where alGenSources picks them up again. Playing only marks the state and asks the
 * device for output; no samples are mixed here.
 */
#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Files/Sound/KKOpenAL/AL_ContextLock.h"
#include "Files/Sound/KKOpenAL/AL_LiveList.h"
#include "Files/Sound/KKOpenAL/AL_Mixer.h"

#include <algorithm>
#include <cmath>

namespace {
// Shared by alSourcePlay and alSourcePlayv; the caller holds the context lock and has checked both
// pointers. positionFrames is left as it is, so a paused source goes on where it stood, and
// rewinding is up to the caller.
void Play(ALCcontext_struct* context, ALsource_struct* source)
{
    source->state = AL_PLAYING;
    // The context's mask is copied at each start, so a mask given earlier by alSourceListenerMask
    // is overwritten here and has to be set again after the play call.
    source->listenerMask = context->playListenerMask;
    source->playTime = g_AudioTickTime.load(std::memory_order_relaxed);
    source->needsInitialGains = 1;
    source->firstBlockFrames = 0;
    if (context->device != nullptr)
        context->device->OutputWanted();
}

// Both bounds are inclusive, and a NaN fails both comparisons, so alSourcef refuses it like a
// value outside the range.
bool InRange(float value, float low, float high)
{
    return value >= low && value <= high;
}

bool PlayingOrPaused(const ALsource_struct* source)
{
    return source->state == AL_PLAYING || source->state == AL_PAUSED;
}

// The source's offset in seconds; 0 without a current buffer.
float SecondsOffset(const ALsource_struct* source)
{
    // A frequency of 0 would divide by zero. With 66150 frames at 44100 Hz the result is 1.5
    // seconds.
    if (!PlayingOrPaused(source) || source->currentBuffer == nullptr || source->currentBuffer->frequency == 0)
        return 0.0f;
    return static_cast<float>(source->positionFrames) / static_cast<float>(source->currentBuffer->frequency);
}
// The source a getter reads: null without a context, and with the getters' errors for a null
// output (tested first) or an unmatched name.
const ALsource_struct* QueriedSource(ALCcontext_struct* context, ALuint name, const void* out)
{
    if (context == nullptr)
        return nullptr;
    if (out == nullptr) {
        g_ALError = AL_INVALID_VALUE;
        return nullptr;
    }
    const ALsource_struct* source = AL_FindSource(context, name);
    if (source == nullptr)
        g_ALError = AL_INVALID_NAME;
    return source;
}
} // namespace

void alGenSources(ALsizei n, ALuint* names)
{
    ALContextLock context;
    if (!context || n < 1)
        return;
    for (ALsizei i = 0; i < n; ++i) {
        // A record from the free list keeps the name it had; the counter moves on only when a new
        // record is allocated, so names are reused after deletion.
        ALsource_struct* source = context->sourceFreeList;
        if (source != nullptr) {
            context->sourceFreeList = source->next;
        } else {
            source = new ALsource_struct;
            source->name = context->nextSourceName++;
        }
        AL_ListAppend(context->sourceHead, context->sourceTail, source);
        names[i] = source->name;
    }
}

void alDeleteSources(ALsizei n, const ALuint* names)
{
    ALContextLock context;
    if (!context || n < 1 || names == nullptr)
        return;
    // Sources taken off the live list are kept, not deleted: each goes to the front of the free
    // list, so the one deleted last is handed out first.
    AL_ListRemoveNamed(context->sourceHead, context->sourceTail, n, names, [&context](ALsource_struct* source) {
        source->next = context->sourceFreeList;
        context->sourceFreeList = source;
    });
}

// Checks the parameter and then the value against one table before the switch stores anything, so
// a refused call leaves the source unchanged. A new parameter needs a row in the table as well as
// a case, or it ends in AL_INVALID_ENUM.
void alSourcef(ALuint name, ALenum param, ALfloat value)
{
    ALContextLock context;
    if (!context)
        return;
    ALsource_struct* source = AL_FindSource(context.Get(), name);
    if (source == nullptr)
        return;
    constexpr float kNoLimit = INFINITY;
    struct Range {
        ALenum param;
        float low;
        float high;
    };
    static constexpr Range kRanges[] = {
        {AL_CONE_INNER_ANGLE, 0.0f, 360.0f}, {AL_CONE_OUTER_ANGLE, 0.0f, 360.0f}, {AL_PITCH, 0.0f, kNoLimit},
        {AL_GAIN, 0.0f, kNoLimit},           {AL_MIN_GAIN, 0.0f, 1.0f},          {AL_MAX_GAIN, 0.0f, 1.0f},
        {AL_REFERENCE_DISTANCE, 0.0f, kNoLimit}, {AL_ROLLOFF_FACTOR, 0.0f, kNoLimit},
        {AL_CONE_OUTER_GAIN, 0.0f, 1.0f},    {AL_MAX_DISTANCE, 0.0f, kNoLimit},  {AL_SEC_OFFSET, 0.0f, kNoLimit},
        {AL_SAMPLE_OFFSET, 0.0f, kNoLimit},  {AL_BYTE_OFFSET, 0.0f, kNoLimit},   {AL_DOPPLER_FACTOR, 0.0f, 1.0f},
    };
    const Range* range = nullptr;
    for (const Range& r : kRanges)
        if (r.param == param)
            range = &r;
    if (range == nullptr) {
        g_ALError = AL_INVALID_ENUM;
        return;
    }
    if (!InRange(value, range->low, range->high)) {
        g_ALError = AL_INVALID_VALUE;
        return;
    }
    switch (param) {
    case AL_CONE_INNER_ANGLE:
        source->coneInnerAngle = value;
        break;
    case AL_CONE_OUTER_ANGLE:
        source->coneOuterAngle = value;
        break;
    case AL_PITCH:
        // A pitch of 0 is accepted but stored as 0.001.
        source->pitch = std::max(value, 0.001f);
        break;
    case AL_GAIN:
        source->gain = value;
        break;
    case AL_MIN_GAIN:
        source->minGain = value;
        break;
    case AL_MAX_GAIN:
        source->maxGain = value;
        break;
    case AL_REFERENCE_DISTANCE:
        source->referenceDistance = value;
        break;
    case AL_ROLLOFF_FACTOR:
        source->rolloffFactor = value;
        break;
    case AL_CONE_OUTER_GAIN:
        source->coneOuterGain = value;
        break;
    case AL_MAX_DISTANCE:
        source->maxDistance = value;
        break;
    case AL_SEC_OFFSET: {
        // Seconds become frames at the current buffer's rate: 0.5 at 44100 Hz gives frame 22050.
        // Without a buffer the rate counts as 0, so the buffer has to be attached before the
        // offset is set.
        const double frequency = source->currentBuffer != nullptr ? source->currentBuffer->frequency : 0.0;
        source->positionFrames = static_cast<uint32_t>(std::min(frequency * value, 4294967295.0));
        break;
    }
    case AL_SAMPLE_OFFSET:
        // The cap is the largest uint32_t, since converting a larger value to that type is
        // undefined. The comparison is made in double because a float cannot hold 4294967295
        // exactly.
        source->positionFrames = static_cast<uint32_t>(std::min<double>(value, 4294967295.0));
        break;
    case AL_DOPPLER_FACTOR:
        source->dopplerFactor = value;
        break;
    default: // AL_BYTE_OFFSET is accepted and ignored
        break;
    }
}

void alSource3f(ALuint name, ALenum param, ALfloat x, ALfloat y, ALfloat z)
{
    ALContextLock context;
    if (!context)
        return;
    ALsource_struct* source = AL_FindSource(context.Get(), name);
    if (source == nullptr)
        return;
    float* target = nullptr;
    switch (param) {
    case AL_POSITION:
        target = source->position;
        break;
    case AL_DIRECTION:
        target = source->direction;
        break;
    case AL_VELOCITY:
        target = source->velocity;
        break;
    default:
        g_ALError = AL_INVALID_ENUM;
        return;
    }
    // An unknown parameter has returned by now, so target points at one of the three vectors; the
    // values are stored without a range check.
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void alSourcei(ALuint name, ALenum param, ALint value)
{
    ALContextLock context;
    if (!context)
        return;
    ALsource_struct* source = AL_FindSource(context.Get(), name);
    if (source == nullptr)
        return;
    switch (param) {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
        if (value != 0 && value != 1) {
            g_ALError = AL_INVALID_VALUE;
            return;
        }
        (param == AL_LOOPING ? source->looping : source->relative) = static_cast<uint8_t>(value);
        return;
    case AL_BUFFER: {
        // The buffer can be changed only in the stopped or initial state; a playing or paused
        // source gets AL_INVALID_VALUE and keeps the buffer it has.
        if (source->state != AL_STOPPED && source->state != AL_INITIAL) {
            g_ALError = AL_INVALID_VALUE;
            return;
        }
        ALbuffer_struct* buffer = AL_FindBuffer(context.Get(), static_cast<ALuint>(value));
        // A name that matches no buffer detaches the current one and sets the processed count and
        // position to 0. A buffer that is found starts at its loopStart, not at frame 0.
        source->currentBuffer = buffer;
        if (buffer != nullptr) {
            source->positionFrames = buffer->loopStart;
        } else {
            source->buffersProcessed = 0;
            source->positionFrames = 0;
        }
        return;
    }
    case AL_DISTANCE_MODEL:
        source->distanceModel = value;
        return;
    case AL_SOURCE_NO_PAN:
        source->noPan = value != 0 ? 1 : 0;
        return;
    default:
        g_ALError = AL_INVALID_ENUM;
        return;
    }
}

void alGetSourcef(ALuint name, ALenum param, ALfloat* out)
{
    ALContextLock context;
    const ALsource_struct* source = QueriedSource(context.Get(), name, out);
    if (source == nullptr)
        return;
    switch (param) {
    case AL_CONE_INNER_ANGLE:
        *out = source->coneInnerAngle;
        break;
    case AL_CONE_OUTER_ANGLE:
        *out = source->coneOuterAngle;
        break;
    case AL_PITCH:
        *out = source->pitch;
        break;
    case AL_GAIN:
        *out = source->appliedGain;
        break;
    case AL_MIN_GAIN:
        *out = source->minGain;
        break;
    case AL_MAX_GAIN:
        *out = source->maxGain;
        break;
    case AL_CONE_OUTER_GAIN:
        *out = source->coneOuterGain;
        break;
    case AL_REFERENCE_DISTANCE:
        *out = source->referenceDistance;
        break;
    case AL_ROLLOFF_FACTOR:
        *out = source->rolloffFactor;
        break;
    case AL_MAX_DISTANCE:
        *out = source->maxDistance;
        break;
    case AL_SEC_OFFSET:
        *out = SecondsOffset(source);
        break;
    case AL_SAMPLE_OFFSET:
        *out = PlayingOrPaused(source) ? static_cast<float>(source->positionFrames) : 0.0f;
        break;
    case AL_BYTE_OFFSET:
        *out = 0.0f;
        break;
    case AL_DOPPLER_FACTOR:
        *out = source->dopplerFactor;
        break;
    default:
        g_ALError = AL_INVALID_ENUM;
        break;
    }
}

void alGetSourcei(ALuint name, ALenum param, ALint* out)
{
    ALContextLock context;
    const ALsource_struct* source = QueriedSource(context.Get(), name, out);
    if (source == nullptr)
        return;
    // Floats lose their fraction, so 2.9 reads as 2. The upper bound is the largest float below
    // 2^31: a maximum distance of infinity, which alSourcef accepts, reads as 2147483520 instead
    // of overflowing the conversion.
    auto truncated = [](float value) {
        return static_cast<ALint>(std::clamp(value, -2147483648.0f, 2147483520.0f));
    };
    switch (param) {
    case AL_SOURCE_RELATIVE:
        *out = source->relative;
        break;
    case AL_CONE_INNER_ANGLE:
        *out = truncated(source->coneInnerAngle);
        break;
    case AL_CONE_OUTER_ANGLE:
        *out = truncated(source->coneOuterAngle);
        break;
    case AL_LOOPING:
        *out = source->looping;
        break;
    case AL_BUFFER:
        *out = source->currentBuffer != nullptr ? 1 : 0;
        break;
    case AL_SOURCE_STATE:
        *out = source->state;
        break;
    case AL_BUFFERS_QUEUED:
        *out = static_cast<ALint>(source->buffersQueued);
        break;
    case AL_BUFFERS_PROCESSED:
        *out = static_cast<ALint>(source->buffersProcessed);
        break;
    case AL_REFERENCE_DISTANCE:
        *out = truncated(source->referenceDistance);
        break;
    case AL_ROLLOFF_FACTOR:
        *out = truncated(source->rolloffFactor);
        break;
    case AL_MAX_DISTANCE:
        *out = truncated(source->maxDistance);
        break;
    case AL_SEC_OFFSET:
        *out = truncated(SecondsOffset(source));
        break;
    case AL_SAMPLE_OFFSET:
        *out = PlayingOrPaused(source) ? static_cast<ALint>(source->positionFrames) : 0;
        break;
    case AL_BYTE_OFFSET:
        *out = 0;
        break;
    case AL_SOURCE_TYPE:
        *out = source->sourceType;
        break;
    case AL_DOPPLER_FACTOR:
        *out = truncated(source->dopplerFactor);
        break;
    case AL_DISTANCE_MODEL:
        *out = source->distanceModel;
        break;
    default:
        g_ALError = AL_INVALID_ENUM;
        break;
    }
}

void alSourcePlay(ALuint name)
{
    ALContextLock context;
    if (!context)
        return;
    if (ALsource_struct* source = AL_FindSource(context.Get(), name))
        Play(context.Get(), source);
}

void alSourcePlayv(ALsizei n, const ALuint* names)
{
    ALContextLock context;
    if (!context || names == nullptr)
        return;
    for (ALsizei i = 0; i < n; ++i) {
        ALsource_struct* source = AL_FindSource(context.Get(), names[i]);
        if (source == nullptr)
            continue;
        // Only a paused source keeps its place; the others, including those already playing, start
        // over from frame 0 with no leftover fraction.
        if (source->state != AL_PAUSED) {
            source->positionFrames = 0;
            source->fraction = 0;
        }
        Play(context.Get(), source);
    }
}

void alSourcePause(ALuint name)
{
    ALContextLock context;
    if (!context)
        return;
    if (ALsource_struct* source = AL_FindSource(context.Get(), name))
        source->state = AL_PAUSED;
}

void alSourceStop(ALuint name)
{
    ALContextLock context;
    if (!context)
        return;
    if (ALsource_struct* source = AL_FindSource(context.Get(), name)) {
        // Stopping counts the whole queue as processed, which lets alSourceUnqueueBuffers take
        // everything back: with 3 buffers queued and 1 processed, 3 can be removed afterwards.
        source->buffersProcessed = source->buffersQueued;
        source->state = AL_STOPPED;
    }
}

// Appends to a doubly linked queue whose links are in the buffers themselves, so a buffer can
// stand in one queue only, and only once. Names that match no buffer are skipped and the rest
// still join, in the order given.
void alSourceQueueBuffers(ALuint name, ALsizei n, const ALuint* names)
{
    ALContextLock context;
    if (!context || names == nullptr)
        return;
    ALsource_struct* source = AL_FindSource(context.Get(), name);
    if (source == nullptr)
        return;
    for (ALsizei i = 0; i < n; ++i) {
        ALbuffer_struct* buffer = AL_FindBuffer(context.Get(), names[i]);
        if (buffer == nullptr)
            continue;
        buffer->queueNext = nullptr;
        buffer->queuePrev = source->queueTail;
        if (source->queueTail != nullptr)
            source->queueTail->queueNext = buffer;
        else
            source->queueHead = buffer;
        source->queueTail = buffer;
        source->buffersQueued += 1;
    }
    // A source with nothing current takes the front of the queue, which also covers one whose
    // current buffer was unqueued earlier.
    if (source->currentBuffer == nullptr)
        source->currentBuffer = source->queueHead;
}

// Takes n processed buffers off the front, oldest first, and writes out their names. With A, B and
// C queued and 2 processed, a call for 2 returns A and B, leaves C as both head and tail, and ends
// with 1 queued and 0 processed.
void alSourceUnqueueBuffers(ALuint name, ALsizei n, ALuint* names)
{
    ALContextLock context;
    if (!context)
        return;
    ALsource_struct* source = AL_FindSource(context.Get(), name);
    if (source == nullptr || n < 1)
        return;
    // n is at least 1 here, so the cast cannot wrap a negative count. The loop takes queueHead
    // without a null test and so relies on buffersProcessed never exceeding the number of buffers
    // in the queue.
    if (static_cast<uint32_t>(n) > source->buffersProcessed || names == nullptr) {
        g_ALError = AL_INVALID_VALUE;
        return;
    }
    for (ALsizei i = 0; i < n; ++i) {
        ALbuffer_struct* buffer = source->queueHead;
        names[i] = buffer->name;
        source->queueHead = buffer->queueNext;
        if (source->queueHead != nullptr)
            source->queueHead->queuePrev = nullptr;
        else
            source->queueTail = nullptr;
        buffer->queueNext = nullptr;
        buffer->queuePrev = nullptr;
        // The buffer leaves the source's hands here, so the source must not go on pointing at it;
        // alSourceQueueBuffers fills the gap later.
        if (source->currentBuffer == buffer)
            source->currentBuffer = nullptr;
        source->buffersQueued -= 1;
        source->buffersProcessed -= 1;
    }
}

void alSourceListenerMask(ALuint name, uint32_t mask)
{
    ALContextLock context;
    if (!context)
        return;
    if (ALsource_struct* source = AL_FindSource(context.Get(), name))
        source->listenerMask = mask;
}

// Affects only starts made after this call; sources already playing keep the mask they have.
void alSetPlayListenerMask(uint32_t mask)
{
    ALContextLock context;
    if (context)
        context->playListenerMask = mask;
}
