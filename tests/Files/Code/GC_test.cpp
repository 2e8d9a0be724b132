/*
 * Exercises the parts of a generational, incremental garbage collector one at a time, without
 * running a whole collection. The tests that touch the shared collector state in g_GC and
 * g_GCGenerations derive from the GCTest fixture, while plain TEST cases work on local tables,
 * sets and lists. Generations, mark epochs and slot ranges are written straight into the fields,
 * so each test builds the exact state it needs, calls one operation, and reads the mark stack, the
 * generation sets or the table back. Order matters within a test: the mark stack is cleared
 * between cases because an object already queued is not pushed again.
 */
#include "CodeTestSupport.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_ObjectPool.h"
#include "Files/Code/Code_ValuePool.h"
#include "Files/Code/GC_Marks.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/GC_ReleaseList.h"
#include "Files/Code/GC_WriteBarrier.h"

#include <cstdint>

namespace {
class GCTest : public CollectorTest {
protected:
    // Writes the generation straight into the object, so a test gets an object of any age without
    // having to promote it through collections.
    KKObjectBase* NewStruct(int32_t generation = 0)
    {
        KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        object->m_generation = generation;
        return Keep(object);
    }
    // Adds up the sets of all generations, so a test can notice an entry in a set it did not name.
    static int32_t SetSizes()
    {
        int32_t n = 0;
        for (const GCGeneration& record : g_GCGenerations)
            n += record.objectSet->Count();
        return n;
    }
    // An incremental mark over the table slots [low, high).
    static void StartIncremental(int32_t low, int32_t high, int32_t generation)
    {
        g_GC.phase = 1;
        // An object counts as marked when its m_markEpoch equals this number, so raising it turns
        // marks from the previous epoch stale without visiting any object.
        ++g_GC.epoch;
        g_GC.incrementalLow = low;
        g_GC.incrementalHigh = high;
        g_GC.incrementalCollectedGeneration = generation;
        g_GC.collectedGeneration = generation;
    }
};
} // namespace

// The table spells out one rule. When the container is older than the stored object, the stored
// object enters the set of its own generation and the container enters each set strictly between
// the two. For container 4 and stored 1, the stored object goes into set 1 and the container into
// sets 2 and 3. A container of the same age or younger records nothing.
TEST_F(GCTest, BarrierRemembersYoungObjectsStoredIntoOlderContainers)
{
    struct Case {
        int32_t container;
        int32_t stored;
        bool storedRemembered;
        std::vector<int32_t> containerSets;
    };
    const Case cases[] = {
        {3, 0, true, {1, 2}}, {1, 0, true, {}},  {4, 1, true, {2, 3}},
        {2, 2, false, {}},    {0, 3, false, {}}, {4, 0, true, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "container " << c.container << ", stored " << c.stored);
        // SetSizes counts every generation, so entries left by the previous case would spoil the
        // total.
        ResetGenerations();
        KKObjectBase* container = NewStruct(c.container);
        KKObjectBase* stored = NewStruct(c.stored);
        GCWriteBarrier(container, stored);
        EXPECT_EQ(InGenerationSet(c.stored, stored), c.storedRemembered);
        // Starts with the entry for the stored object itself; the loop adds one for each set that
        // must hold the container.
        int32_t expected = c.storedRemembered ? 1 : 0;
        for (int32_t g : c.containerSets) {
            EXPECT_TRUE(InGenerationSet(g, container)) << g;
            ++expected;
        }
        EXPECT_EQ(SetSizes(), expected) << "no other set changes";
        // No incremental mark is running here, so the barrier has no reason to queue anything.
        EXPECT_EQ(GC_MarkStackCount(), 0);
    }
}

TEST_F(GCTest, DisabledBarrierChangesNothing)
{
    // Generations 4 and 0 with a running mark are chosen because an enabled barrier would react:
    // this pair fills sets 0 to 3 in the table of the test above.
    KKObjectBase* container = NewStruct(4);
    KKObjectBase* stored = NewStruct(0);
    g_GC.enabled = false;
    StartIncremental(0, 1 << 20, 4);
    GCWriteBarrier(container, stored);
    EXPECT_EQ(SetSizes(), 0);
    EXPECT_EQ(GC_MarkStackCount(), 0);
    GCWriteBarrier(nullptr, stored);
    GCWriteBarrier(container, nullptr);
    EXPECT_EQ(SetSizes(), 0);
}

// All objects are of generation 0, so the generation sets play no part and the result depends on
// the marks and the slot range alone.
TEST_F(GCTest, IncrementalBarrierGreysObjectsStoredIntoScannedContainers)
{
    KKObjectBase* stored = NewStruct(0);
    KKObjectBase* markedContainer = NewStruct(0);
    KKObjectBase* unmarkedContainer = NewStruct(0);
    const int32_t low = std::min({stored->m_slot, markedContainer->m_slot, unmarkedContainer->m_slot});
    // The range excludes its upper end, hence the added one to take in the highest slot.
    const int32_t high = std::max({stored->m_slot, markedContainer->m_slot, unmarkedContainer->m_slot}) + 1;
    KKObjectBase* outsideContainer = NewStruct(0);
    // Free slots may lie between the three objects, so a new object can land inside the range.
    // Allocation goes on until one falls outside.
    while (outsideContainer->m_slot >= low && outsideContainer->m_slot < high)
        outsideContainer = NewStruct(0);
    StartIncremental(low, high, 0);
    // Stands for a container the mark has already passed. Its references will not be read again in
    // this epoch, so an object stored into it now would be missed unless the barrier queues it.
    markedContainer->m_markEpoch = g_GC.epoch;

    GCWriteBarrier(unmarkedContainer, stored);
    EXPECT_FALSE(OnMarkStack(stored)) << "an unmarked container in the range will be scanned later";

    GCWriteBarrier(markedContainer, stored);
    EXPECT_TRUE(OnMarkStack(stored));
    EXPECT_EQ(GC_MarkStackCount(), 1);
    // Without this the stored object would still be queued, and the next check would pass even if
    // the barrier did nothing.
    GC_ClearMarkStack();

    GCWriteBarrier(outsideContainer, stored);
    EXPECT_TRUE(OnMarkStack(stored)) << "a container outside the range is never scanned";
    GC_ClearMarkStack();

    stored->m_markEpoch = g_GC.epoch;
    GCWriteBarrier(markedContainer, stored);
    EXPECT_EQ(GC_MarkStackCount(), 0) << "already marked";
    // Removes the mark again, so that the generation is the only reason left for the next store to
    // be ignored.
    stored->m_markEpoch = 0;

    stored->m_generation = 1;
    GCWriteBarrier(markedContainer, stored);
    EXPECT_EQ(GC_MarkStackCount(), 0) << "a generation the mark does not cover";
}

// The container is unmarked and inside the range, which alone queued nothing in the previous test.
// Here it is older than the stored object, and that makes the barrier both queue the object and
// fill the sets: the stored object in set 0, the container in set 1.
TEST_F(GCTest, IncrementalBarrierGreysYoungObjectsOfOldContainersInTheRange)
{
    KKObjectBase* container = NewStruct(2);
    KKObjectBase* stored = NewStruct(0);
    const int32_t low = std::min(container->m_slot, stored->m_slot);
    const int32_t high = std::max(container->m_slot, stored->m_slot) + 1;
    StartIncremental(low, high, 2);
    GCWriteBarrier(container, stored);
    EXPECT_TRUE(OnMarkStack(stored));
    EXPECT_TRUE(InGenerationSet(0, stored));
    EXPECT_TRUE(InGenerationSet(1, container));
}

TEST(ObjectSlots, FullTableGrowsByHalfAndHandsOutTheFirstNewSlot)
{
    ObjectSlots table;
    ObjectSlots_Init(&table, 100);
    // A made-up address. It works only as long as the table stores the pointer without
    // dereferencing it.
    KKObjectBase* fake = reinterpret_cast<KKObjectBase*>(uintptr_t(0x1000));
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_EQ(ObjectSlots_Add(&table, fake), i) << "slot 0 is taken first";
    EXPECT_EQ(table.capacity, 100);
    // The table is full at 100, so this add grows it to 100 + 50 = 150 and takes index 100, the
    // first new slot. The cursor stays on the slot just handed out.
    EXPECT_EQ(ObjectSlots_Add(&table, fake), 100);
    EXPECT_EQ(table.capacity, 150);
    EXPECT_EQ(table.count, 101);
    EXPECT_EQ(table.cursor, 100);
    ObjectSlots_Free(&table);
}

TEST(ObjectSlots, ReleasedSlotsAreReusedLastInFirstOut)
{
    ObjectSlots table;
    ObjectSlots_Init(&table, 8);
    KKObjectBase* fake = reinterpret_cast<KKObjectBase*>(uintptr_t(0x1000));
    for (int32_t i = 0; i < 6; ++i)
        ObjectSlots_Add(&table, fake);
    ObjectSlots_Release(&table, 2);
    ObjectSlots_Release(&table, 4);
    EXPECT_EQ(table.count, 4);
    // The cursor stands at the lowest released slot, yet the next add returns 4, the one released
    // last.
    EXPECT_EQ(table.cursor, 2);
    EXPECT_EQ(ObjectSlots_Add(&table, fake), 4);
    EXPECT_EQ(ObjectSlots_Add(&table, fake), 2);
    ObjectSlots_Release(&table, 2);
    // The second release finds the slot already empty. Counting it again would give 4 instead of
    // 5.
    ObjectSlots_Release(&table, 2);
    EXPECT_EQ(table.count, 5) << "releasing an empty slot changes nothing";
    // An index beyond the table must be tolerated; the test only needs the call to return.
    ObjectSlots_Release(&table, 99);
    ObjectSlots_Free(&table);
}

TEST_F(GCTest, SlotsInsideTheIncrementalRangeAreNotReused)
{
    ObjectSlots table;
    ObjectSlots_Init(&table, 16);
    KKObjectBase* fake = reinterpret_cast<KKObjectBase*>(uintptr_t(0x1000));
    for (int32_t i = 0; i < 8; ++i)
        ObjectSlots_Add(&table, fake);
    g_GC.incrementalLow = 2;
    g_GC.incrementalHigh = 6;
    // Slot 3 lies in the range [2, 6) and slot 7 does not, so only 7 may be handed out while the
    // range stands.
    ObjectSlots_Release(&table, 3);
    ObjectSlots_Release(&table, 7);
    EXPECT_EQ(ObjectSlots_Add(&table, fake), 7);
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t slot = ObjectSlots_Add(&table, fake);
        EXPECT_NE(slot, 3);
        EXPECT_GE(slot, 8);
    }
    // Equal bounds make the range empty, which lets slot 3 be used again.
    g_GC.incrementalLow = g_GC.incrementalHigh = 0;
    // Read only now, because the adds above may have grown the table. Filling it to exactly this
    // count without growth is possible only if slot 3 is found.
    const int32_t capacity = table.capacity;
    while (table.count < capacity)
        ObjectSlots_Add(&table, fake);
    EXPECT_EQ(table.capacity, capacity);
    EXPECT_NE(table.entries[3], nullptr) << "found again once the range is gone";
    ObjectSlots_Free(&table);
}

TEST_F(GCTest, GrowthLeavesRoomOutsideTheIncrementalRange)
{
    ObjectSlots table;
    ObjectSlots_Init(&table, 10);
    KKObjectBase* fake = reinterpret_cast<KKObjectBase*>(uintptr_t(0x1000));
    for (int32_t i = 0; i < 6; ++i)
        ObjectSlots_Add(&table, fake);
    g_GC.incrementalLow = 0;
    g_GC.incrementalHigh = 4;
    // Six slots are used and the range is four wide, which together reach the capacity of 10. The
    // table therefore grows although slots 6 to 9 are free, and the range width is added before
    // the growth by half: 14 x 3 / 2 = 21.
    EXPECT_EQ(ObjectSlots_Add(&table, fake), 10) << "the range's free slots do not count as room";
    EXPECT_EQ(table.capacity, 21) << "(10 + 4) x 3 / 2";
    EXPECT_EQ(table.count, 7);
    ObjectSlots_Free(&table);
}

TEST_F(GCTest, MarkingTwiceInOneEpochChangesNothing)
{
    KKObjectBase* prototype = NewStruct();
    KKObjectBase* object = NewStruct();
    object->m_pPrototype = prototype;
    uint32_t bitmap[64] = {};
    const int32_t bits = 64 * 32;
    // Keeps the bitmap read below inside its 64 words.
    ASSERT_LT(object->m_slot, bits);

    EXPECT_TRUE(object->Mark(bitmap, bits));
    EXPECT_EQ(object->m_markEpoch, g_GC.epoch);
    EXPECT_EQ(g_GC.markedCount, 1);
    // One bit per slot, 32 to a word: slot 37 would be bit 5 of word 1.
    EXPECT_NE(bitmap[object->m_slot / 32] & (1u << (object->m_slot & 31)), 0u);
    // Marking an object queues what it refers to instead of descending into it, so the prototype
    // is on the stack but not yet marked.
    EXPECT_TRUE(OnMarkStack(prototype));
    const int32_t pushed = GC_MarkStackCount();

    // The epoch already matches, so the call returns false before it counts the object or queues
    // its references a second time.
    EXPECT_FALSE(object->Mark(bitmap, bits));
    EXPECT_EQ(g_GC.markedCount, 1);
    EXPECT_EQ(GC_MarkStackCount(), pushed);
}

TEST_F(GCTest, MarkFollowsPropertiesInlineSlotsAndWeakReferences)
{
    RefDynamicArrayOfRValue* array = Keep(CreateArray());
    KKObjectBase* object = NewStruct();
    KKObjectBase* child = NewStruct();
    KKObjectBase* accessor = NewStruct();
    KKObjectBase* inlineChild = NewStruct();
    KKObjectBase* weak = NewStruct();
    object->AddObject("child", child, 0);
    RValue* accessorCell = object->GetOrAddProperty("accessor");
    // The accessor and array cells are filled by hand, so that each kind of reference is reached
    // through an ordinary property.
    accessorCell->pObj = accessor;
    accessorCell->kind = KIND_ACCESSOR;
    RValue* arrayCell = object->GetOrAddProperty("array");
    arrayCell->pArray = array;
    arrayCell->kind = KIND_ARRAY;
    object->AddReal("number", 1, 0);
    object->m_numInlineSlots = 2;
    object->m_pInlineSlots = static_cast<RValue*>(MemoryManager::Alloc(2 * sizeof(RValue), __FILE__, __LINE__, true));
    object->m_pInlineSlots[1] = ObjectValue(inlineChild);
    // The cast puts a plain struct where a CWeakRef is expected, which is enough to show that the
    // entry gets queued.
    object->AddWeakRef(reinterpret_cast<CWeakRef*>(weak));
    // Set beforehand so that the check below can see marking clear it.
    object->m_flags |= OBJECT_FLAG_DISPOSED;

    // A null bitmap with zero bits marks through the epoch alone.
    EXPECT_TRUE(object->Mark(nullptr, 0));
    EXPECT_EQ(object->m_flags & OBJECT_FLAG_DISPOSED, 0u);
    for (KKObjectBase* expected : {child, accessor, static_cast<KKObjectBase*>(array), inlineChild, weak})
        EXPECT_TRUE(OnMarkStack(expected));
    // Five references and no more: the number property adds nothing.
    EXPECT_EQ(GC_MarkStackCount(), 5);
    for (int32_t i = 0; i < GC_MarkStackCount(); ++i)
        EXPECT_NE(GC_MarkStackEntries()[i].object->m_flags & OBJECT_FLAG_ON_MARK_STACK, 0u);
    // The entry is not a real CWeakRef, so it is dropped before the object is cleaned up.
    object->m_numWeakRefs = 0;
}

// Generation 3 is older than the collected generation 1, so a mark would normally be refused. The
// switch allows one mark and is cleared by it, which is why the second object of the same age is
// turned down.
TEST_F(GCTest, GenerationTestAndTheMarkRegardlessSwitch)
{
    KKObjectBase* old = NewStruct(3);
    KKObjectBase* other = NewStruct(3);
    g_GC.collectedGeneration = 1;
    ASSERT_TRUE(g_GC.markRegardless);
    EXPECT_TRUE(old->Mark(nullptr, 0)) << "the switch lets one mark ignore the generation";
    EXPECT_FALSE(g_GC.markRegardless);
    EXPECT_FALSE(other->Mark(nullptr, 0));
    EXPECT_LT(other->m_markEpoch, g_GC.epoch);
}

TEST_F(GCTest, MarkThisOnlyAndMarkChildrenDoNotDescend)
{
    KKObjectBase* prototype = NewStruct();
    KKObjectBase* object = NewStruct();
    KKObjectBase* child = NewStruct();
    KKObjectBase* grandchild = NewStruct();
    object->m_pPrototype = prototype;
    object->AddObject("child", child, 0);
    child->AddObject("grandchild", grandchild, 0);
    uint32_t bitmap[64] = {};
    // Marks the direct references in place, epoch and bitmap bit included, but neither queues them
    // nor adds to markedCount. The grandchild thus keeps its old epoch.
    EXPECT_TRUE(object->MarkChildren(bitmap, 64 * 32));
    EXPECT_EQ(prototype->m_markEpoch, g_GC.epoch);
    EXPECT_EQ(child->m_markEpoch, g_GC.epoch);
    EXPECT_LT(grandchild->m_markEpoch, g_GC.epoch);
    EXPECT_NE(bitmap[child->m_slot / 32] & (1u << (child->m_slot & 31)), 0u);
    EXPECT_EQ(GC_MarkStackCount(), 0);
    EXPECT_EQ(g_GC.markedCount, 0);
    EXPECT_FALSE(child->MarkThisOnly(bitmap, 64 * 32));
}

TEST_F(GCTest, ValueMarksByKind)
{
    KKObjectBase* object = NewStruct();
    struct Case {
        uint32_t kind;
        bool pushed;
    };
    const Case cases[] = {{KIND_OBJECT, true}, {KIND_ACCESSOR, true}, {KIND_ARRAY, true},
                          {KIND_PTR, false},   {KIND_NUMBER, false},  {KIND_UNSET, false}};
    // The same pointer is used for each kind, so the kind alone decides. KIND_PTR also carries a
    // pointer, but it is not followed as an object.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        RValue v;
        v.pObj = object;
        v.flags = 0;
        v.kind = c.kind;
        GC_MarkRValue(&v);
        EXPECT_EQ(OnMarkStack(object), c.pushed);
        GC_ClearMarkStack();
        // An object kind with a null pointer must queue nothing.
        v.pObj = nullptr;
        GC_MarkRValue(&v);
        EXPECT_EQ(GC_MarkStackCount(), 0);
    }
    RValue v = ObjectValue(object);
    // Unlike GC_MarkRValue, this marks the object at once instead of queueing it.
    GC_MarkRValueObjectOnly(&v, nullptr, 0);
    EXPECT_EQ(object->m_markEpoch, g_GC.epoch);
    GC_CollectRValueObject(&v, &g_GCGenerations[2]);
    ASSERT_EQ(g_GCGenerations[2].objectCount, 1);
    EXPECT_EQ(g_GCGenerations[2].objects[0], object);
}

TEST_F(GCTest, MarkStackSkipsMarkedQueuedAndTooOldObjects)
{
    KKObjectBase* young = NewStruct(0);
    KKObjectBase* old = NewStruct(4);
    g_GC.collectedGeneration = 2;
    GC_PushMarkStack(young, false);
    GC_PushMarkStack(young, false);
    EXPECT_EQ(GC_MarkStackCount(), 1);
    GC_PushMarkStack(old, false);
    EXPECT_FALSE(OnMarkStack(old));
    // The second argument lifts the generation test only. The last push in this test shows that an
    // object already marked is refused even with it.
    GC_PushMarkStack(old, true);
    EXPECT_TRUE(OnMarkStack(old));
    // Clearing also takes the on-stack flag off the objects; left set, it would keep them from
    // being queued again.
    GC_ClearMarkStack();
    EXPECT_EQ(young->m_flags & OBJECT_FLAG_ON_MARK_STACK, 0u);
    young->m_markEpoch = g_GC.epoch;
    GC_PushMarkStack(young, true);
    EXPECT_EQ(GC_MarkStackCount(), 0);
}

TEST_F(GCTest, ContextStackTopFollowsPushesAndPops)
{
    KKObjectBase* a = NewStruct();
    KKObjectBase* b = NewStruct();
    EXPECT_EQ(GetContextStackTop(), nullptr);
    PushContextStack(a);
    // Null is a valid entry, so a null top does not prove the stack empty. The depth has to be
    // asked for that.
    PushContextStack(nullptr);
    PushContextStack(b);
    EXPECT_EQ(GetContextStackTop(), b);
    PopContextStack(1);
    EXPECT_EQ(GetContextStackTop(), nullptr);
    PopContextStack(1);
    EXPECT_EQ(GetContextStackTop(), a);
    // Pops more than the single entry left, and the depth stops at zero instead of going negative.
    PopContextStack(5);
    EXPECT_EQ(GetContextStackDepth(), 0);
    g_GC.enabled = false;
    PushContextStack(a);
    EXPECT_EQ(GetContextStackDepth(), 0) << "not used while the collector is off";
}

TEST_F(GCTest, GenerationRecordsKeepRangesListsAndRoots)
{
    GCGeneration& record = g_GCGenerations[1];
    record.generation = 1;
    GCGeneration_NoteSlot(&record, 40);
    GCGeneration_NoteSlot(&record, 12);
    GCGeneration_NoteSlot(&record, 25);
    EXPECT_EQ(record.lowestSlot, 12);
    EXPECT_EQ(record.highestSlot, 40);

    KKObjectBase* mine = NewStruct(1);
    KKObjectBase* other = NewStruct(2);
    GCGeneration_AddObject(&record, mine, false);
    // An object of another generation is skipped unless the last argument is true, and null is
    // skipped even then. Four calls therefore leave two entries.
    GCGeneration_AddObject(&record, other, false);
    GCGeneration_AddObject(&record, other, true);
    GCGeneration_AddObject(&record, nullptr, true);
    ASSERT_EQ(record.objectCount, 2);
    EXPECT_EQ(record.objects[0], mine);
    EXPECT_EQ(record.objects[1], other);

    GC_AddRoot(&record, mine);
    GC_AddRoot(&record, nullptr);
    EXPECT_TRUE(GCObjectSet_Contains(record.objectSet, mine));
    EXPECT_EQ(record.objectSet->Count(), 1);
    GC_RemoveRoot(&record, mine);
    EXPECT_FALSE(GCObjectSet_Contains(record.objectSet, mine));

    // Dirties the set and the fields so that the reset has something to undo.
    GC_AddRoot(&record, other);
    record.touched = 5;
    record.budget = 1.0f;
    record.lastCollection = 3;
    GCGeneration_Reset(&record);
    EXPECT_EQ(record.objectSet->Count(), 0);
    EXPECT_EQ(record.objectSet->Capacity(), 16);
    EXPECT_EQ(record.objectCount, 0);
    // The largest int as lowest slot and -1 as highest form an empty range, so the first slot
    // noted replaces both.
    EXPECT_EQ(record.lowestSlot, 0x7FFFFFFF);
    EXPECT_EQ(record.highestSlot, -1);
    EXPECT_EQ(record.lastCollection, -1);
    EXPECT_EQ(record.touched, 0);
    EXPECT_EQ(record.budget, 4096.0f);
    EXPECT_EQ(record.generation, 1) << "the generation number stays";
    // The record is global and the reset leaves this number alone, so the test puts it back
    // itself.
    record.generation = 0;
}

TEST(GCObjectSet, RemovalShiftsTheFollowingEntriesBack)
{
    GCObjectSet set(16);
    // (p >> 6) is a multiple of 16 for all of these: they share one home element.
    KKObjectBase* same[4];
    for (int i = 0; i < 4; ++i)
        same[i] = reinterpret_cast<KKObjectBase*>(uintptr_t(1024) * uintptr_t(i + 1));
    for (KKObjectBase* p : same)
        GCObjectSet_Insert(&set, p);
    // The first address is 1024: 1024 >> 6 is 16, 16 x 7 + 1 is 113, and 113 & 15 gives element 1.
    // The four keys then fill elements 1 to 4 in the order of insertion.
    const uint32_t home = (Hash_Ptr(same[0]) & 0x7FFFFFFF) & 15;
    ASSERT_EQ(set.Elements()[home].key, same[0]);
    ASSERT_EQ(set.Elements()[(home + 1) & 15].key, same[1]) << "the later key sits in the next element";

    EXPECT_TRUE(GCObjectSet_Remove(&set, same[0]));
    EXPECT_FALSE(GCObjectSet_Remove(&set, same[0]));
    EXPECT_EQ(set.Count(), 3);
    // The three remaining keys each move back by one, from elements 2 to 4 into 1 to 3, which
    // leaves element 4 to be cleared.
    EXPECT_EQ(set.Elements()[home].key, same[1]);
    EXPECT_EQ(set.Elements()[(home + 3) & 15].hash, 0u) << "the last vacated element is cleared";
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(GCObjectSet_Contains(&set, same[i]));
    EXPECT_FALSE(GCObjectSet_Contains(&set, same[0]));
}

TEST(GCObjectSet, PointerHash)
{
    const uintptr_t pointers[] = {0x0, 0x40, 0x7fff12345640, 0xFFFFFFFFFFFFFFC0};
    for (uintptr_t p : pointers) {
        SCOPED_TRACE(p);
        // The shift is done at full pointer width before the cut to 32 bits. Address 0x40 gives 1
        // x 7 + 1 = 8, and a null pointer gives 1, which stays distinct from the 0 that marks an
        // empty element.
        const uint32_t expected = (uint32_t(p >> 6) * 7u + 1u) & 0x7FFFFFFFu;
        EXPECT_EQ(Hash_Ptr(reinterpret_cast<KKObjectBase*>(p)) & 0x7FFFFFFFu, expected);
    }
}

TEST_F(GCTest, FreeToPendingQueuesPooledKindsAndDefersTheirValues)
{
    // Not passed to Keep, because this test returns both objects to the pool itself.
    KKObjectBase* first = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    KKObjectBase* second = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    first->AddString("s", "deferred", 0);
    first->AddReal("n", 1, 0);
    GC_ReleaseObjectSlot(first);
    GC_ReleaseObjectSlot(second);

    GCReleaseList list;
    ObjectPendingList& pending = g_ObjectPendingLists[OBJECT_KIND_STRUCT];
    ASSERT_EQ(pending.head, nullptr);
    KKObjectBase_FreeToPending(first, false, &list);
    EXPECT_EQ(pending.head, first);
    EXPECT_EQ(pending.tail, first);
    // New objects go in at the head, so the tail stays on the first one freed and m_pNext leads
    // from newer to older.
    KKObjectBase_FreeToPending(second, false, &list);
    EXPECT_EQ(pending.head, second);
    EXPECT_EQ(pending.tail, first);
    EXPECT_EQ(second->m_pNext, first);
    // Only the string needs releasing, so it alone is deferred; the number does not appear among
    // the deferred values.
    ASSERT_EQ(list.deferredCount, 1);
    EXPECT_EQ(list.deferredMarks[0], 1);
    EXPECT_NE(list.cellHead, nullptr);

    // What the main thread does afterwards: release, recycle, and move the shells to the pool.
    RValue_Free(list.deferredValues[0]);
    // Has to follow the release of the value, and comes before the splice because it is given the
    // list whose chain is spliced next.
    RValuePool_Recycle(list.deferredValues[0], &list);
    RValuePool_SpliceChain(list.cellHead, list.cellTail);
    for (KKObjectBase* object = pending.head; object != nullptr;) {
        // The link is read first, since the object belongs to the pool after the push and its link
        // may change.
        KKObjectBase* next = object->m_pNext;
        ObjectPool_Push(object);
        object = next;
    }
    // The list is global and its objects are now in the pool, so the old head and tail must not
    // stay behind.
    pending = ObjectPendingList{};
    GCReleaseList_Clear(&list);
}

TEST_F(GCTest, FreeToPendingHandsArraysBackForDeletion)
{
    RefDynamicArrayOfRValue* array = CreateArray();
    KKSetString(array->ItemForWrite(0), "item");
    GC_ReleaseObjectSlot(array);
    GCReleaseList list;
    KKObjectBase_FreeToPending(array, false, &list);
    // Unlike structs, an array does not join the pending list of its kind; the caller receives it
    // in the release list and deletes it.
    EXPECT_EQ(g_ObjectPendingLists[OBJECT_KIND_ARRAY].head, nullptr);
    ASSERT_EQ(list.arrayCount, 1);
    EXPECT_EQ(list.arrays[0], array);
    ASSERT_EQ(list.deferredCount, 1);
    EXPECT_EQ(list.deferredMarks[0], 0);
    // The item is released before the array that holds it is deleted. Its mark is 0, and it is not
    // recycled into the value pool as the struct's cell was.
    RValue_Free(list.deferredValues[0]);
    delete list.arrays[0];
    GCReleaseList_Clear(&list);
}

TEST(GCReleaseList, EntriesGrowByDoubling)
{
    GCReleaseList list;
    RValue values[5];
    for (int i = 0; i < 5; ++i) {
        GCReleaseList_AddValue(&list, &values[i], i % 2 == 0);
        // Capacities after each add are 1, 2, 4, 4 and 8.
        const int32_t expected = i == 0 ? 1 : i == 1 ? 2 : i < 4 ? 4 : 8;
        EXPECT_EQ(list.deferredCapacity, expected) << i;
    }
    for (int i = 0; i < 5; ++i) {
        // The list holds the addresses of the values, not copies, so they must outlive their
        // entries.
        EXPECT_EQ(list.deferredValues[i], &values[i]);
        EXPECT_EQ(list.deferredMarks[i], i % 2 == 0 ? 1 : 0);
    }
    GCReleaseList_Clear(&list);
    EXPECT_EQ(list.deferredCount, 0);
    EXPECT_EQ(list.deferredValues, nullptr);
}
