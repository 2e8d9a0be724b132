#pragma once
// Plays animations on a skeleton: numbered tracks, each with its current entry, applied in track
// order; a new entry mixes from the one it replaces over the mix duration its pair was given
// (AnimationStateData). Keyed events of the applied entries reach the listener as they are passed.

#include "Files/Animation/Skeleton/SkeletonData.h"

#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace skel {

class Skeleton;

class AnimationStateData {
public:
    explicit AnimationStateData(const SkeletonData& skeletonData) : data(skeletonData) {}
    void SetMix(const Animation* from, const Animation* to, float duration);
    // Names the data lacks are ignored.
    void SetMixByName(std::string_view from, std::string_view to, float duration);
    float GetMix(const Animation* from, const Animation* to) const;
    // Every pair that was given a mix, in no particular order.
    const std::map<std::pair<const Animation*, const Animation*>, float>& Mixes() const { return m_mixes; }

    const SkeletonData& data;
    float defaultMix = 0;

private:
    std::map<std::pair<const Animation*, const Animation*>, float> m_mixes;
};

struct TrackEntry {
    int trackIndex = 0;
    const Animation* animation = nullptr;
    bool loop = false;
    float trackTime = 0;
    float trackLast = -1; // track time of the last apply; -1 before the first
    float mixTime = 0;
    float mixDuration = 0;
    std::unique_ptr<TrackEntry> mixingFrom;
};

// The listener's kinds; only Event carries an event.
enum class EventType { Start = 0, Interrupt = 1, End = 2, Complete = 3, Dispose = 4, Event = 5 };

class AnimationState {
public:
    using Listener = std::function<void(AnimationState&, EventType, TrackEntry&, const Event*)>;

    explicit AnimationState(const AnimationStateData& stateData) : data(stateData) {}

    // Moves every track on by delta seconds (negative plays backwards); finished mixes end.
    void Update(float delta);
    // Poses the skeleton from every track and reports the events passed since the last apply.
    void Apply(Skeleton& skeleton);
    TrackEntry* SetAnimation(int track, const Animation* animation, bool loop);
    // An entry without keys, mixing out the current one over mixDuration.
    TrackEntry* SetEmptyAnimation(int track, float mixDuration);
    void ClearTrack(int track);
    TrackEntry* GetCurrent(int track) const;
    int TrackCount() const { return static_cast<int>(m_tracks.size()); }

    const AnimationStateData& data;
    Listener listener;
    void* rendererObject = nullptr;

private:
    void ApplyEntry(TrackEntry& entry, Skeleton& skeleton, float alpha, bool withEvents);

    std::vector<std::unique_ptr<TrackEntry>> m_tracks;
    std::vector<const Event*> m_events;
};

} // namespace skel
