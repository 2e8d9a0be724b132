/*
 * Plays animations on numbered tracks and poses a skeleton from them, fading from one to the next.
 * SetAnimation puts an entry on a track and keeps the entry it replaces as mixingFrom when the
 * pair has a mix time. Update moves the clocks and ends finished fades; Apply then poses the
 * skeleton track by track and hands passed events to the listener. Tracks own their entries, while
 * animations are held by plain pointer and must outlive them.
 */
#include "Files/Animation/Skeleton/AnimationState.h"

#include "Files/Animation/Skeleton/Skeleton.h"

#include <algorithm>

namespace skel {
namespace {
// One static object, so entries can keep its address for as long as they like.
const Animation& EmptyAnimation()
{
    static const Animation empty{"<empty>", 0, {}};
    return empty;
}
} // namespace

// Stored for this direction only: a mix from walk to run says nothing about run to walk. Setting a
// pair again overwrites it, and a null on either side is ignored.
void AnimationStateData::SetMix(const Animation* from, const Animation* to, float duration)
{
    if (from != nullptr && to != nullptr)
        m_mixes[{from, to}] = duration;
}

void AnimationStateData::SetMixByName(std::string_view from, std::string_view to, float duration)
{
    SetMix(data.FindAnimation(from), data.FindAnimation(to), duration);
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const
{
    const auto found = m_mixes.find({from, to});
    return found != m_mixes.end() ? found->second : defaultMix;
}

void AnimationState::Update(float delta)
{
    for (auto& entry : m_tracks) {
        if (entry == nullptr)
            continue;
        entry->trackTime += delta;
        if (entry->mixingFrom != nullptr) {
            // The outgoing animation keeps moving while it fades. With a mix of 0.5 and steps of
            // 0.25, it is dropped in the second Update.
            entry->mixingFrom->trackTime += delta;
            entry->mixTime += delta;
            if (entry->mixTime >= entry->mixDuration)
                entry->mixingFrom.reset();
        }
    }
}

void AnimationState::ApplyEntry(TrackEntry& entry, Skeleton& skeleton, float alpha, bool withEvents)
{
    float time = entry.trackTime, last = entry.trackLast;
    const float duration = entry.animation->duration;
    // Both times stop at the end. With duration 1, a step from 0.9 to 1.2 is applied as 0.9 to 1;
    // the next has 1 for both, so events at the end are not passed again.
    if (!entry.loop) {
        time = std::min(time, duration);
        last = std::min(last, duration);
    }
    // Events are passed going forwards only; a backward step or a replayed time reports none.
    const bool forwards = time > last;
    entry.animation->Apply(skeleton, last, time, entry.loop, withEvents && forwards ? &m_events : nullptr, alpha);
    entry.trackLast = entry.trackTime;
}

void AnimationState::Apply(Skeleton& skeleton)
{
    // By index: the listener may start animations on new tracks, which grows the track list.
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        TrackEntry* entry = m_tracks[i].get();
        if (entry == nullptr)
            continue;
        float alpha = 1;
        if (entry->mixingFrom != nullptr) {
            // The outgoing pose goes on first at full strength and without events, then the new
            // one is laid over it by alpha: 0.1 into a 0.4 mix gives 0.25.
            ApplyEntry(*entry->mixingFrom, skeleton, 1, false);
            alpha = entry->mixDuration > 0 ? std::clamp(entry->mixTime / entry->mixDuration, 0.0f, 1.0f) : 1;
        }
        m_events.clear();
        ApplyEntry(*entry, skeleton, alpha, true);
        // The listener may start other animations: take the events out first and re-find the entry.
        const std::vector<const Event*> passed = std::move(m_events);
        m_events.clear();
        // Read before any listener runs, since a listener may replace or clear the track and so
        // destroy the entry.
        const int track = entry->trackIndex;
        for (const Event* event : passed) {
            // Looked up again for each event; if the track was cleared, the remaining events are
            // dropped.
            TrackEntry* current = GetCurrent(track);
            if (current == nullptr || !listener)
                break;
            listener(*this, EventType::Event, *current, event);
        }
    }
}

// Returns null for a negative track or a null animation. Otherwise the track owns the returned
// entry, so callers must not delete it.
TrackEntry* AnimationState::SetAnimation(int track, const Animation* animation, bool loop)
{
    if (track < 0 || animation == nullptr)
        return nullptr;
    if (static_cast<size_t>(track) >= m_tracks.size())
        m_tracks.resize(static_cast<size_t>(track) + 1);
    auto entry = std::make_unique<TrackEntry>();
    entry->trackIndex = track;
    entry->animation = animation;
    entry->loop = loop;
    std::unique_ptr<TrackEntry>& slot = m_tracks[static_cast<size_t>(track)];
    if (slot != nullptr) {
        entry->mixDuration = data.GetMix(slot->animation, animation);
        if (entry->mixDuration > 0) {
            // Starting C while A fades into B drops A, so at most one outgoing entry is kept per
            // track.
            slot->mixingFrom.reset();
            entry->mixingFrom = std::move(slot);
        }
    }
    slot = std::move(entry);
    return slot.get();
}

TrackEntry* AnimationState::SetEmptyAnimation(int track, float mixDuration)
{
    TrackEntry* entry = SetAnimation(track, &EmptyAnimation(), false);
    if (entry != nullptr) {
        entry->mixDuration = mixDuration;
        // The mix time given here replaces the one SetAnimation looked up; zero or less cuts the
        // old animation off at once.
        if (mixDuration <= 0)
            entry->mixingFrom.reset();
    }
    return entry;
}

// Empties the slot without shrinking the list, which is why the loops above skip null entries. Any
// fade on the track goes too.
void AnimationState::ClearTrack(int track)
{
    if (track >= 0 && static_cast<size_t>(track) < m_tracks.size())
        m_tracks[static_cast<size_t>(track)].reset();
}

TrackEntry* AnimationState::GetCurrent(int track) const
{
    if (track < 0 || static_cast<size_t>(track) >= m_tracks.size())
        return nullptr;
    return m_tracks[static_cast<size_t>(track)].get();
}

} // namespace skel
