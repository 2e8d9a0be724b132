#include "Files/Sound/KKOpenAL/AL_Mixer_Convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {
constexpr uint32_t kFractionBits = 14;
constexpr uint32_t kFractionMask = (1u << kFractionBits) - 1;
constexpr float kFractionScale = 6.1035156e-05f;

template <typename T> float SampleToFloat(T sample);
template <> inline float SampleToFloat<uint8_t>(uint8_t sample)
{
    return static_cast<float>(static_cast<int32_t>(sample) - 128) * 0.0078125f;
}
template <> inline float SampleToFloat<int16_t>(int16_t sample)
{
    return static_cast<float>(sample) * 3.0517578e-05f;
}
template <> inline float SampleToFloat<float>(float sample)
{
    return sample;
}

// Where the converter reads: a buffer and a frame index in it.
struct ReadPoint {
    const ALbuffer_struct* buffer;
    uint64_t frame;
};

// A frame index at or past the end of its buffer moved to where playing goes on: the loop start of
// the same buffer for a looping source, else the next queued buffers. False when nothing follows.
bool Continue(ReadPoint& point, bool looping)
{
    while (point.frame >= point.buffer->frames) {
        const uint64_t overshoot = point.frame - point.buffer->frames;
        if (looping) {
            const uint32_t span = point.buffer->frames - std::min(point.buffer->loopStart, point.buffer->frames);
            if (span == 0)
                return false;
            point.frame = point.buffer->loopStart + overshoot % span;
            return true;
        }
        const ALbuffer_struct* next = point.buffer->queueNext;
        if (next == nullptr)
            return false;
        point.buffer = next;
        point.frame = next->loopStart + overshoot;
    }
    return true;
}

template <typename T, uint32_t C> const T* FrameAt(const ALbuffer_struct* buffer, uint64_t frame)
{
    return static_cast<const T*>(buffer->data) + frame * C;
}

// The frame after cur: past the buffer's end it is the loop start (looping), the next queued
// buffer's frame when that lies inside it, else cur itself.
template <typename T, uint32_t C> const T* NextFrame(const ReadPoint& cur, bool looping)
{
    const uint64_t after = cur.frame + 1;
    if (after < cur.buffer->frames)
        return FrameAt<T, C>(cur.buffer, after);
    const uint64_t overshoot = after - cur.buffer->frames;
    if (looping) {
        const uint32_t start = std::min(cur.buffer->loopStart, cur.buffer->frames - 1);
        const uint32_t span = cur.buffer->frames - start;
        return FrameAt<T, C>(cur.buffer, start + overshoot % span);
    }
    const ALbuffer_struct* next = cur.buffer->queueNext;
    if (next != nullptr && next->data != nullptr && next->loopStart + overshoot < next->frames &&
        next->frameSize == cur.buffer->frameSize)
        return FrameAt<T, C>(next, next->loopStart + overshoot);
    return FrameAt<T, C>(cur.buffer, cur.frame);
}

// The raw sample as the interpolation loop takes it: integers stay integers until that loop, where
// their conversion runs in vectors.
template <typename T> using RawSample = std::conditional_t<std::is_same_v<T, float>, float, int32_t>;

// Outputs of a run that stays inside the buffer, in chunks: the read positions and fractions of a
// chunk first, then its samples, then the conversion and interpolation, so that the arithmetic
// runs in vectors.
template <typename T, uint32_t C>
void InterpolateRun(const T* data, uint64_t position, uint32_t step, uint32_t run, float* out)
{
    // Positions within a chunk are 32-bit offsets from its first frame: 64 steps of at most
    // kMaxMixStep stay below 2^31.
    constexpr uint32_t kChunk = 64;
    static_assert(static_cast<uint64_t>(kChunk) * kMaxMixStep + kFractionMask < (1ull << 31));
    uint32_t offsets[kChunk];
    for (uint32_t k = 0; k < kChunk; ++k)
        offsets[k] = k * step;
    uint32_t index[kChunk];
    float f[kChunk];
    RawSample<T> a[C][kChunk];
    RawSample<T> b[C][kChunk];
    while (run > 0) {
        const uint32_t n = run < kChunk ? run : kChunk;
        const T* base = data + (position >> kFractionBits) * C;
        const uint32_t fraction = static_cast<uint32_t>(position & kFractionMask);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t p = fraction + offsets[k];
            index[k] = (p >> kFractionBits) * C;
            f[k] = static_cast<float>(static_cast<int32_t>(p & kFractionMask)) * kFractionScale;
        }
        if constexpr (std::is_same_v<T, int16_t> && C == 1) {
            // A mono 16-bit frame and its neighbour in one load.
            for (uint32_t k = 0; k < n; ++k) {
                uint32_t pair;
                std::memcpy(&pair, base + index[k], sizeof(pair));
                a[0][k] = static_cast<int32_t>(pair << 16) >> 16;
                b[0][k] = static_cast<int32_t>(pair) >> 16;
            }
        } else {
            for (uint32_t k = 0; k < n; ++k)
                for (uint32_t c = 0; c < C; ++c) {
                    a[c][k] = base[index[k] + c];
                    b[c][k] = base[index[k] + C + c];
                }
        }
        if constexpr (C == 1) {
            for (uint32_t k = 0; k < n; ++k)
                out[k] = (1.0f - f[k]) * SampleToFloat<T>(static_cast<T>(a[0][k])) +
                         f[k] * SampleToFloat<T>(static_cast<T>(b[0][k]));
        } else {
            for (uint32_t k = 0; k < n; ++k)
                for (uint32_t c = 0; c < C; ++c)
                    out[k * C + c] = (1.0f - f[k]) * SampleToFloat<T>(static_cast<T>(a[c][k])) +
                                     f[k] * SampleToFloat<T>(static_cast<T>(b[c][k]));
        }
        out += static_cast<size_t>(n) * C;
        position += static_cast<uint64_t>(n) * step;
        run -= n;
    }
}

template <typename T, uint32_t C>
uint32_t Convert(float* out, uint32_t count, const ALsource_struct* source, uint32_t step)
{
    const bool looping = source->looping != 0;
    ReadPoint point{source->currentBuffer, source->positionFrames};
    uint32_t fraction = source->fraction & kFractionMask;
    uint32_t i = 0;
    while (i < count) {
        if (point.frame >= point.buffer->frames) {
            // The output written last ran off the end with nothing after it: it is not counted.
            if (!Continue(point, looping))
                return i > 0 ? i - 1 : 0;
            if (point.buffer->data == nullptr || point.buffer->frameSize != source->currentBuffer->frameSize)
                return i;
        }
        const T* data = static_cast<const T*>(point.buffer->data);
        const uint64_t frames = point.buffer->frames;
        if (point.frame + 1 < frames) {
            // The run in which both frames of every output lie inside the buffer.
            const uint64_t position = (point.frame << kFractionBits) | fraction;
            const uint64_t limit = (frames - 1) << kFractionBits;
            const uint64_t inside = step == 0 ? count - i : (limit - position + step - 1) / step;
            const uint64_t run = std::min<uint64_t>(count - i, inside);
            InterpolateRun<T, C>(data, position, step, static_cast<uint32_t>(run), out + static_cast<uint64_t>(i) * C);
            const uint64_t p = position + run * step;
            i += static_cast<uint32_t>(run);
            point.frame = p >> kFractionBits;
            fraction = static_cast<uint32_t>(p & kFractionMask);
            continue;
        }
        // The last frame of the buffer: its neighbour comes from wherever playing goes on.
        const T* a = FrameAt<T, C>(point.buffer, point.frame);
        const T* b = NextFrame<T, C>(point, looping);
        const float f = static_cast<float>(fraction) * kFractionScale;
        float* o = out + static_cast<uint64_t>(i) * C;
        for (uint32_t c = 0; c < C; ++c)
            o[c] = (1.0f - f) * SampleToFloat<T>(a[c]) + f * SampleToFloat<T>(b[c]);
        ++i;
        const uint64_t acc = static_cast<uint64_t>(fraction) + step;
        point.frame += acc >> kFractionBits;
        fraction = static_cast<uint32_t>(acc & kFractionMask);
    }
    return count;
}
} // namespace

uint32_t AL_SourceStep(const ALsource_struct* source, const ALCdevice_struct* device)
{
    const ALbuffer_struct* buffer = source->currentBuffer;
    if (buffer == nullptr || device->frequency == 0)
        return 0;
    const double step = static_cast<double>(source->pitchFactor * source->pitch) * buffer->frequency /
                        device->frequency * 16384.0;
    if (!(step > 0.0))
        return 0;
    return step >= kMaxMixStep ? kMaxMixStep : static_cast<uint32_t>(step);
}

ALConverter AL_FindConverter(uint32_t channels, uint32_t bytesPerSample)
{
    if (channels == 1) {
        switch (bytesPerSample) {
        case 1:
            return Convert<uint8_t, 1>;
        case 2:
            return Convert<int16_t, 1>;
        case 4:
            return Convert<float, 1>;
        default:
            return nullptr;
        }
    }
    if (channels == 2) {
        switch (bytesPerSample) {
        case 1:
            return Convert<uint8_t, 2>;
        case 2:
            return Convert<int16_t, 2>;
        case 4:
            return Convert<float, 2>;
        default:
            return nullptr;
        }
    }
    return nullptr;
}
