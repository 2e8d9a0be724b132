/*
 * Checks the bookkeeping shared by sequence objects, using curve points as the simplest subject. A
 * global counter hands each new object its serial, and marking a change draws a later one, so a
 * caller that kept an older serial can tell that the object changed. Objects also occupy a slot in
 * the object table until they are released, either directly or by the collector once no root holds
 * them.
 */
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "SequenceTestSupport.h"

#include <gtest/gtest.h>

namespace {
// Counts the destructions of the objects of a test.
int g_destroyed = 0;

// Derives from a real sequence object so that its virtual destructor shows when the object is
// really destroyed.
class CountedObject : public CCurvePoint {
public:
    ~CountedObject() override { ++g_destroyed; }
};
} // namespace

TEST_F(SequenceGameTest, EachObjectStartsWithASerialOfItsOwn)
{
    // The getter shows the next serial without using it up, while the Next call returns that value
    // and then advances. If before is 100, the objects take 100 and 101, and the counter goes from
    // 102 to 103.
    const auto before = static_cast<int32_t>(Sequence_GetChangeSerial());
    auto* a = new CCurvePoint();
    auto* b = new CCurvePoint();
    EXPECT_EQ(a->changeSerial, before);
    EXPECT_EQ(a->collectedSerial, before);
    EXPECT_EQ(b->changeSerial, before + 1);
    EXPECT_EQ(static_cast<int32_t>(Sequence_GetChangeSerial()), before + 2);
    EXPECT_EQ(static_cast<int32_t>(Sequence_NextChangeSerial()), before + 2);
    EXPECT_EQ(static_cast<int32_t>(Sequence_GetChangeSerial()), before + 3);
    a->Free(false);
    b->Free(false);
}

TEST_F(SequenceGameTest, ChangedSinceComparesWithTheLastChange)
{
    auto* object = new CCurvePoint();
    const int32_t born = object->changeSerial;
    struct Case {
        int32_t serial;
        bool changed;
    };
    // The comparison is strict: an object is not changed since its own serial, only since smaller
    // ones.
    const Case fresh[] = {{born - 100, true}, {born - 1, true}, {born, false}, {born + 1, false}, {born + 50, false}};
    for (const Case& c : fresh) {
        SCOPED_TRACE(c.serial - born);
        EXPECT_EQ(object->IsChangedSince(c.serial), c.changed);
    }
    // With an object born at 100, taken is 101, and MarkChanged stores 102 and returns 103. A
    // holder of 101 therefore sees the change, and a holder of 102 does not.
    const int32_t taken = static_cast<int32_t>(Sequence_NextChangeSerial());
    EXPECT_FALSE(object->IsChangedSince(taken));
    const int32_t next = object->MarkChanged();
    EXPECT_EQ(next, static_cast<int32_t>(Sequence_GetChangeSerial()));
    EXPECT_EQ(object->changeSerial, next - 1);
    for (int32_t serial : {born - 1, born, taken, next - 2})
        EXPECT_TRUE(object->IsChangedSince(serial)) << serial;
    EXPECT_FALSE(object->IsChangedSince(next - 1));
    object->Free(false);
}

TEST_F(SequenceGameTest, EntersTheObjectTableAndGivesTheSlotBackOnRelease)
{
    g_destroyed = 0;
    // The class's prototype is made with its first object; only the object itself is counted.
    new CCurvePoint();
    const int32_t before = g_ObjectSlots.count;
    auto* object = new CountedObject();
    // The slot is read while the object is alive, because the checks after the release may no
    // longer touch it.
    const int32_t slot = object->m_slot;
    ASSERT_GE(slot, 0);
    EXPECT_EQ(g_ObjectSlots.entries[slot], object);
    EXPECT_EQ(g_ObjectSlots.count, before + 1);
    EXPECT_EQ(object->m_objectKind, OBJECT_KIND_ANIMCURVE_POINT);
    object->FreeWithContext(false, nullptr);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(g_ObjectSlots.entries[slot], nullptr);
    EXPECT_EQ(g_ObjectSlots.count, before);
}

TEST_F(SequenceGameTest, TheCollectorFreesAnObjectOnceItIsNoLongerARoot)
{
    // The counter is shared by the tests in this file, so it is reset before use.
    g_destroyed = 0;
    auto* kept = new CountedObject();
    auto* dropped = new CountedObject();
    const Watched keptWatch(kept);
    const Watched droppedWatch(dropped);
    AddGlobalObjectReference(kept);
    CollectEverything();
    EXPECT_TRUE(keptWatch.Alive());
    EXPECT_FALSE(droppedWatch.Alive());
    EXPECT_EQ(g_destroyed, 1);
    // The global reference was the only thing holding this object, so the next collection must
    // take it.
    RemoveGlobalObjectReference(kept);
    CollectEverything();
    EXPECT_FALSE(keptWatch.Alive());
    EXPECT_EQ(g_destroyed, 2);
}
