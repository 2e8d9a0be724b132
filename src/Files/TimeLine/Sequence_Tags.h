#pragma once
// Track tags: plain records a track keeps by tag type, at most one of each.

#include <cstdint>

class CSequenceBaseTrack;

enum TrackTagType : int32_t {
    TRACK_TAG_LINK = 0,
    TRACK_TAG_INVISIBLE = 1,
    TRACK_TAG_DISABLE = 2,
};

class TrackTag {
public:
    explicit TrackTag(int32_t type) : tagType(type) {}
    virtual ~TrackTag() = default;
    TrackTag(const TrackTag&) = delete;
    TrackTag& operator=(const TrackTag&) = delete;

    int32_t tagType;
};

// The track plays the keyframes of the track with linkedTrackId, resolved on first use.
class TagLink : public TrackTag {
public:
    explicit TagLink(uint32_t id) : TrackTag(TRACK_TAG_LINK), linkedTrackId(id) {}
    ~TagLink() override { linkedTrack = nullptr; }

    uint32_t linkedTrackId;
    CSequenceBaseTrack* linkedTrack = nullptr;
};

// "visible" reads false while present.
class TagInvisible : public TrackTag {
public:
    TagInvisible() : TrackTag(TRACK_TAG_INVISIBLE) {}
};

// "enabled" reads false while present.
class TagDisable : public TrackTag {
public:
    TagDisable() : TrackTag(TRACK_TAG_DISABLE) {}
};
