// Evaluation and baking of the parameter tracks' channels: each channel is baked from the keys
// (constants, or the table's or the key's own curve) into points sorted by frame, which are read
// by binary search and rebaked when the keyframes changed.

#include "Files/Base/Console.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_ParameterTrack.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {
// Handed to the curve sampling for colour keys: the same 1/255 by which ColourChannel scales
// constants, so that GetValue can multiply either kind of point by 255.
constexpr float kColourCurveScale = 1.0f / 255.0f;
constexpr int32_t kColourChannels = 4;

bool HasKeyframes(IKeyframeStore* store)
{
    return store != nullptr && store->GetKeyframeCount() > 0;
}

// A float truncated toward zero into the int32 range (NaN gives 0).
int32_t Truncate(float value)
{
    // A float outside the int32 range must not reach the cast below, where the conversion is
    // undefined. 2147483520 is the largest float below 2^31, so from there on the result saturates
    // to 2147483647.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483520.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// The colour byte of a channel: 0 alpha, 1 red, 2 green, 3 blue; 0 for any other channel.
float ColourChannel(uint32_t colour, int32_t channel)
{
    // Shifts by channel number, not by position in the word. For 0x80FF4020, channel 1 (red)
    // shifts by 0 and reads 0x20, giving 32 / 255, while channel 3 (blue) shifts by 16 and reads
    // 0xFF, giving 1.0.
    constexpr int32_t kShifts[kColourChannels] = {24, 0, 8, 16};
    if (channel < 0 || channel >= kColourChannels)
        return 0.0f;
    return static_cast<float>((colour >> kShifts[channel]) & 0xFFu) / 255.0f;
}

template <typename Key> bool HasCurve(const Key* key)
{
    return key->curveIndex != -1 || key->embeddedCurve != nullptr;
}

// The payload of the channel, else the map's first payload (for a real track only one that has a
// curve); null for none.
template <typename Key> Key* PayloadFor(const typename Keyframe<Key*>::ChannelMap* map, int32_t channel)
{
    if (const auto* entry = map->Find(channel); entry != nullptr && entry->value != nullptr)
        return entry->value;
    // The fallback walks the raw slots of the map, where a hash of 0 marks an empty one. The first
    // filled slot decides: a real key without a curve there ends the search with null, even if a
    // later slot has one. For colours this lets one packed value serve all four channels.
    const auto* elements = map->Elements();
    for (int32_t i = 0; i < map->Capacity(); ++i) {
        if (elements[i].hash == 0 || elements[i].value == nullptr)
            continue;
        if constexpr (std::is_same_v<Key, CRealTrackKey>)
            return HasCurve(elements[i].value) ? elements[i].value : nullptr;
        else
            return elements[i].value;
    }
    return nullptr;
}

// The bake of one channel from a store of real or colour keys. A colour key's constant ends one
// frame earlier than a real key's, since a colour holds until the frame before the next key.
template <typename Key>
void BakeFromKeys(CSequenceParameterTrack* track, CKeyFrameStore<Key*>* store, int32_t channel, float length)
{
    constexpr bool kColour = std::is_same_v<Key, CColorTrackKey>;
    constexpr float kEndAdjust = kColour ? 1.0f : 0.0f;
    const float scale = kColour ? kColourCurveScale : 1.0f;
    for (int32_t i = 0; i < store->count; ++i) {
        const Keyframe<Key*>* k = store->keyframes[i];
        const Key* key = PayloadFor<Key>(k->channels, channel);
        if (key == nullptr)
            continue;
        // The last key has no successor to stretch to, so its nextFrame of 0 is a filler and each
        // use below tests last first.
        const bool last = i + 1 == store->count;
        const float nextFrame = last ? 0.0f : store->keyframes[i + 1]->frame;
        if (!HasCurve(key)) {
            float value;
            if constexpr (kColour)
                value = ColourChannel(key->value, channel);
            else
                value = key->value;
            *track->AddSamplePoint(channel) = {k->frame, value};
            // A constant becomes two points of equal value, so that interpolation stays flat
            // between them. A stretched key at frame 10 with the next at 30 gives points at 10 and
            // 30 for a real track, 10 and 29 for a colour track. An unstretched key at 10 with
            // length 5 ends at 15 or 14. Keys of one frame or less get a single point.
            if (!k->stretch) {
                if (k->length > 1.0f)
                    *track->AddSamplePoint(channel) = {k->frame + k->length - kEndAdjust, value};
            } else if (last) {
                // The last stretched key runs to one frame past the sequence length, without the
                // colour adjustment: with length 60, a key at 20 ends at 61. A key at 60 is just
                // one frame from that end and adds no second point.
                if ((length + 1.0f) - k->frame > 1.0f)
                    *track->AddSamplePoint(channel) = {length + 1.0f, value};
            } else if (k->frame + 1.0f < nextFrame) {
                *track->AddSamplePoint(channel) = {nextFrame - kEndAdjust, value};
            }
            continue;
        }
        // The span starts as the key's own length and is replaced only for stretched keys: a key
        // at 10 followed by one at 30 spans 20 frames. If the next key does not lie later, the own
        // length stays.
        int32_t span = Truncate(k->length);
        if (k->stretch) {
            if (last) {
                if (length + 1.0f <= 0.0f)
                    continue;
                span = Truncate((length + 1.0f) - k->frame);
            } else if (nextFrame > k->frame) {
                span = Truncate(nextFrame - k->frame);
            }
        }
        CAnimCurve* curve =
            key->curveEmbedded ? key->embeddedCurve : AnimCurveManager_Get(&g_AnimCurveManager, key->curveIndex);
        if (curve == nullptr) {
            DebugConsole.Output("Could not find anim curve.\n");
            continue;
        }
        if (curve->channelCount == 0)
            continue;
        // A curve with fewer channels than asked for lends its last one: channel 3 of a
        // two-channel curve reads curve channel 1. The points still go to the track's channel 3.
        const int32_t curveChannel = std::min(channel, curve->channelCount - 1);
        curve->SampleChannelInto(track, curveChannel, channel, k->frame, static_cast<float>(span), scale);
    }
}

// Makes room for the channel's baking state; new channels are "never baked".
void EnsureChannel(CSequenceParameterTrack* track, int32_t channel)
{
    if (channel < track->bakedChannelCount)
        return;
    // The three arrays grow together to exactly channel + 1 entries, so one count bounds them all.
    // The new entries are filled in below because AddSamplePoint relies on a zero capacity and a
    // null pointer for its first allocation.
    const int32_t grown = channel + 1;
    track->bakedPointCounts = static_cast<int32_t*>(
        MemoryManager::ReAlloc(track->bakedPointCounts, uint64_t(grown) * sizeof(int32_t), __FILE__, __LINE__));
    track->bakedCapacities = static_cast<int32_t*>(
        MemoryManager::ReAlloc(track->bakedCapacities, uint64_t(grown) * sizeof(int32_t), __FILE__, __LINE__));
    track->bakedPoints = static_cast<SequenceSamplePoint**>(
        MemoryManager::ReAlloc(track->bakedPoints, uint64_t(grown) * sizeof(SequenceSamplePoint*), __FILE__, __LINE__));
    for (int32_t i = track->bakedChannelCount; i < grown; ++i) {
        track->bakedPointCounts[i] = -1;
        track->bakedCapacities[i] = 0;
        track->bakedPoints[i] = nullptr;
    }
    track->bakedChannelCount = grown;
}

template <typename Key> void BakeChannelOf(CSequenceParameterTrack* track, int32_t channel, float length)
{
    // A negative channel would pass EnsureChannel's bound test and then index before the arrays,
    // so it is dropped here.
    if (channel < 0)
        return;
    EnsureChannel(track, channel);
    // Emptying the channel keeps its buffer and capacity, so a rebake overwrites the old points.
    // It stays at 0 when the store is missing or holds another key type, which SampleChannel
    // reports as no value.
    track->bakedPointCounts[channel] = 0;
    if (auto* store = dynamic_cast<CKeyFrameStore<Key*>*>(track->keyframeStore))
        BakeFromKeys(track, store, channel, length);
}
} // namespace

SequenceSamplePoint* CSequenceParameterTrack::AddSamplePoint(int32_t channel)
{
    EnsureChannel(this, channel);
    int32_t& count = bakedPointCounts[channel];
    int32_t& capacity = bakedCapacities[channel];
    if (count < 0)
        count = 0;
    // Capacity doubles from 1, so a fifth point takes it from 4 to 8. The array may move when it
    // grows, so a returned pointer holds only until the next point is added to the same channel.
    if (count == capacity) {
        const int32_t grown = capacity == 0 ? 1 : capacity * 2;
        bakedPoints[channel] = static_cast<SequenceSamplePoint*>(MemoryManager::ReAlloc(
            bakedPoints[channel], uint64_t(grown) * sizeof(SequenceSamplePoint), __FILE__, __LINE__));
        capacity = grown;
    }
    SequenceSamplePoint* point = &bakedPoints[channel][count++];
    *point = SequenceSamplePoint{0.0f, 0.0f};
    return point;
}

bool CSequenceParameterTrack::SampleChannel(int32_t channel, float head, float length, float* out)
{
    if (out == nullptr || channel < 0)
        return false;
    // A channel without points is baked on every call. One with points asks the store only after
    // the global change serial has moved past collectedSerial, which keeps repeated sampling
    // between changes cheap.
    bool rebake = true;
    if (channel < bakedChannelCount && bakedPointCounts[channel] != 0) {
        rebake = false;
        const auto counter = static_cast<int32_t>(Sequence_GetChangeSerial());
        if (collectedSerial < counter) {
            rebake = IsKeyframeStoreChangedSince(changeSerial);
            collectedSerial = counter;
        }
    }
    if (rebake) {
        // A rebake covers the channels baked before as well as the requested one, because
        // changeSerial is shared by the whole track: refreshing one channel alone would make the
        // others look current. Channels skipped on the way up are baked too.
        const int32_t channels = std::max(bakedChannelCount, channel + 1);
        for (int32_t i = 0; i < channels; ++i)
            if (i >= bakedChannelCount || bakedPointCounts[i] != -1)
                BakeChannel(i, length);
        // Without a store the serial is -1, so the maximum leaves changeSerial as it was.
        changeSerial = std::max(changeSerial, GetKeyframeStoreSerial());
    }
    const int32_t count = bakedPointCounts[channel];
    const SequenceSamplePoint* p = bakedPoints[channel];
    if (count <= 0)
        return false;
    // Outside the baked range the nearest end value holds. This also ensures that the search below
    // starts with its first point at or before the head.
    if (head < p[0].x) {
        *out = p[0].value;
        return true;
    }
    if (head > p[count - 1].x) {
        *out = p[count - 1].value;
        return true;
    }
    // Finds the last point at or before the head, so of two points on the same frame the later one
    // wins. With points at 0, 10 and 20 and the head at 12, i goes 1, 2, 1 and stops at the point
    // at 10.
    int32_t lo = 0, hi = count;
    int32_t i = count / 2;
    do {
        if (p[i].x <= head)
            lo = i;
        else
            hi = i;
        i = (lo + hi) / 2;
    } while (i != lo);
    if (interpolation != 0 && i != count - 1) {
        const float width = p[i + 1].x - p[i].x;
        // For values 1 and 2 at frames 10 and 20, a head at 12 gives t = 0.2 and the result 1.2.
        const float t = width > 0.0f ? (head - p[i].x) / width : 0.0f;
        *out = (1.0f - t) * p[i].value + t * p[i + 1].value;
    } else {
        *out = p[i].value;
    }
    return true;
}

bool CSequenceParameterTrack::IntegrateChannel(int32_t channel, float from, float to, float, float* out)
{
    // Nothing is baked here, so the channel needs points from an earlier SampleChannel or
    // BakeChannel call.
    if (out == nullptr || !IsEnabled() || !HasKeyframes(keyframeStore) || bakedPoints == nullptr || channel < 0 ||
        channel >= bakedChannelCount || bakedPointCounts[channel] <= 0)
        return false;
    if (to - from <= 0.0f) {
        *out = 0.0f;
        return true;
    }
    const int32_t count = bakedPointCounts[channel];
    const SequenceSamplePoint* p = bakedPoints[channel];
    if (count == 1) {
        *out = (to - from) * p[0].value;
        return true;
    }
    float sum = 0.0f;
    // The stretch before the first point counts with that point's value, matching what
    // SampleChannel returns there. It is cut at `to` when the whole range lies earlier.
    const float before = std::min(p[0].x, to) - from;
    if (before > 0.0f)
        sum += before * p[0].value;
    for (int32_t j = 1; j < count && p[j - 1].x < to; ++j) {
        const SequenceSamplePoint& a = p[j - 1];
        const SequenceSamplePoint& b = p[j];
        if (b.x <= from)
            continue;
        const float start = std::max(a.x, from);
        const float width = std::min(b.x, to) - start;
        // A positive width also proves that b.x is greater than a.x, so the slope division below
        // never divides by zero.
        if (width <= 0.0f)
            continue;
        if (interpolation == 1) {
            // Exact area under a straight line. With points (10, 2) and (20, 4) and the range 5 to
            // 15, the part before gives 10; here the slope is 0.2, the width 5 and the start value
            // 2, adding 2.5 + 10 for a total of 22.5.
            const float slope = (b.value - a.value) / (b.x - a.x);
            const float startValue = a.value + slope * (start - a.x);
            sum += slope / 2.0f * width * width + startValue * width;
        } else {
            sum += a.value * width;
        }
    }
    const SequenceSamplePoint& last = p[count - 1];
    // Beyond the last point its value holds. The maximum keeps a range that starts after that
    // point from counting the gap before `from`.
    if (to > last.x)
        sum += (to - std::max(last.x, from)) * last.value;
    *out = std::max(sum, 0.0f);
    return true;
}

bool CSequenceParameterTrack::IsKeyframeStoreChangedSince(int32_t serial)
{
    return keyframeStore != nullptr && keyframeStore->IsChangedSince(serial);
}

int32_t CSequenceParameterTrack::GetKeyframeStoreSerial()
{
    return keyframeStore != nullptr ? keyframeStore->changeSerial : -1;
}

bool CSequenceParameterTrack::EvaluateLinked(int32_t channel, float head, float length, float* out)
{
    // The value comes from the end track's own GetValue, so that track's enabled state and keys
    // decide, not this one's.
    auto* end = dynamic_cast<CSequenceParameterTrack*>(GetLinkChainEnd());
    return end != nullptr && end->GetValue(channel, head, length, out);
}

bool CSequenceRealTrack::GetValue(int32_t channel, float head, float length, float* out)
{
    if (!IsEnabled() || !HasKeyframes(keyframeStore))
        return false;
    return SampleChannel(channel, head, length, out);
}

void CSequenceRealTrack::BakeChannel(int32_t channel, float length)
{
    BakeChannelOf<CRealTrackKey>(this, channel, length);
}

bool CSequenceColorTrack::GetValue(int32_t, float head, float length, float* out)
{
    if (out == nullptr || !IsEnabled() || !HasKeyframes(keyframeStore))
        return false;
    uint32_t bytes[kColourChannels];
    for (int32_t channel = 0; channel < kColourChannels; ++channel) {
        float value = 1.0f;
        // All four channels must give a value; otherwise out is left untouched.
        if (!SampleChannel(channel, head, length, &value))
            return false;
        // Above 255 and below 0 both give 255.
        bytes[channel] = std::min(static_cast<uint32_t>(Truncate(value * 255.0f)), 255u);
    }
    const uint32_t colour = bytes[0] << 24 | bytes[3] << 16 | bytes[2] << 8 | bytes[1];
    // Copies the bits rather than converting the number, so the caller has to read the float's
    // storage back as an integer colour.
    std::memcpy(out, &colour, sizeof colour);
    return true;
}

void CSequenceColorTrack::BakeChannel(int32_t channel, float length)
{
    BakeChannelOf<CColorTrackKey>(this, channel, length);
}
