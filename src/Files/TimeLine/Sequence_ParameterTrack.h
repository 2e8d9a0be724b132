#pragma once
// Parameter tracks: real and colour tracks that animate a parameter of their parent track. Each
// channel is baked into sorted sample points that evaluation reads.

#include "Files/TimeLine/Sequence_Track.h"

#include <cstdint>

// A baked sample: position and value.
struct SequenceSamplePoint {
    float x;
    float value;
};

class CSequenceParameterTrack : public CSequenceBaseTrack {
public:
    ~CSequenceParameterTrack() override;
    IKeyframeStore** GetKeyframeStoreRef() override { return &keyframeStore; }
    IKeyframeStore* GetKeyframeStore() override { return keyframeStore; }

    // The channel's value at the head into out; false when the track gives none. A colour track
    // leaves the bits of its packed colour (alpha << 24 | blue << 16 | green << 8 | red) in out.
    virtual bool GetValue(int32_t channel, float head, float length, float* out) = 0;
    virtual void BakeChannel(int32_t channel, float length) = 0;
    // The store's change test; false without a store.
    virtual bool IsKeyframeStoreChangedSince(int32_t serial);
    // The store's changeSerial; -1 without a store.
    virtual int32_t GetKeyframeStoreSerial();

    // The value of the track at the end of the link chain from this one; false for a chain
    // without end or one that ends at a track that is not a parameter track.
    bool EvaluateLinked(int32_t channel, float head, float length, float* out);
    // The channel's value at the head from its baked points, rebaking what changed first.
    bool SampleChannel(int32_t channel, float head, float length, float* out);
    // The area under the channel's baked points from `from` to `to` (never below 0), without
    // rebaking.
    bool IntegrateChannel(int32_t channel, float from, float to, float length, float* out);
    // A zeroed point appended to the channel's baked points.
    SequenceSamplePoint* AddSamplePoint(int32_t channel);

    int32_t interpolation = 0;
    int32_t bakedChannelCount = 0;
    int32_t* bakedPointCounts = nullptr;         // per channel; -1 never baked
    int32_t* bakedCapacities = nullptr;          // per channel
    SequenceSamplePoint** bakedPoints = nullptr; // per channel, its points
    IKeyframeStore* keyframeStore = nullptr;     // real or colour keys
};

class CSequenceRealTrack : public CSequenceParameterTrack {
public:
    void SetupPrototype() override;
    bool GetValue(int32_t channel, float head, float length, float* out) override;
    void BakeChannel(int32_t channel, float length) override;
};

class CSequenceColorTrack : public CSequenceParameterTrack {
public:
    void SetupPrototype() override;
    bool GetValue(int32_t channel, float head, float length, float* out) override;
    void BakeChannel(int32_t channel, float length) override;
};
