// The layer pools in a game whose rooms store no layers: instances still live on layer elements
// (on layers made for their depths), so the pools must be ready before such a room runs, or every
// element given back is deleted while the pool keeps making ever larger batches.

#include "Files/Object/Object_Commands.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "LayerRoomFixture.h"

#include <gtest/gtest.h>

TEST(RoomLayerPools, InstancesChurnedInARoomWithoutLayersReuseTheirElements)
{
    LayerFormatScope format;
    // As at start-up: nothing has made the pools ready.
    CLayerManager::FreePools();
    InstanceGame game;
    game.AddObjects({"obj_a"});
    RoomEntry plain;
    plain.name = "rm_plain";
    plain.flags = 2u << 16; // the layer format, with no layer list
    game.rooms.push_back(plain);
    ASSERT_TRUE(game.Load());
    EXPECT_TRUE(CLayerManager::PoolsReady()) << "loading the rooms makes the pools ready";

    const int32_t free = CLayerManager::PoolFreeCount(LAYER_ELEMENT_INSTANCE);
    const int32_t refill = CLayerManager::PoolRefillCount(LAYER_ELEMENT_INSTANCE);
    // Each instance is made, destroyed, taken out of the room and freed, as a game that spawns and
    // destroys one instance per step does; enough of them to need many refills of a pool that
    // dropped what it was given.
    constexpr int kInstances = 50000;
    for (int i = 0; i < kInstances; ++i) {
        CInstance* instance = game.room->CreateInstance(0.0f, 0.0f, 0);
        ASSERT_NE(instance, nullptr);
        ASSERT_NE(instance->m_instanceFlags & INSTANCE_ON_LAYER, 0u);
        Command_Destroy(instance);
        CRoom::RemoveDestroyedInstances(game.room, false);
        delete instance;
    }
    EXPECT_EQ(CLayerManager::PoolFreeCount(LAYER_ELEMENT_INSTANCE), free);
    EXPECT_EQ(CLayerManager::PoolRefillCount(LAYER_ELEMENT_INSTANCE), refill) << "the pool never had to grow";
}
