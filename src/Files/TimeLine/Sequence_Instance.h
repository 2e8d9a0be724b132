#pragma once
// A sequence playing on a room layer: its head, its evaluation tree and the sounds and room
// instances its tracks made, each found by the key path of the key occurrence that made it.

#include "Files/TimeLine/Sequence_Base.h"
#include "Platform/Hash.h"

#include <cstdint>

class CInstanceTrackKey;
class TrackEvalNode;

// The objects from the root sequence down to a key payload: identifies one occurrence of a key.
struct SequenceKeyPath {
    int32_t count = 0;
    KKObjectBase** items = nullptr; // owned
};

uint32_t SequenceKeyPath_Hash(const SequenceKeyPath* path);
bool SequenceKeyPath_Equals(const SequenceKeyPath* a, const SequenceKeyPath* b);

struct SequenceVoiceRecord {
    int32_t voice = -1;    // playing voice, -1 none
    int32_t direction = 1; // head direction the voice started with
    int32_t emitter = -1;
    SequenceKeyPath path;
};

struct SequenceInstanceRecord {
    CInstanceTrackKey* key = nullptr;
    int32_t objectIndex = -1; // object to create; -1: the key's own
    int32_t instanceId = -1;  // the room instance, -1 none
    bool owned = false;       // made by the sequence, destroyed with it
    SequenceKeyPath path;
};

// Keyed by the record's own path.
using SequenceVoiceMap =
    CHashMap<const SequenceKeyPath*, SequenceVoiceRecord*, SequenceKeyPath_Hash, SequenceKeyPath_Equals>;
using SequenceInstanceRecordMap =
    CHashMap<const SequenceKeyPath*, SequenceInstanceRecord*, SequenceKeyPath_Hash, SequenceKeyPath_Equals>;

// A path holding a copy of the objects; freed with SequenceKeyPath_Free.
SequenceKeyPath SequenceKeyPath_Copy(KKObjectBase* const* items, int32_t count);
void SequenceKeyPath_Free(SequenceKeyPath* path);

class CSequenceInstance : public CSequenceBaseClass {
public:
    CSequenceInstance();
    ~CSequenceInstance() override;
    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    // Releases the voices instead of the weak references.
    void ClearWeakRefs() override;

    int32_t index = -1; // slot in the instance table
    TrackEvalNode* activeTracks = nullptr;
    int32_t sequence = -1; // index in the sequence table
    float headPosition = 0.0f;
    float previousHeadPosition = 0.0f;
    float headDirection = 1.0f;
    float speedScale = 1.0f;
    float volume = 1.0f;
    bool paused = false;
    bool finished = false;
    bool prepared = false;
    bool wrapped = false;
    int32_t elementID = -1;
    SequenceVoiceMap voices;
    SequenceInstanceRecordMap instanceRecords;
};

// Stops the voices, frees their emitters and records, and empties the map.
void SequenceInstance_ReleaseVoices(CSequenceInstance* instance);
