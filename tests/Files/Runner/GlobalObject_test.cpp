// The global object and its container that the loader makes: the container keeps the instances of
// the running room alive through full collections, while unreferenced objects still go.

#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/GC_Collector.h"
#include "Files/Code/GC_Generation.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/GC_State.h"
#include "Files/Room/Room_CreateInstance.h"
#include "Files/Object/Object_Instance.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

namespace {
// Compares the address held in the slot table and never reads through object, so it can still be
// asked about an object that a collection has freed. The caller passes the slot for the same
// reason. A negative slot, or one at or past the capacity, counts as not registered.
bool StillRegistered(const KKObjectBase* object, int32_t slot)
{
    return slot >= 0 && slot < g_ObjectSlots.capacity && g_ObjectSlots.entries[slot] == object;
}

ObjectEntry Thing()
{
    ObjectEntry thing;
    thing.name = "obj_thing";
    return thing;
}
} // namespace

TEST(GlobalObject, TheLoaderMakesItWithItsContainerAsARootOfTheOldestGeneration)
{
    InstanceGame game;
    game.objects = {Thing()};
    ASSERT_TRUE(game.Load());
    ASSERT_NE(g_pGlobalObject, nullptr);
    ASSERT_NE(g_pGlobalObjectContainer, nullptr);
    const RValue* container = g_pGlobalObject->FindProperty("ObjectContainer");
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(RValue_Kind(*container), KIND_OBJECT);
    EXPECT_EQ(container->pObj, g_pGlobalObjectContainer);
    // Generations are numbered from 0, so the oldest is GC_GENERATION_COUNT - 1. The object must
    // carry that number and also be in that generation's set.
    EXPECT_EQ(g_pGlobalObject->m_generation, GC_GENERATION_COUNT - 1) << "made while the file loads";
    EXPECT_TRUE(GCObjectSet_Contains(g_GCGenerations[GC_GENERATION_COUNT - 1].objectSet, g_pGlobalObject));
    EXPECT_EQ(g_GC.newObjectGeneration, 0) << "objects made after the load are young again";
    for (int32_t k = 0; k < GC_GENERATION_COUNT; ++k)
        EXPECT_EQ(g_GCGenerations[k].generation, k);
}

TEST(GlobalObject, InstancesOfTheRoomSurviveAFullCollectionAndGarbageDoesNot)
{
    InstanceGame game;
    game.objects = {Thing()};
    ASSERT_TRUE(game.Load());
    CInstance* instance = Command_CreateInstanceDepth(0, 1.0f, 2.0f, 0);
    ASSERT_NE(instance, nullptr);
    // Both slots are read before the collections run, because garbage->m_slot must not be read
    // once the object may be gone.
    const int32_t instanceSlot = instance->m_slot;
    // The test keeps the new struct in a local pointer and hands it to no other object, so the
    // collections are expected to drop it.
    KKObjectBase* garbage = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    const int32_t garbageSlot = garbage->m_slot;
    ASSERT_TRUE(StillRegistered(garbage, garbageSlot));

    GC_Collect(4);
    GC_FullCollect();

    EXPECT_TRUE(StillRegistered(instance, instanceSlot));
    EXPECT_FALSE(StillRegistered(garbage, garbageSlot));
}
