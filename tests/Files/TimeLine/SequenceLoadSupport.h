#pragma once
// What the sequence and curve reader tests share: a game reloaded with curves and sequences, the
// console text the load printed, and lookups of the objects read.

#include "Files/GameFile/GameFile_Form.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "SequenceTestSupport.h"
#include "support/GameFileBuilder_Sequence.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// What the code under test prints on standard output (where the debug console writes) while it lives.
class PrintedText {
public:
    PrintedText()
    {
        std::fflush(stdout);
        testing::internal::CaptureStdout();
    }
    ~PrintedText()
    {
        if (!m_taken)
            Take();
    }
    PrintedText(const PrintedText&) = delete;
    PrintedText& operator=(const PrintedText&) = delete;
    std::string Take()
    {
        std::fflush(stdout);
        m_taken = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool m_taken = false;
};

class SequenceLoadTest : public SequenceGameTest {
protected:
    bool LoadGame(std::vector<std::optional<SequenceEntry>> sequences,
                  std::vector<std::optional<AnimCurveEntry>> curves = {})
    {
        m_game->sequences = std::move(sequences);
        m_game->curves = std::move(curves);
        return m_game->Load();
    }

    static CSequence* SequenceAt(int32_t index) { return SequenceManager_Get(&g_SequenceManager, index); }
    static CAnimCurve* CurveAt(int32_t index) { return AnimCurveManager_Get(&g_AnimCurveManager, index); }
};

// The top-level tracks of a sequence in the order they were read.
inline std::vector<CSequenceBaseTrack*> TracksOf(const CSequence* sequence)
{
    std::vector<CSequenceBaseTrack*> tracks;
    for (CSequenceBaseTrack* track = sequence->firstTrack; track != nullptr; track = track->nextTrack)
        tracks.push_back(track);
    return tracks;
}

// The payload on a channel of keyframe i of a track's store, or null.
template <typename Key> Key* PayloadOf(CSequenceBaseTrack* track, int32_t keyframe, int32_t channel = 0)
{
    auto* store = dynamic_cast<CKeyFrameStore<Key*>*>(track->GetKeyframeStore());
    if (store == nullptr || keyframe >= store->count)
        return nullptr;
    const auto* entry = store->keyframes[keyframe]->channels->Find(channel);
    return entry != nullptr ? entry->value : nullptr;
}

// A keyframe with one payload on channel 0.
inline SequenceKeyframeEntry KeyAt(float frame, SequenceKeyPayload payload, float length = 1.0f, bool stretch = false)
{
    SequenceKeyframeEntry keyframe;
    keyframe.frame = frame;
    keyframe.length = length;
    keyframe.stretch = stretch;
    keyframe.keys.push_back({0, std::move(payload)});
    return keyframe;
}

// A curve channel of the type through the points (posx, value).
inline CurveChannelEntry ChannelThrough(int32_t type, std::vector<std::pair<float, float>> points,
                                        int32_t iterations = 16)
{
    CurveChannelEntry channel;
    channel.type = type;
    channel.iterations = iterations;
    for (const auto& [x, y] : points)
        channel.points.push_back({x, y});
    return channel;
}
