#pragma once
// A sequence asset: its playback settings, its two event stores and its list of top-level tracks.

#include "Files/TimeLine/Sequence_Base.h"
#include "Files/TimeLine/Sequence_Keyframe.h"
#include "Platform/Hash.h"

#include <cstdint>

class CSequenceBaseTrack;
class SequenceChunkCursor;

// Event key of the sequence record -> function id.
using SequenceEventFunctionMap = CHashMap<int32_t, int32_t>;

class CSequence : public CSequenceBaseClass {
public:
    // Defaults, the two event stores and the eight "event_*" members (each -1).
    CSequence();
    ~CSequence() override;
    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;

    // Reads a sequence record at the cursor into the sequence; false, reported, for bad data.
    bool LoadFromChunk(SequenceChunkCursor& cursor);
    // Appends a top-level track.
    void AddTrack(CSequenceBaseTrack* track);
    // Maps the key to the id of the named function when both are given and the function exists.
    void AddEventFunction(int32_t key, const char* functionName);

    int32_t index = 0; // slot in the sequence table
    char* name = nullptr;
    int32_t loopmode = 0; // 0 once, 1 loop, 2 ping-pong
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0; // 0 frames per second, else frames per game frame
    float length = 0.0f;
    float xorigin = 0.0f, yorigin = 0.0f;
    float volume = 1.0f;
    bool createdInIDE = false;
    CKeyFrameStore<CMessageEventKey*>* messageEventKeyframes;
    CKeyFrameStore<CMomentEventKey*>* momentKeyframes;
    CSequenceBaseTrack* lastTrack = nullptr;
    CSequenceBaseTrack* firstTrack = nullptr;
    int32_t eventFunctionCount = 0;
    SequenceEventFunctionMap eventFunctionMap;
};
