#pragma once
// Keyframe stores and keyframes: a store is a list of keyframes sorted by frame; a keyframe covers
// a span of frames and holds one key payload per channel.

#include "Files/TimeLine/Sequence_Base.h"
#include "Files/TimeLine/Sequence_Keys.h"
#include "Platform/Hash.h"

#include <cstdint>

// What every keyframe has, whatever its payload kind.
class CKeyframeBase : public CSequenceBaseClass {
public:
    CKeyframeBase();

    float frame = 0.0f;
    float length = 0.0f;  // the keyframe covers [frame, frame + length]
    bool stretch = false; // lasts until the next keyframe begins
    bool disabled = false;

    // Calls visit(key, context) for the payload of each occupied channel, in slot order.
    virtual void VisitChannels(void (*visit)(CTrackKeyBase* key, void* context), void* context) = 0;
    // Whether the key is of the keyframe's payload kind.
    virtual bool TakesKey(const CTrackKeyBase* key) const = 0;
    // A new channel map of the keys, each under its channel (a later key takes the place of an
    // earlier one on the same channel). The keys must be of the payload kind.
    virtual void ReplaceChannels(CTrackKeyBase* const* keys, int32_t count) = 0;
};

// T is a pointer to the key class.
template <typename T> class Keyframe : public CKeyframeBase {
public:
    using ChannelMap = CHashMap<int32_t, T>;

    Keyframe();
    ~Keyframe() override;
    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    void CollectChildChanges(int32_t serial) override;
    void VisitChannels(void (*visit)(CTrackKeyBase* key, void* context), void* context) override;
    bool TakesKey(const CTrackKeyBase* key) const override;
    void ReplaceChannels(CTrackKeyBase* const* keys, int32_t count) override;

    ChannelMap* channels; // channel number -> payload; a map record of its own
};

// The payload of a keyframe's first occupied channel, or null (also without a channel map).
template <typename T> T Keyframe_FirstPayload(const Keyframe<T>* keyframe)
{
    if (keyframe->channels == nullptr)
        return nullptr;
    const auto* elements = keyframe->channels->Elements();
    for (int32_t i = 0; i < keyframe->channels->Capacity(); ++i)
        if (elements[i].hash != 0)
            return elements[i].value;
    return nullptr;
}

// Calls visit(payload) for the payload of each occupied channel that is not null, in slot order.
template <typename T, typename Visit> void Keyframe_ForEachPayload(const Keyframe<T>* keyframe, Visit visit)
{
    if (keyframe->channels == nullptr)
        return;
    const auto* elements = keyframe->channels->Elements();
    for (int32_t i = 0; i < keyframe->channels->Capacity(); ++i)
        if (elements[i].hash != 0 && elements[i].value != nullptr)
            visit(elements[i].value);
}

class IKeyframeStore : public CSequenceBaseClass {
public:
    IKeyframeStore();
    virtual int32_t GetKeyframeCount() = 0;
    // Loop mode, rate, sequence length, head from and to, direction; the index pairs of the first
    // and second interval; the include-end and wrapped flags. True when any keyframe was met.
    virtual bool FindKeyframesInRange(int32_t loopMode, float rate, float length, float from, float to, float direction,
                                      int32_t first[2], int32_t last[2], bool includeEnd, bool wrapped) = 0;
    // Keyframe i, for i in [0, GetKeyframeCount()).
    virtual CKeyframeBase* KeyframeAt(int32_t index) = 0;
    // Whether the keyframe carries the store's payload kind.
    virtual bool TakesKeyframe(const CKeyframeBase* keyframe) const = 0;
    // The store holds the keyframes (all of its payload kind) in the given order; false, nothing
    // changed, when the storage cannot grow.
    virtual bool ReplaceKeyframes(CKeyframeBase* const* keyframes, int32_t count) = 0;
};

template <typename T> class CKeyFrameStore : public IKeyframeStore {
public:
    CKeyFrameStore() = default;
    ~CKeyFrameStore() override;
    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    void CollectChildChanges(int32_t serial) override;
    int32_t GetKeyframeCount() override { return count; }
    bool FindKeyframesInRange(int32_t loopMode, float rate, float length, float from, float to, float direction,
                              int32_t first[2], int32_t last[2], bool includeEnd, bool wrapped) override;
    CKeyframeBase* KeyframeAt(int32_t index) override { return keyframes[index]; }
    bool TakesKeyframe(const CKeyframeBase* keyframe) const override;
    bool ReplaceKeyframes(CKeyframeBase* const* given, int32_t givenCount) override;

    // Takes the channel map over and inserts the keyframe in frame order. False, with the map left
    // to the caller and nothing changed, when a keyframe already starts at exactly that frame (or
    // there is no map).
    bool AddKeyframe(float frame, float length, bool stretch, bool disabled, typename Keyframe<T>::ChannelMap* map);

    Keyframe<T>** keyframes = nullptr; // strictly ascending by frame
    int32_t count = 0;
    int32_t capacity = 0;
};

#define SEQUENCE_KEY_KINDS(X)                                                                                          \
    X(CGraphicTrackKey)                                                                                                \
    X(CAudioTrackKey)                                                                                                  \
    X(CInstanceTrackKey)                                                                                               \
    X(CSequenceTrackKey)                                                                                               \
    X(CSpriteFramesTrackKey)                                                                                           \
    X(CBoolTrackKey)                                                                                                   \
    X(CStringTrackKey)                                                                                                 \
    X(CTextTrackKey)                                                                                                   \
    X(CRealTrackKey)                                                                                                   \
    X(CColorTrackKey)                                                                                                  \
    X(CMessageEventKey)                                                                                                \
    X(CMomentEventKey)

#define SEQUENCE_DECLARE_KEYFRAME_KIND(Key)                                                                            \
    extern template class Keyframe<Key*>;                                                                              \
    extern template class CKeyFrameStore<Key*>;
SEQUENCE_KEY_KINDS(SEQUENCE_DECLARE_KEYFRAME_KIND)
#undef SEQUENCE_DECLARE_KEYFRAME_KIND
