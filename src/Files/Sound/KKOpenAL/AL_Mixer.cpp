/*
 * Mixes the playing sources of the current context into one output block, then moves their play
 * positions on. aluMixData picks the sources; MixSource has each one resampled into a scratch
 * buffer, and MixChannels adds that to a shared float mix with gains from CalcSourceParams, which
 * WriteBlock finally converts to the device's format. The mix does not move a source's position:
 * AdvanceSources does, and it has to follow with the same frame count, because it uses the
 * pitchFactor and firstBlockFrames the mix left in the source. The scratch vectors are shared by
 * all sources, so a source has to be added to the mix before the next one is converted.
 */
#include "Files/Sound/KKOpenAL/AL_Mixer.h"

#include "Files/Base/Console.h"
#include "Files/Sound/KKOpenAL/AL_ContextLock.h"
#include "Files/Sound/KKOpenAL/AL_Mixer_Convert.h"
#include "Host/Os/Clock.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

std::atomic<int64_t> g_LastMixTime{0};
std::atomic<int64_t> g_AudioTickTime{0};

namespace {
// A gain change per frame at or below this is not ramped: the pair keeps its starting gain for the
// block, which over 1600 frames is off by less than 0.0002.
constexpr float kRampEpsilon = 1.1920929e-07f;
// Constant gains up to this size, about -60 dB, are left out of the mix to save the work. Ramps
// are mixed even when they pass below it.
constexpr float kSilentGain = 0.001f;

// Atomic because AL_SetMixClock may replace it while another thread is reading the clock.
std::atomic<ALClock> g_mixClock{Timing_Time};

// The scratch arrays of the mixing thread: they only grow, and only under the context mutex.
std::vector<float> g_mixBuffer;
std::vector<float> g_sourceBuffer;
// Refilled by each aluMixData call under the lock; the pointers must not be used once that lock is
// released.
std::vector<ALsource_struct*> g_collected;

// Swaps in an empty vector before resizing, so the old samples are not copied across. The contents
// are lost on growth and stale otherwise, so callers have to fill what they read.
void Grow(std::vector<float>& scratch, size_t count)
{
    if (scratch.size() < count) {
        scratch = std::vector<float>();
        scratch.resize(count);
    }
}

struct Vec3 {
    double x, y, z;
};

Vec3 ToVec(const float* v)
{
    return {v[0], v[1], v[2]};
}

double Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A zero vector comes back unchanged instead of turning into NaNs, as happens for a source
// standing exactly on the listener; dot products with it are then 0.
Vec3 Normalised(const Vec3& v)
{
    const double length = std::sqrt(Dot(v, v));
    if (length == 0.0)
        return v;
    return {v.x / length, v.y / length, v.z / length};
}

// Returns the distance factor before the source's gain limits. The clamped models first bring dist
// into the range r to m and then share the plain formulas. With r = 1 and k = 1, the inverse model
// gives 1 / (1 + 3) = 0.25 at distance 4. Settings that would make a divisor zero or negative give
// 1, no attenuation.
double Attenuation(const ALsource_struct* source, double dist)
{
    const double r = source->referenceDistance;
    const double m = source->maxDistance;
    const double k = source->rolloffFactor;
    switch (source->distanceModel) {
    case AL_INVERSE_DISTANCE_CLAMPED:
    case AL_LINEAR_DISTANCE_CLAMPED:
    case AL_EXPONENT_DISTANCE_CLAMPED:
        if (m < r)
            return 1.0;
        dist = std::min(std::max(dist, r), m);
        break;
    default:
        break;
    }
    switch (source->distanceModel) {
    case AL_INVERSE_DISTANCE:
    case AL_INVERSE_DISTANCE_CLAMPED:
        if (r > 0.0 && r + k * (dist - r) > 0.0)
            return r / (r + k * (dist - r));
        return 1.0;
    case AL_LINEAR_DISTANCE:
    case AL_LINEAR_DISTANCE_CLAMPED:
        if (m != r)
            return 1.0 - k * (std::min(dist, m) - r) / (m - r);
        return 1.0;
    case AL_EXPONENT_DISTANCE:
    case AL_EXPONENT_DISTANCE_CLAMPED:
        if (dist > 0.0 && r > 0.0)
            return std::pow(dist / r, -k);
        return 1.0;
    case AL_INVERSE_DISTANCE_SCALED:
    case AL_EXPONENT_DISTANCE_SCALED: {
        if (!(r < m))
            return 1.0;
        const double c = std::min(std::max(dist, r), m);
        if (!(r > 0.0))
            return 1.0;
        // This factor fades from 1 at the reference distance to 0 at the maximum distance, on top
        // of the usual curve. With r = 1, m = 10, k = 1 and c = 5.5 it is 0.5 to the power 0.55,
        // about 0.68, and the inverse curve brings the result to about 0.12.
        const double scale = std::pow((m - c) / (m - r), c / m);
        if (source->distanceModel == AL_EXPONENT_DISTANCE_SCALED)
            return scale * std::pow(c / r, -k);
        if (r + k * (c - r) > 0.0)
            return scale * (r / (r + k * (c - r)));
        return 1.0;
    }
    default:
        return 1.0;
    }
}

// Brings a speed at or past the limit to one unit inside it, so the Doppler divisor does not reach
// zero there: with a limit of 343.3, 400 becomes 342.3 and -400 becomes -342.3.
double ClampVelocity(double v, double limit)
{
    if (v >= limit)
        return limit - 1.0;
    if (v <= -limit)
        return 1.0 - limit;
    return v;
}

// The steady (unramped) mix of the common layouts; the source and mix buffers never overlap. The
// frame index is a size_t: with a 32-bit one, 2 * k might wrap, and the loops would not vectorise.
void MixMonoToStereo(const float* __restrict in, float* __restrict out, uint32_t frames, float g0, float g1)
{
    for (size_t k = 0; k < frames; ++k) {
        out[2 * k] += g0 * in[k];
        out[2 * k + 1] += g1 * in[k];
    }
}

// The first digit of a gain is the source channel and the second the device channel: g01 carries
// left input to right output.
void MixStereoToStereo(const float* __restrict in, float* __restrict out, uint32_t frames, float g00, float g01,
                       float g10, float g11)
{
    for (size_t k = 0; k < frames; ++k) {
        const float l = in[2 * k], r = in[2 * k + 1];
        out[2 * k] += g00 * l + g10 * r;
        out[2 * k + 1] += g01 * l + g11 * r;
    }
}

void WriteBlock(const ALCdevice_struct* device, void* out, uint32_t frames)
{
    const size_t samples = static_cast<size_t>(frames) * device->channelCount;
    switch (FormatBytes(device->format)) {
    case 2: {
        auto* target = static_cast<int16_t*>(out);
        for (size_t i = 0; i < samples; ++i) {
            // Clamped before the cast, since converting an out-of-range float to int16_t is
            // undefined. A sample of 1.0 scales to 32768 and is stored as 32767.
            const float s = std::clamp(g_mixBuffer[i] * 32768.0f, -32768.0f, 32767.0f);
            target[i] = static_cast<int16_t>(s);
        }
        break;
    }
    case 4:
        std::memcpy(out, g_mixBuffer.data(), samples * sizeof(float));
        break;
    default:
        break;
    }
}

void MixSource(ALCcontext_struct* context, ALCdevice_struct* device, ALsource_struct* source, uint32_t frames,
               bool panAndRamp)
{
    const ALbuffer_struct* buffer = source->currentBuffer;
    uint32_t count = frames;
    float* destination = g_mixBuffer.data();
    const int64_t lastMix = g_LastMixTime.load(std::memory_order_relaxed);
    // Cleared for each block so that a shortened count from a delayed start is not applied again
    // by AdvanceSources in later blocks.
    source->firstBlockFrames = 0;
    // A start after the last block is delayed into this one; a start more than half an hour
    // after it (a clock from elsewhere) is not, and the product stays inside 64 bits for any rate.
    const int64_t elapsed = source->playTime - lastMix;
    constexpr int64_t kLongestDelay = INT64_MAX / UINT32_MAX;
    // A looping source can be back at frame 0 long after its start; its playTime then lies before
    // the last mix, so elapsed is not positive and no delay is added.
    if (source->positionFrames == 0 && lastMix > 0 && elapsed > 0 && elapsed <= kLongestDelay) {
        // For a 48000 Hz buffer stamped 10000 microseconds after the last mix, delta is 480: a
        // 1600-frame block leaves its first 480 frames without this source and mixes 1120. A delta
        // of a whole block or more adds no delay.
        const int64_t delta = elapsed * static_cast<int64_t>(buffer->frequency) / 1000000;
        if (delta >= 1 && delta < frames) {
            count = frames - static_cast<uint32_t>(delta);
            destination += static_cast<size_t>(delta) * device->channelCount;
            source->firstBlockFrames = count;
        }
    }
    bool started = false;
    // A newly started source takes its gains at once; ramping would begin from whatever an earlier
    // playback left in currentGains.
    if (source->needsInitialGains != 0) {
        source->appliedGain = source->gain;
        CalcSourceParams(source, context, device, source->gain, source->currentGains, panAndRamp);
        source->needsInitialGains = 0;
        started = true;
    }
    float target[10];
    CalcSourceParams(source, context, device, source->gain, target, panAndRamp);
    const uint32_t channels = FormatChannels(buffer->format);
    const uint32_t bytes = FormatBytes(buffer->format);
    const ALConverter convert = AL_FindConverter(channels, bytes);
    if (convert == nullptr || buffer->data == nullptr) {
        DebugConsole.Output("no mixing function for %d source channels %d source bytes\n", channels, bytes);
        return;
    }
    // Has to be set before AL_SourceStep, which multiplies it into the step. AdvanceSources later
    // derives its step from the same field, which keeps the position in line with what was heard.
    source->pitchFactor = target[9];
    const uint32_t produced = convert(g_sourceBuffer.data(), count, source, AL_SourceStep(source, device));
    // The ramp is spread over count even when the data ran out early and produced is smaller, so
    // the slope stays that of the full block. The first frame is 0 because destination already
    // includes the delay.
    MixChannels(channels, g_sourceBuffer.data(), device->channelCount, destination, source->currentGains, target,
                started ? 0 : count, 0, std::min(produced, count));
    // MixChannels writes back just the gains it ramped. This copy also takes over changes too
    // small to ramp and the pitch factor, so the next block starts from the exact targets.
    std::copy(target, target + 10, source->currentGains);
    source->appliedGain = source->gain;
}
} // namespace

void AL_SetMixClock(ALClock clock)
{
    g_mixClock.store(clock != nullptr ? clock : Timing_Time);
}

int64_t AL_MixClockNow()
{
    return g_mixClock.load()();
}

// Factor with which source channel c feeds device channel d. Mono feeds every channel in full and
// leaves placement to the gains. Stereo keeps its sides apart: on six channels, c = 1 goes to 1
// and 5 in full and to 2 and 3 at half, where both sides meet. Pairs not covered give 0.
float ChannelMix(uint32_t sourceChannels, uint32_t deviceChannels, uint32_t c, uint32_t d)
{
    if (sourceChannels == 1)
        return 1.0f;
    if (sourceChannels != 2)
        return 0.0f;
    const uint32_t own = c == 0 ? 0 : 1; // this side's first channel
    switch (deviceChannels) {
    case 1:
        return 0.5f;
    case 2:
        return c == d ? 1.0f : 0.0f;
    case 4:
        return d == own || d == own + 2 ? 1.0f : 0.0f;
    case 6:
        if (d == 2 || d == 3)
            return 0.5f;
        return d == own || d == own + 4 ? 1.0f : 0.0f;
    case 8:
        if (d == 2 || d == 3)
            return 0.5f;
        return d == own || d == own + 4 || d == own + 6 ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

// Maps a direction to one of 512 steps round a circle without trigonometry, 128 to a quarter,
// spaced evenly in |im| / (|re| + |im|) and not in angle. (1, 1) gives 64, (0, 1) gives 128, (-1,
// 0) gives 256 and (0, -1) gives 384.
uint32_t PanPosition(float re, float im)
{
    const double are = std::fabs(static_cast<double>(re));
    const double aim = std::fabs(static_cast<double>(im));
    if (are + aim == 0.0)
        return 0;
    int64_t value = static_cast<int64_t>(128.0 * aim / (are + aim) + 0.5);
    if (re < 0.0f)
        value = 256 - value;
    if (im < 0.0f)
        value = 512 - value;
    // A tiny negative im rounds to 0 and is mirrored to 512; the modulo returns it to 0, as the
    // panning table has rows 0 to 511.
    return static_cast<uint32_t>(((value % 512) + 512) % 512);
}

void CalcSourceParams(ALsource_struct* source, ALCcontext_struct* context, ALCdevice_struct* device, float gain,
                      float* outGains, bool)
{
    const double df = static_cast<double>(source->dopplerFactor) * context->dopplerFactor;
    Vec3 p, direction, sourceVelocity, listenerVelocity;
    if (source->relative == 0) {
        const Vec3 at = Normalised(ToVec(context->listenerAt));
        const Vec3 up = Normalised(ToVec(context->listenerUp));
        // The cross product of at and up. For the default listener, at (0, 0, -1) and up (0, 1,
        // 0), it is (1, 0, 0).
        const Vec3 right = Normalised({at.y * up.z - up.y * at.z, up.x * at.z - at.x * up.z, at.x * up.y - up.x * at.y});
        // Listener space has x to the right, y up and negative z ahead, so a source 5 units in
        // front lands on (0, 0, -5).
        auto toListenerSpace = [&](const Vec3& v) { return Vec3{Dot(v, right), Dot(v, up), -Dot(v, at)}; };
        const Vec3 d{static_cast<double>(source->position[0]) - context->listenerPosition[0],
                     static_cast<double>(source->position[1]) - context->listenerPosition[1],
                     static_cast<double>(source->position[2]) - context->listenerPosition[2]};
        p = toListenerSpace(d);
        direction = toListenerSpace(ToVec(source->direction));
        sourceVelocity = toListenerSpace(ToVec(source->velocity));
        listenerVelocity = toListenerSpace(ToVec(context->listenerVelocity));
    } else {
        p = ToVec(source->position);
        direction = ToVec(source->direction);
        sourceVelocity = ToVec(source->velocity);
        // A relative source's velocity is already measured against the listener, so the listener's
        // own motion must not count again.
        listenerVelocity = {0.0, 0.0, 0.0};
    }
    const Vec3 toListener = Normalised({-p.x, -p.y, -p.z});
    direction = Normalised(direction);
    const double dist = std::sqrt(Dot(p, p));

    const double att = Attenuation(source, dist);
    double cone = 1.0;
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos returns
    // NaN.
    const double cosine = std::clamp(Dot(toListener, direction), -1.0, 1.0);
    const double angle = std::acos(cosine) * 180.0 / 3.1415927;
    if (angle > source->coneOuterAngle)
        cone = source->coneOuterGain;
    else if (angle < source->coneInnerAngle)
        cone = 1.0;
    else if (source->coneOuterAngle > source->coneInnerAngle)
        cone = 1.0 + (source->coneOuterGain - 1.0) * (angle - source->coneInnerAngle) /
                         (source->coneOuterAngle - source->coneInnerAngle);
    float g = static_cast<float>(cone * att) * gain;
    g = std::min(g, source->maxGain);
    // Applied after the upper limit, so minGain wins if the two conflict. The listener gain comes
    // after both and can take the result below minGain: 0.2 at listener gain 0.5 ends as 0.1.
    g = std::max(g, source->minGain);
    g *= context->listenerGain;

    std::fill(outGains, outGains + 10, 0.0f);
    const uint32_t channels = std::min<uint32_t>(device->channelCount, kSpeakerCodes);
    // Distance, cone and gain limits still count for an unpanned source; direction and Doppler
    // shift do not.
    if (source->noPan != 0) {
        for (uint32_t i = 0; i < channels; ++i)
            outGains[i] = g;
        outGains[9] = 1.0f;
        return;
    }
    double pitchFactor = 1.0;
    if (df != 0.0) {
        const double ss = static_cast<double>(context->speedOfSound) * context->dopplerVelocity;
        const double limit = ss / df;
        const double vs = ClampVelocity(Dot(toListener, sourceVelocity), limit);
        const double vl = ClampVelocity(Dot(toListener, listenerVelocity), limit);
        // Speeds are positive along the line from source to listener, so an approaching source
        // raises the pitch: at 34.33 with ss = 343.3 and df = 1 the factor is 343.3 / 308.97,
        // about 1.11. A listener moving away lowers it.
        pitchFactor = (ss - df * vl) / (ss - df * vs);
    }
    outGains[9] = static_cast<float>(pitchFactor);

    // Dividing by at least the reference distance leaves p shorter than 1 for a source nearer than
    // that, which makes it less directional below.
    const double n = std::max(dist, static_cast<double>(source->referenceDistance));
    if (n > 0.0) {
        p.x /= n;
        p.z /= n;
    }
    // Row 0 is straight ahead, 128 right, 256 behind and 384 left.
    const uint32_t row = PanPosition(static_cast<float>(-p.z), static_cast<float>(p.x));
    const float amb = static_cast<float>(std::sqrt(p.x * p.x + p.z * p.z));
    // The part of the sound without horizontal direction goes equally to all channels; the square
    // root keeps its total power independent of their number. A source 1 unit to the right with
    // reference distance 4 has amb = 0.25, so on stereo spread is 0.75 / 1.414, about 0.53.
    const float spread = (1.0f - amb) / std::sqrt(static_cast<float>(device->channelCount));
    for (uint32_t i = 0; i < channels; ++i) {
        // Used as a column of the panning table, so the device must have stored a valid speaker
        // code for each of its channels.
        const int32_t speaker = device->channelSpeaker[i];
        if (speaker == SPEAKER_LOW_FREQUENCY)
            outGains[i] = g;
        else
            outGains[i] = (amb * device->panningTable[row][speaker] + spread) * g;
    }
}

// Each source channel goes to the device channels by the channel matrix, with the gains ramped
// from where the last block left them to the targets over rampFrames frames. Every (source
// channel, device channel) pair ramps from the same starting gains, so two source channels that
// feed one device channel both ramp.
void MixChannels(uint32_t sourceChannels, const float* samples, uint32_t deviceChannels, float* mix,
                 float* currentGains, const float* targetGains, uint32_t rampFrames, uint32_t firstFrame,
                 uint32_t frames)
{
    // With rampFrames 0 the scale is 0, so no pair ramps and the starting gains hold for the whole
    // block.
    const float stepScale = rampFrames >= 1 ? 1.0f / static_cast<float>(rampFrames) : 0.0f;
    const uint32_t rampLength = std::min(rampFrames, frames);
    // A copy, because the first source channel's pass overwrites currentGains before the second
    // one reads its starting gain.
    float start[kSpeakerCodes];
    std::copy(currentGains, currentGains + kSpeakerCodes, start);
    float steady[2][kSpeakerCodes] = {};
    const uint32_t devices = std::min<uint32_t>(deviceChannels, kSpeakerCodes);
    const uint32_t sources = std::min<uint32_t>(sourceChannels, 2);
    const float* in = samples + static_cast<size_t>(firstFrame) * sourceChannels;
    float* out = mix + static_cast<size_t>(firstFrame) * deviceChannels;
    for (uint32_t c = 0; c < sources; ++c)
        for (uint32_t d = 0; d < devices; ++d) {
            const float m = ChannelMix(sourceChannels, deviceChannels, c, d);
            float g = m * start[d];
            // Going from 0.2 to 0.6 over 400 frames, delta is 0.001: frame 0 plays at 0.2 and
            // frame 399 at 0.599, and the target itself applies from the frame after the ramp.
            const float delta = (m * targetGains[d] - g) * stepScale;
            uint32_t from = 0;
            if (std::fabs(delta) > kRampEpsilon) {
                for (uint32_t k = 0; k < rampLength; ++k)
                    out[static_cast<size_t>(k) * deviceChannels + d] +=
                        (g + static_cast<float>(k) * delta) * in[static_cast<size_t>(k) * sourceChannels + c];
                // A finished ramp takes the exact target, free of rounding. One cut short by the
                // block stays partway: 100 of those 400 frames end at 0.3.
                g = rampLength == rampFrames ? m * targetGains[d] : g + static_cast<float>(rampLength) * delta;
                currentGains[d] = rampLength == rampFrames ? targetGains[d] : start[d] + rampLength * delta;
                from = rampLength;
            }
            // Pairs that did not ramp are put off to the combined loops below; a ramped pair mixes
            // its remaining frames here and leaves its steady entry at 0, or it would be added
            // twice.
            if (std::fabs(g) > kSilentGain && from == 0)
                steady[c][d] = g;
            else if (std::fabs(g) > kSilentGain)
                for (uint32_t k = from; k < frames; ++k)
                    out[static_cast<size_t>(k) * deviceChannels + d] += g * in[static_cast<size_t>(k) * sourceChannels + c];
        }
    // The steady part of every pair that did not ramp, frame by frame over all channels at once.
    if (sources == 1 && devices == 2) {
        MixMonoToStereo(in, out, frames, steady[0][0], steady[0][1]);
        return;
    }
    if (sources == 2 && devices == 2) {
        MixStereoToStereo(in, out, frames, steady[0][0], steady[0][1], steady[1][0], steady[1][1]);
        return;
    }
    for (uint32_t c = 0; c < sources; ++c)
        for (uint32_t d = 0; d < devices; ++d) {
            const float g = steady[c][d];
            if (g == 0.0f)
                continue;
            for (uint32_t k = 0; k < frames; ++k)
                out[static_cast<size_t>(k) * deviceChannels + d] += g * in[static_cast<size_t>(k) * sourceChannels + c];
        }
}

void aluMixData(ALCdevice_struct* device, void* out, uint32_t frames, bool panAndRamp)
{
    ALContextLock context;
    if (!context)
        return;
    g_collected.clear();
    uint32_t widest = 1;
    for (ALsource_struct* source = context->sourceHead; source != nullptr; source = source->next) {
        // The mask decides which devices hear a source: without this device's bit it is left out
        // of the block.
        if (source->state != AL_PLAYING || source->currentBuffer == nullptr ||
            (source->listenerMask & device->listenerMaskBit) == 0)
            continue;
        g_collected.push_back(source);
        widest = std::max(widest, FormatChannels(source->currentBuffer->format));
    }
    const size_t mixSamples = static_cast<size_t>(frames) * device->channelCount;
    Grow(g_mixBuffer, mixSamples);
    // Sized for the widest collected source, so every converter's output fits. Growth has to be
    // finished before MixSource takes raw pointers into these vectors.
    Grow(g_sourceBuffer, static_cast<size_t>(frames) * widest);
    // Sources add to the mix, so it has to start at zero; with none playing, the block written out
    // is silence.
    std::fill(g_mixBuffer.begin(), g_mixBuffer.begin() + static_cast<ptrdiff_t>(mixSamples), 0.0f);
    for (ALsource_struct* source : g_collected)
        MixSource(context.Get(), device, source, frames, panAndRamp);
    WriteBlock(device, out, frames);
    // The next block measures delayed starts against this time, so it is stamped after the sources
    // have been mixed.
    g_LastMixTime.store(AL_MixClockNow(), std::memory_order_relaxed);
}

// Moves every playing source, including those the listener mask kept out of this device's mix.
void AdvanceSources(ALCdevice_struct* device, uint32_t frames)
{
    ALContextLock context;
    if (!context)
        return;
    for (ALsource_struct* source = context->sourceHead; source != nullptr; source = source->next) {
        if (source->state != AL_PLAYING || source->currentBuffer == nullptr)
            continue;
        const uint64_t n = source->firstBlockFrames > 0 ? source->firstBlockFrames : frames;
        // Needs 64 bits: at the largest step, 1024 << 14, the product passes 32 bits from 256
        // frames on. A step of 24576 (1.5 frames) over 100 frames with fraction 8192 gives 150
        // whole frames and leaves 8192.
        const uint64_t acc = source->fraction + static_cast<uint64_t>(AL_SourceStep(source, device)) * n;
        uint64_t position = source->positionFrames + (acc >> 14);
        source->fraction = static_cast<uint32_t>(acc & 0x3FFF);
        // Repeats because one block can run through several short queued buffers.
        while (source->currentBuffer != nullptr && position >= source->currentBuffer->frames) {
            ALbuffer_struct* buffer = source->currentBuffer;
            if (source->looping != 0) {
                // A loop start at or past the end gives a span of 0, which restarts at frame 0
                // instead of dividing by zero. With 1000 frames and a loop start of 200, position
                // 1050 becomes 250.
                const uint32_t span = buffer->frames - std::min(buffer->loopStart, buffer->frames);
                position = span == 0 ? 0 : buffer->loopStart + (position - buffer->frames) % span;
                break;
            }
            // A source without a queue stops but keeps its buffer, with the position back at the
            // beginning.
            if (source->queueHead == nullptr) {
                source->state = AL_STOPPED;
                position = 0;
                break;
            }
            // The excess carries over so queued buffers join without a gap: position 1030 in a
            // 1000-frame buffer becomes 30 in the next.
            position -= buffer->frames;
            source->currentBuffer = buffer->queueNext;
            source->buffersProcessed += 1;
            if (source->currentBuffer == nullptr) {
                source->state = AL_STOPPED;
                position = 0;
            }
        }
        source->positionFrames = static_cast<uint32_t>(std::min<uint64_t>(position, 0xFFFFFFFFu));
    }
}
