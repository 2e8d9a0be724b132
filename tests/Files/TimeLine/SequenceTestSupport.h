#pragma once
// What the sequence tests share: a loaded game (so that the collector has its global container),
// object-table checks, and builders of stores and tracks.

#include "Files/Code/Code_WeakRef.h"
#include "Files/Code/GC_Collector.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/TimeLine/Sequence_Keyframe.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/TimeLine/Sequence_Track.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The weak references that watch objects for a test; rooted until the test ends.
inline std::vector<CWeakRef*>& WatchProbes()
{
    static std::vector<CWeakRef*> probes;
    return probes;
}

// Watches an object through a weak reference, which the object clears when the collector frees
// it (object-table slots move when the collector compacts the table, so they cannot tell).
struct Watched {
    CWeakRef* probe;
    explicit Watched(KKObjectBase* object) : probe(new CWeakRef())
    {
        probe->SetTarget(object);
        object->AddWeakRef(probe);
        AddGlobalObjectReference(probe);
        WatchProbes().push_back(probe);
    }
    bool Alive() const { return probe->GetTarget() != nullptr; }
};

inline void ReleaseWatchProbes()
{
    for (CWeakRef* probe : WatchProbes())
        RemoveGlobalObjectReference(probe);
    WatchProbes().clear();
}

// A full collection with the release lists processed.
inline void CollectEverything()
{
    GC_Collect(4);
    GC_FullCollect();
}

// Every test runs in a loaded game and ends with the tables emptied and a full collection, which
// frees whatever the test made.
class SequenceGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_game = std::make_unique<InstanceGame>();
        ObjectEntry thing;
        thing.name = "obj_thing";
        m_game->objects = {thing};
        ASSERT_TRUE(m_game->Load());
    }

    void TearDown() override
    {
        ReleaseWatchProbes();
        Sequences_Shutdown();
        CollectEverything();
        m_game.reset();
    }

    std::unique_ptr<InstanceGame> m_game;
};

struct KeyframeLayout {
    float frame;
    float length = 0.0f;
    bool stretch = false;
};

// A channel map holding one payload on the channel.
template <typename Key> typename Keyframe<Key*>::ChannelMap* OnePayload(Key* key, int32_t channel = 0)
{
    auto* map = new typename Keyframe<Key*>::ChannelMap(1);
    key->channel = channel;
    map->Insert(channel, key);
    return map;
}

// A store with one keyframe per layout, each with a fresh payload on channel 0.
template <typename Key> CKeyFrameStore<Key*>* MakeStore(const std::vector<KeyframeLayout>& layouts)
{
    auto* store = new CKeyFrameStore<Key*>();
    for (const KeyframeLayout& layout : layouts)
        EXPECT_TRUE(store->AddKeyframe(layout.frame, layout.length, layout.stretch, false, OnePayload(new Key())));
    return store;
}

// A track of the type; the caller knows the class.
template <typename Track> Track* MakeTrack(int32_t type)
{
    auto* track = dynamic_cast<Track*>(Sequence_CreateTrack(type));
    EXPECT_NE(track, nullptr);
    return track;
}
