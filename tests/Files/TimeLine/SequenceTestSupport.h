#pragma once
// What the sequence tests share: a loaded game (so that the collector has its global container),
// object-table checks, and builders of stores and tracks.

#include "Files/Code/GC_Collector.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/TimeLine/Sequence_Keyframe.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/TimeLine/Sequence_Track.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

inline bool StillRegistered(const KKObjectBase* object, int32_t slot)
{
    return slot >= 0 && slot < g_ObjectSlots.capacity && g_ObjectSlots.entries[slot] == object;
}

// An object and the slot it had, to ask after a collection whether it lives.
struct Watched {
    const KKObjectBase* object;
    int32_t slot;
    explicit Watched(const KKObjectBase* o) : object(o), slot(o->m_slot) {}
    bool Alive() const { return StillRegistered(object, slot); }
};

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
        Sequences_Shutdown();
        CollectEverything();
        m_game.reset();
    }

    std::unique_ptr<InstanceGame> m_game;
};

struct KeyframeSpec {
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

// A store with one keyframe per spec, each with a fresh payload on channel 0.
template <typename Key> CKeyFrameStore<Key*>* MakeStore(const std::vector<KeyframeSpec>& specs)
{
    auto* store = new CKeyFrameStore<Key*>();
    for (const KeyframeSpec& spec : specs)
        EXPECT_TRUE(store->AddKeyframe(spec.frame, spec.length, spec.stretch, false, OnePayload(new Key())));
    return store;
}

// A track of the type; the caller knows the class.
template <typename Track> Track* MakeTrack(int32_t type)
{
    auto* track = dynamic_cast<Track*>(Sequence_CreateTrack(type));
    EXPECT_NE(track, nullptr);
    return track;
}
