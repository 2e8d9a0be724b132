#pragma once
// What the sequence tests share: a loaded game (so that the collector has its global container)
// and a check that an object still holds its collector slot.

#include "Files/Code/GC_Collector.h"
#include "Files/Code/GC_ObjectTable.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

#include <memory>

inline bool StillRegistered(const KKObjectBase* object, int32_t slot)
{
    return slot >= 0 && slot < g_ObjectSlots.capacity && g_ObjectSlots.entries[slot] == object;
}

// A full collection with the release lists processed.
inline void CollectEverything()
{
    GC_Collect(4);
    GC_FullCollect();
}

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

    std::unique_ptr<InstanceGame> m_game;
};
