#pragma once
// Tracks: the tree below a sequence. Each track has its sub-tracks, its tags and, by kind, a
// keyframe store; a linked track plays the keyframes of another track found by id.

#include "Files/TimeLine/Sequence_Base.h"
#include "Files/TimeLine/Sequence_Keyframe.h"
#include "Platform/Hash.h"

#include <cstdint>

class CAnimCurve;
class SequenceChunkCursor;
class TrackTag;

enum SequenceTrackType : int32_t {
    SEQUENCE_TRACK_NONE = 0,
    SEQUENCE_TRACK_GRAPHIC = 1,
    SEQUENCE_TRACK_AUDIO = 2,
    SEQUENCE_TRACK_REAL = 3,
    SEQUENCE_TRACK_COLOUR = 4,
    SEQUENCE_TRACK_BOOL = 5,
    SEQUENCE_TRACK_STRING = 6,
    SEQUENCE_TRACK_SEQUENCE = 7,
    SEQUENCE_TRACK_CLIPMASK = 8,
    SEQUENCE_TRACK_CLIPMASK_MASK = 9,
    SEQUENCE_TRACK_CLIPMASK_SUBJECT = 10,
    SEQUENCE_TRACK_GROUP = 11,
    SEQUENCE_TRACK_SPRITEFRAMES = 13,
    SEQUENCE_TRACK_INSTANCE = 14,
    SEQUENCE_TRACK_TEXT = 17,
};

using TrackTagMap = CHashMap<int32_t, TrackTag*>;

class CSequenceBaseTrack : public CSequenceBaseClass {
public:
    // Base-track defaults; takes the next track id and enters the global track map under it.
    CSequenceBaseTrack();
    ~CSequenceBaseTrack() override;
    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    // Releases the embedded curves from the curve table and the id from the track map first.
    void Free(bool keepStorage) override;
    void ClearWeakRefs() override;

    // Makes the track that the record at the cursor names and reads it with its tags, curves,
    // sub-tracks and keyframes; null, reported, for bad data.
    static CSequenceBaseTrack* LoadFromChunk(SequenceChunkCursor& cursor);
    // The release the collector runs when it tears the track down, then the weak references.
    void OnCollect();
    // Gives the track the script prototype of its class.
    virtual void SetupPrototype();
    // The track's own store field and store; null for kinds without keyframes.
    virtual IKeyframeStore** GetKeyframeStoreRef();
    virtual IKeyframeStore* GetKeyframeStore();

    // The track named by the link tag (resolved and cached on first success), or null.
    CSequenceBaseTrack* GetLinkedTrack();
    // The last track of the link chain from this track (this one without a link); null for a
    // chain that returns to a track it already passed.
    CSequenceBaseTrack* GetLinkChainEnd();
    // The store of the last track of the link chain from this track; null for a chain that
    // returns to a track it already passed.
    IKeyframeStore* GetEffectiveKeyframeStore();
    // Keyframes the track plays (through its link, if any).
    int32_t GetKeyframeCount();
    void AddOwnedCurve(CAnimCurve* curve);
    // The embedded curve whose index field equals curveIndex, or null.
    CAnimCurve* FindOwnedCurve(int32_t curveIndex) const;
    // First sub-track in traversal order with the sub-type, or null.
    CSequenceBaseTrack* FindSubTrackBySubType(int32_t subType) const;
    void AddSubTrack(CSequenceBaseTrack* track);
    // Keeps the tag under its type; a tag of that type held before is deleted.
    void AddTag(TrackTag* tag);
    TrackTag* FindTag(int32_t tagType) const;
    // Enabled and visible while the track holds no disable or invisible tag. The setters add the
    // tag for false and remove it for true; nothing when the state already matches.
    bool IsEnabled() const;
    bool IsVisible() const;
    void SetEnabled(bool enabled);
    void SetVisible(bool visible);
    // subType becomes the built-in parameter the track's name names exactly, or 0.
    void SetBuiltinParameterFromName();

    uint32_t trackId;
    int32_t type = SEQUENCE_TRACK_NONE;
    char* name = nullptr;
    int32_t subType = 0;
    int32_t traits = 0;
    bool trackFlag = false;
    int32_t ownedCurveCount = 0;
    int32_t ownedCurveCapacity = 0;
    CAnimCurve** ownedCurves = nullptr;
    CSequenceBaseTrack* parentTrack = nullptr;
    CSequenceBaseTrack* lastSubTrack = nullptr;
    CSequenceBaseTrack* firstSubTrack = nullptr;
    TrackTagMap* tags = nullptr; // made with the first tag
    CSequenceBaseTrack* prevTrack = nullptr;
    CSequenceBaseTrack* nextTrack = nullptr;

protected:
    // Pushes the store the track plays (never a linked track's own) and the linked track.
    void MarkStoreAndLink();

private:
    void ReleaseFromTables();
};

// A track kind with a store of Key payloads.
template <typename Key> class CSequenceKeyedTrack : public CSequenceBaseTrack {
public:
    IKeyframeStore** GetKeyframeStoreRef() override { return &keyframeStore; }
    IKeyframeStore* GetKeyframeStore() override { return keyframeStore; }
    // The store as its kind; null when the field holds a store of another kind.
    CKeyFrameStore<Key*>* Store() const { return dynamic_cast<CKeyFrameStore<Key*>*>(keyframeStore); }

    IKeyframeStore* keyframeStore = nullptr; // a CKeyFrameStore<Key*>
};

class CSequenceGraphicTrack : public CSequenceKeyedTrack<CGraphicTrackKey> {};
class CSequenceAudioTrack : public CSequenceKeyedTrack<CAudioTrackKey> {};
class CSequenceInstanceTrack : public CSequenceKeyedTrack<CInstanceTrackKey> {};
class CSequenceSequenceTrack : public CSequenceKeyedTrack<CSequenceTrackKey> {};
class CSequenceSpriteFramesTrack : public CSequenceKeyedTrack<CSpriteFramesTrackKey> {};
class CSequenceBoolTrack : public CSequenceKeyedTrack<CBoolTrackKey> {};
class CSequenceStringTrack : public CSequenceKeyedTrack<CStringTrackKey> {};
class CSequenceTextTrack : public CSequenceKeyedTrack<CTextTrackKey> {};
class CSequenceGroupTrack : public CSequenceBaseTrack {};
class CSequenceClipMask_MaskTrack : public CSequenceBaseTrack {};
class CSequenceClipMask_SubjectTrack : public CSequenceBaseTrack {};

class CSequenceClipMaskTrack : public CSequenceBaseTrack {
public:
    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    void SetupPrototype() override;

    CSequenceBaseTrack* mask = nullptr;
    CSequenceBaseTrack* subject = nullptr;
};

// A track of the class the type code names, with its type and prototype set and no store; null
// for an unknown type.
CSequenceBaseTrack* Sequence_CreateTrack(int32_t type);

// Appends a track to a track list with ends (last, first); lists are walked from the last end
// along prevTrack, so in the reverse order of appending.
void Sequence_AppendTrack(KKObjectBase* owner, CSequenceBaseTrack** last, CSequenceBaseTrack** first,
                          CSequenceBaseTrack* track);

// The global track counter: returns it and moves it on.
uint32_t NextTrackId();
