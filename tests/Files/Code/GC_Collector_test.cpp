/*
 * Exercises the garbage collector on small object graphs: which objects it frees, when, on which
 * thread, and which generation it picks next. A test hangs objects off m_root, a root of
 * generation 4, or leaves them loose, then calls GC_Collect with a generation, or with -1 for one
 * frame's share of work. Weak references, the free pools and the generation records then show what
 * became of the objects. The collector's state is global, so the fixture hides foreign objects,
 * saves the settings and afterwards collects everything the test made. Dead objects handed to the
 * collector thread count as freed only after a later step such as GC_ProcessReleaseLists.
 */
#include "CodeTestSupport.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_JSObject_Internal.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/Code_ObjectPool.h"
#include "Files/Code/Code_WeakRef.h"
#include "Files/Code/GC_Collector.h"
#include "Files/Code/GC_CollectorHooks.h"
#include "Files/Code/GC_CollectorThread.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Code/VM_Services.h"
#include "Files/Object/Object_IdMap.h"
#include "Zorvane_CommandLine.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {
// Objects that other tests left registered are moved to a generation no collection reaches, so
// that these tests see only the objects they make.
constexpr int32_t kUnreachedGeneration = 5;

// What the dispose methods of these tests saw and do.
struct DisposeLog {
    int32_t calls = 0;
    KKObjectBase* lastSelf = nullptr;
    KKObjectBase* saveInto = nullptr; // when set, the disposed object stores itself here once
};
// Shared by all dispose calls, so tests that loop over cases assign a fresh log for each case.
DisposeLog g_dispose;

void RecordingDispose(RValue* result, CInstance* self, CInstance*, int32_t, RValue*)
{
    // Built-ins receive self as a CInstance, but the disposed object may be a plain struct, so the
    // pointer goes back to the base type before use.
    auto* object = reinterpret_cast<KKObjectBase*>(self);
    ++g_dispose.calls;
    g_dispose.lastSelf = object;
    if (g_dispose.saveInto != nullptr) {
        g_dispose.saveInto->AddObject("saved", object, 0);
        // Cleared after the first store so that the next dispose of the same object lets it die.
        g_dispose.saveInto = nullptr;
    }
    RValue_SetUndefined(result);
}

// A body for function objects of which a test reads nothing but the declared length.
void NativeNothing(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetUndefined(result);
}

// These two are globals because the engine hooks are lambdas without captures.
KKObjectBase* g_engineRoot = nullptr;
bool g_roomExists = false;

// Gives each test a collector in its starting state and one root, and checks at the end that
// nothing leaked. Objects that existed before are parked in a generation without a record, with
// their old generation noted in m_hidden. m_baseline is the number of registered objects before
// the test makes its own, and TearDown must get back to it.
class GCCollectorTest : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        // Shared prototypes made on first use must not be made, and freed, by a test here.
        GetScriptRefPrototype();
        CInstance_GetPrototype();
        for (int32_t slot = 0; slot < g_ObjectSlots.capacity; ++slot) {
            if (KKObjectBase* object = g_ObjectSlots.entries[slot]) {
                m_hidden.emplace_back(object, object->m_generation);
                object->m_generation = kUnreachedGeneration;
            }
        }
        // Counted after the shared prototypes were made and before m_root exists, so m_root has to
        // be collected as well to reach this number again.
        m_baseline = g_ObjectSlots.count;
        m_savedCollector = g_GCCollector;
        m_savedHooks = g_GCEngineHooks;
        m_savedAutomatic = g_AutomaticGC;
        m_savedHeadless = g_Headless;
        m_savedRunState = g_RunState;
        g_GCCollector = GCCollector{};
        g_GCEngineHooks = GCEngineHooks{};
        g_AutomaticGC = true;
        g_Headless = false;
        g_RunState = 1;
        g_dispose = DisposeLog{};
        // The objects the game keeps: a root of the oldest generation, as the loader makes the
        // global object.
        g_GC.newObjectGeneration = 4;
        m_root = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        g_GC.newObjectGeneration = 0;
        GC_AddRoot(&g_GCGenerations[4], m_root);
    }

    void TearDown() override
    {
        g_RunState = 0;
        g_dispose = DisposeLog{};
        // The hooks can name roots of their own, so they go before the final collections.
        g_GCEngineHooks = GCEngineHooks{};
        PopContextStack(GetContextStackDepth());
        // Nothing is rooted any more: collect until everything made here is gone.
        ClearRootSets();
        RebuildRanges();
        // With automatic collection off, GC_Collect would ignore the calls below.
        g_AutomaticGC = true;
        // Drops a mark that the test left half done, so that the next collection starts from the
        // beginning.
        g_GC.phase = 0;
        // One pass may not be enough: an object with a dispose method is disposed by one
        // collection and freed by a later one. The bound of three keeps a real leak from looping
        // forever and leaves it to the check below.
        for (int i = 0; i < 3 && g_ObjectSlots.count > m_baseline; ++i) {
            GC_Collect(4);
            GC_ProcessReleaseLists();
        }
        EXPECT_EQ(g_ObjectSlots.count, m_baseline) << "every object a test made was collected";
        GC_Shutdown();
        // The parked objects return to their generations after the last collection, which
        // therefore could not touch them.
        for (auto& [object, generation] : m_hidden)
            object->m_generation = generation;
        g_GCCollector = m_savedCollector;
        g_GCEngineHooks = m_savedHooks;
        g_AutomaticGC = m_savedAutomatic;
        g_Headless = m_savedHeadless;
        g_RunState = m_savedRunState;
        CollectorTest::TearDown();
    }

    // Nothing refers to the new struct, so it is garbage for the next collection of its generation
    // unless the test holds it first.
    static KKObjectBase* NewStruct() { return KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT); }

    static void ClearRootSets()
    {
        // Initialising a set again at its present capacity empties it, and that also unroots
        // m_root.
        for (GCGeneration& record : g_GCGenerations)
            record.objectSet->Init(record.objectSet->Capacity());
    }

    // The slot ranges from the registered objects, as after GC_Shutdown they are empty.
    static void RebuildRanges()
    {
        for (int32_t slot = 0; slot < g_ObjectSlots.capacity; ++slot) {
            if (KKObjectBase* object = g_ObjectSlots.entries[slot]) {
                // Objects parked in generation 5 have no record and are left out of the ranges.
                if (GCGeneration* record = GC_GetGeneration(object->m_generation))
                    GCGeneration_NoteSlot(record, slot);
            }
        }
    }

    // Between the cases of a table: the thread stopped, the schedule and records fresh, the root
    // rooted again.
    void NextCase()
    {
        // The order matters: the shutdown empties the slot ranges and the records, which the two
        // calls after it fill again. Without the root, the next case's first collection would take
        // m_root and all it holds.
        GC_Shutdown();
        RebuildRanges();
        GC_AddRoot(&g_GCGenerations[4], m_root);
    }

    // A weak reference to the object, kept alive by the root: its target turns null once the
    // object is freed.
    CWeakRef* Watch(KKObjectBase* object)
    {
        auto* watch = new CWeakRef();
        // Both directions are needed: the reference must know its target, and the object must know
        // the reference so that its death can clear it.
        watch->SetTarget(object);
        object->AddWeakRef(watch);
        // The counter makes each name new, as in "watch0" and "watch1". A repeated name would
        // replace the earlier watch and leave that one to be collected.
        m_root->AddObject(("watch" + std::to_string(m_watchCount++)).c_str(), watch, 0);
        return watch;
    }

    void Hold(KKObjectBase* container, const char* name, KKObjectBase* object)
    {
        // AddObject goes through the write barrier. A young object stored into m_root is thereby
        // remembered in its own generation's set, and so survives a collection that does not trace
        // generation 4.
        container->AddObject(name, object, 0);
    }

    // A chain of structs hanging off the container, long enough that marking it takes many steps
    // of 32 entries.
    std::vector<KKObjectBase*> Chain(KKObjectBase* container, int32_t length)
    {
        // The links come back in marking order, front() next to the container and back() farthest
        // from it. Setting the container's "next" to null drops the whole chain.
        std::vector<KKObjectBase*> chain;
        KKObjectBase* previous = container;
        for (int32_t i = 0; i < length; ++i) {
            KKObjectBase* link = NewStruct();
            Hold(previous, "next", link);
            chain.push_back(link);
            previous = link;
        }
        return chain;
    }

    // Runs frame-end collections until the one in progress finishes; returns the frames it took.
    static int32_t RunFrames(int32_t limit = 10000)
    {
        int32_t frames = 0;
        // Runs at least once, since the first call is what starts a collection; phase 1 means that
        // marking is still under way. The limit ends the loop if the mark makes no progress.
        do {
            GC_Collect(-1);
            ++frames;
        } while (g_GC.phase == 1 && frames < limit);
        return frames;
    }

    static void StartThread(bool on)
    {
        // A failed assertion here leaves this helper but not the calling test, which carries on
        // with the failure recorded.
        if (on) {
            ASSERT_TRUE(GC_StartThread());
        }
    }

    static bool InFreePool(const KKObjectBase* object)
    {
        // Pools are kept per object kind and linked through m_pNext. The kind is read from the
        // object itself, even after it was freed, so this relies on a pooled object keeping its
        // memory and kind.
        for (const KKObjectBase* pooled = g_ObjectFreePools[object->m_objectKind]; pooled != nullptr;
             pooled = pooled->m_pNext) {
            if (pooled == object)
                return true;
        }
        return false;
    }

    // A collection of generation N also covers the younger ones and books all its dead in N's
    // record, so this is the total of the last collection.
    static int32_t LastCollected() { return g_GCGenerations[g_GCCollector.lastGenerationCollected].collected; }

    KKObjectBase* m_root = nullptr;
    int32_t m_watchCount = 0;

private:
    // Each parked object with the generation it had before SetUp.
    std::vector<std::pair<KKObjectBase*, int32_t>> m_hidden;
    int32_t m_baseline = 0;
    GCCollector m_savedCollector;
    GCEngineHooks m_savedHooks;
    bool m_savedAutomatic = true;
    bool m_savedHeadless = false;
    uint8_t m_savedRunState = 0;
};

// Tests that run over kThreadCases must see the same result whether the dead are freed on the main
// thread or by the collector thread.
struct ThreadCase {
    const char* name;
    bool thread;
};
const ThreadCase kThreadCases[] = {{"main thread frees", false}, {"collector thread frees", true}};
} // namespace

TEST_F(GCCollectorTest, CollectionOverSeveralFramesFreesUnreachableCyclesAndKeepsRootedObjects)
{
    for (const ThreadCase& c : kThreadCases) {
        SCOPED_TRACE(c.name);
        StartThread(c.thread);
        GC_SetTargetFrameTime(-1); // every step stops at its first clock check
        // At 32 entries a step, 300 links need more than nine steps, well above the five frames
        // the test asks for.
        std::vector<KKObjectBase*> chain = Chain(m_root, 300);
        KKObjectBase* kept = NewStruct();
        // Hung on the last link, this object is reached late in the mark, so a mark that ends
        // early would lose it.
        Hold(chain.back(), "kept", kept);

        // The dead part is knotted on purpose: a and b hold each other, a holds the array and the
        // array holds b. Reference counts alone would not free it.
        KKObjectBase* a = NewStruct();
        KKObjectBase* b = NewStruct();
        Hold(a, "other", b);
        Hold(b, "other", a);
        RefDynamicArrayOfRValue* array = CreateArray();
        RValue text = Undefined();
        KKSetString(&text, "held by a dead array");
        RValue_Copy(array->ItemForWrite(0), &text);
        RValue* cell = a->GetOrAddProperty("array");
        cell->pArray = array;
        cell->kind = KIND_ARRAY;
        RValue* back = array->ItemForWrite(1);
        back->pObj = b;
        back->kind = KIND_OBJECT;
        // One reference is the local's and one the array's item; the item's must go when the array
        // is freed.
        ASSERT_EQ(text.pRefString->m_refCount, 2u);

        // m_root holds the watches, but a watch does not keep its target, so these objects still
        // live or die by their own links.
        CWeakRef* watchA = Watch(a);
        CWeakRef* watchArray = Watch(array);
        CWeakRef* watchKept = Watch(kept);
        CWeakRef* watchLast = Watch(chain.back());
        // Weak references nothing else holds live as long as their target.
        auto* weakToKept = new CWeakRef();
        weakToKept->SetTarget(kept);
        kept->AddWeakRef(weakToKept);
        auto* weakToDead = new CWeakRef();
        weakToDead->SetTarget(b);
        b->AddWeakRef(weakToDead);
        CWeakRef* watchWeakToKept = Watch(weakToKept);
        CWeakRef* watchWeakToDead = Watch(weakToDead);

        const int32_t frames = RunFrames();
        EXPECT_GT(frames, 5) << "the mark was spread over frames";
        EXPECT_EQ(g_GC.phase, 0);
        // In the thread case the dead may still be with the collector thread; this completes the
        // release before the watches are read.
        GC_ProcessReleaseLists();

        EXPECT_EQ(watchA->GetTarget(), nullptr) << "the weak reference saw its target vanish";
        EXPECT_EQ(watchArray->GetTarget(), nullptr);
        EXPECT_EQ(watchKept->GetTarget(), kept);
        EXPECT_EQ(watchLast->GetTarget(), chain.back());
        EXPECT_EQ(watchWeakToKept->GetTarget(), weakToKept);
        EXPECT_EQ(weakToKept->GetTarget(), kept);
        EXPECT_EQ(watchWeakToDead->GetTarget(), nullptr);
        EXPECT_EQ(LastCollected(), 5) << "a, b, the array, and the weak reference to b with its property";
        EXPECT_EQ(text.pRefString->m_refCount, 1u) << "the dead array's item was released";
        RValue_Free(&text);

        GCStats stats;
        GC_GetStats(&stats);
        EXPECT_EQ(stats.objectsCollected, 5);
        EXPECT_GT(stats.objectsTouched, 300);
        // The many frames of one incremental collection count as a single collection.
        EXPECT_EQ(stats.gcFrame, 1);

        // Lets go of the chain and frees it, so that the next case starts with no leftovers to
        // count.
        m_root->AddNull("next", 0);
        GC_Collect(4);
        NextCase();
    }
}

TEST_F(GCCollectorTest, BarrierKeepsObjectsStoredDuringAnIncrementalMark)
{
    for (const ThreadCase& c : kThreadCases) {
        SCOPED_TRACE(c.name);
        StartThread(c.thread);
        GC_SetTargetFrameTime(-1);
        // The four objects at the far end of the chain are out of the first step's reach. That
        // gives the test a gap in which to move them while the mark is half done.
        std::vector<KKObjectBase*> chain = Chain(m_root, 300);
        KKObjectBase* moved = NewStruct();
        Hold(chain.back(), "moved", moved);
        KKObjectBase* adopted = NewStruct();
        Hold(chain.back(), "adopted", adopted);
        KKObjectBase* kept = NewStruct();
        Hold(chain.back(), "kept", kept);
        KKObjectBase* dropped = NewStruct();
        Hold(chain.back(), "dropped", dropped);
        CWeakRef* watchKept = Watch(kept);
        CWeakRef* watchMoved = Watch(moved);
        CWeakRef* watchAdopted = Watch(adopted);
        CWeakRef* watchDropped = Watch(dropped);

        GC_Collect(-1);
        ASSERT_EQ(g_GC.phase, 1) << "marking continues in a later frame";
        // The two epochs show the split: the head already carries the current one, the tail an
        // earlier one.
        ASSERT_EQ(chain.front()->m_markEpoch, g_GC.epoch) << "the chain's head was scanned in the first frame";
        ASSERT_LT(chain.back()->m_markEpoch, g_GC.epoch);

        // A script between frames moves objects out of the part the mark has not reached yet: into
        // a scanned container, into a new one (outside the range) and into the old root.
        Hold(chain.front(), "moved", moved);
        // Made while the mark runs, so it lies outside the range being collected and the mark will
        // not scan it. What it holds has to be saved by the barrier.
        KKObjectBase* fresh = NewStruct();
        EXPECT_FALSE(GC_InIncrementalRange(fresh->m_slot)) << "new objects stay out of the range";
        Hold(fresh, "adopted", adopted);
        Hold(chain[1], "fresh", fresh);
        Hold(m_root, "kept", kept);
        // The old links go after the new ones are in place, so the new holder is the sole path to
        // each object. Without the barrier the mark would finish without seeing them.
        chain.back()->AddNull("moved", 0);
        chain.back()->AddNull("adopted", 0);
        chain.back()->AddNull("kept", 0);
        // This one was stored nowhere else; it shows that the barrier does not simply keep
        // everything.
        chain.back()->AddNull("dropped", 0);
        CWeakRef* watchFresh = Watch(fresh);

        RunFrames();
        GC_ProcessReleaseLists();
        EXPECT_EQ(watchMoved->GetTarget(), moved) << "stored into a scanned container";
        EXPECT_EQ(watchAdopted->GetTarget(), adopted) << "stored into a container outside the range";
        EXPECT_EQ(watchKept->GetTarget(), kept) << "stored into an older container";
        EXPECT_EQ(watchFresh->GetTarget(), fresh);
        EXPECT_EQ(watchDropped->GetTarget(), nullptr);

        m_root->AddNull("next", 0);
        m_root->AddNull("kept", 0);
        GC_Collect(4);
        NextCase();
    }
}

TEST_F(GCCollectorTest, GenerationsPromoteWhenOlderGenerationsAreCollected)
{
    // Collecting generation N moves up, by one, the survivors whose generation is at least two
    // below N. Collecting 3, for example, takes 0 to 1 and 1 to 2, while 2, 3 and 4 stay.
    // Collecting 0 or 1 moves nothing.
    struct Case {
        int32_t collected;
        int32_t after[5]; // generation of an object that started in generation 0..4
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4}}, {1, {0, 1, 2, 3, 4}}, {2, {1, 1, 2, 3, 4}}, {3, {1, 2, 2, 3, 4}}, {4, {1, 2, 3, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.collected);
        KKObjectBase* objects[5];
        for (int32_t g = 0; g < 5; ++g) {
            g_GC.newObjectGeneration = g;
            // One loose struct per generation beside each held one, so a collection of generation
            // 2 must find exactly three dead: those of 0, 1 and 2.
            NewStruct();
            objects[g] = NewStruct();
            g_GC.newObjectGeneration = 0;
            Hold(m_root, ("object" + std::to_string(g)).c_str(), objects[g]);
        }
        ASSERT_TRUE(InGenerationSet(0, objects[0])) << "remembered by the barrier";
        GC_Collect(c.collected);
        for (int32_t g = 0; g < 5; ++g)
            EXPECT_EQ(objects[g]->m_generation, c.after[g]) << "started in " << g;
        EXPECT_EQ(LastCollected(), c.collected + 1) << "the garbage of generations 0 to the collected one";
        // Generation 0 moves up from a collection of 2 onwards, and its set of remembered objects
        // has to move with it, or the next young collection would miss the references from older
        // objects.
        if (c.collected > 1) {
            EXPECT_FALSE(InGenerationSet(0, objects[0])) << "the younger set moved up";
            EXPECT_TRUE(InGenerationSet(1, objects[0]));
        } else
            EXPECT_TRUE(InGenerationSet(0, objects[0]));

        // The table is compacted: the range's objects sit in consecutive slots from its start.
        int32_t low = 0x7FFFFFFF;
        int32_t high = -1;
        for (int32_t k = 0; k <= c.collected; ++k) {
            low = std::min(low, g_GCGenerations[k].lowestSlot);
            high = std::max(high, g_GCGenerations[k].highestSlot);
        }
        for (int32_t slot = low; slot <= high; ++slot)
            EXPECT_NE(g_ObjectSlots.entries[slot], nullptr) << slot;
        // Compaction moves entries, so each object's own slot number has to be updated with its
        // entry.
        for (KKObjectBase* object : objects)
            EXPECT_EQ(g_ObjectSlots.entries[object->m_slot], object);

        for (int32_t g = 0; g < 5; ++g)
            m_root->AddNull(("object" + std::to_string(g)).c_str(), 0);
        GC_Collect(4);
        GC_Collect(4);
        NextCase();
    }
}

TEST_F(GCCollectorTest, ScheduleFollowsTheCollectedGenerationsRecord)
{
    // Each row fills one generation's record as a finished collection would leave it and then asks
    // the scheduler alone, without a collection. The reference values describe an earlier
    // collection that the new one is compared with.
    struct Case {
        const char* what;
        int32_t generation;
        int32_t referenceTouched, referenceCollected, touched, collected;
        float budget;
        int64_t traversal, youngerTraversal;
        int32_t next;
        float budgetAfter;
    };
    // Growth compares live objects, touched minus collected: 1000 - 500 = 500 in the reference
    // against 1500 - 200 = 1300 now, more than double, so the next older generation is due.
    // Otherwise the collected share counts: 10 of 1000 is 0.01, far below a budget of 0.5, and
    // moves up, while 500 of 1000 meets it and returns to 0. A traversal of 900 against the
    // younger generation's 400 also moves up; against 800 it does not.
    const Case cases[] = {
        {"no reference yet", 1, 0, 0, 5000, 10, 0.5f, 9000, 0, 0, 0.5f},
        {"small and quick", 1, 100, 10, 200, 10, 0.5f, 500, 0, 0, 0.5f},
        {"live objects more than doubled", 0, 1000, 500, 1500, 200, 0.5f, 900, 0, 1, 0.5f},
        {"growth promotes the oldest to 3", 3, 1000, 500, 1500, 200, 0.5f, 900, 0, 3, 0.5f},
        {"no budget", 0, 1000, 0, 1000, 10, 0.0f, 900, 0, 1, 0.0f},
        {"collecting far less than budgeted", 1, 1000, 0, 1000, 10, 0.5f, 900, 0, 2, 0.55f},
        {"collecting as budgeted", 0, 1000, 0, 1000, 500, 0.5f, 900, 0, 0, 0.55f},
        {"much slower than the younger one", 2, 1000, 0, 1000, 500, 0.5f, 900, 400, 3, 0.55f},
        {"about as slow as the younger one", 2, 1000, 0, 1000, 500, 0.5f, 900, 800, 0, 0.55f},
        {"generation 3 without growth", 3, 1000, 0, 1000, 10, 0.5f, 900, 0, 0, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetGenerations();
        GCGeneration& record = g_GCGenerations[c.generation];
        record.referenceTouched = c.referenceTouched;
        record.referenceCollected = c.referenceCollected;
        record.touched = c.touched;
        record.collected = c.collected;
        record.budget = c.budget;
        record.traversalTime = c.traversal;
        // Generation 0 has no younger neighbour to compare times with.
        if (c.generation > 0)
            g_GCGenerations[c.generation - 1].traversalTime = c.youngerTraversal;
        // The call also changes the record: the budget goes from 0.5 to 0.55 in the rows that get
        // as far as comparing the collected share or the times.
        EXPECT_EQ(GC_ScheduleAfter(c.generation), c.next);
        EXPECT_FLOAT_EQ(record.budget, c.budgetAfter);
        if (c.generation == 3 && c.next == 3) {
            EXPECT_EQ(record.referenceTouched, c.touched) << "generation 3 takes a new reference";
        }
    }
    // The last row left the records without ranges and roots; the fixture's final collections need
    // the ranges back.
    ResetGenerations();
    RebuildRanges();
    GC_AddRoot(&g_GCGenerations[4], m_root);
}

TEST_F(GCCollectorTest, FinishedCollectionsSetTheStatisticsOfTheirGeneration)
{
    KKObjectBase* kept = NewStruct();
    Hold(m_root, "kept", kept);
    // Two loose structs are the garbage, and the one held object is what the collection touches.
    NewStruct();
    NewStruct();
    GC_Collect(0);
    const GCGeneration& record = g_GCGenerations[0];
    // The record keeps the counter's value from before the collection was counted: 0 here with the
    // counter now at 1, and 3 further down.
    EXPECT_EQ(record.lastCollection, 0);
    EXPECT_EQ(record.collected, 2);
    EXPECT_EQ(record.referenceCollected, 2) << "the first collection is the reference";
    EXPECT_EQ(record.referenceTouched, record.touched);
    EXPECT_EQ(record.touched, 1) << "what the old root holds; the root itself is not traced";
    EXPECT_EQ(g_GCCollector.collectionCounter, 1);

    // Generation 2 collected later than generation 0 sets a new reference for generation 0.
    g_GCGenerations[2].lastCollection = 1;
    g_GCCollector.collectionCounter = 3;
    NewStruct();
    GC_Collect(0);
    EXPECT_EQ(record.lastCollection, 3);
    EXPECT_EQ(record.referenceGeneration, 2);
    EXPECT_FLOAT_EQ(record.budget, float(record.collected) / float(record.touched));
    m_root->AddNull("kept", 0);
}

TEST_F(GCCollectorTest, ACollectionIsTimedOnTheInterpreterClock)
{
    // A clock far ahead of any real one, one step per reading (the collector thread may read it too).
    constexpr int64_t kStep = int64_t(1) << 40;
    // Static, so that the lambda can use it without a capture.
    static std::atomic<int64_t> readings{0};
    const VMServices saved = g_VMServices;
    // Each reading is a whole multiple of kStep, so the difference of two readings is one too.
    // Mixing in a reading of another clock would almost surely leave a remainder.
    g_VMServices.clockTime = [] { return readings.fetch_add(1) * kStep; };
    const int64_t before = g_GCGenerations[1].traversalTime;
    NewStruct();
    GC_Collect(1);
    const int64_t spent = g_GCGenerations[1].traversalTime - before;
    // The real clock is put back before the checks.
    g_VMServices = saved;
    EXPECT_GE(spent, kStep);
    EXPECT_EQ(spent % kStep, 0);
}

TEST_F(GCCollectorTest, ResurrectedObjectSurvivesAndIsNeverReused)
{
    for (const ThreadCase& c : kThreadCases) {
        SCOPED_TRACE(c.name);
        StartThread(c.thread);
        g_dispose = DisposeLog{};
        KKObjectBase* object = NewStruct();
        // The collector calls the method under this name before it frees the object. The method
        // stores the object into m_root, which makes it reachable again in the middle of the
        // collection.
        object->AddObject("@@Dispose@@", JS_CreateFunctionObject(RecordingDispose, 0, false), 0);
        CWeakRef* watch = Watch(object);
        g_dispose.saveInto = m_root;

        GC_Collect(4);
        EXPECT_EQ(g_dispose.calls, 1);
        EXPECT_EQ(g_dispose.lastSelf, object);
        // The flag says that dispose has run and the object's fate is still open; the next
        // collection either clears it, as it does below, or frees the object.
        EXPECT_NE(object->m_flags & OBJECT_FLAG_DISPOSED, 0u);
        EXPECT_EQ(g_ObjectSlots.entries[object->m_slot], object) << "still registered";
        EXPECT_EQ(LastCollected(), 0) << "the collection started over";

        GC_Collect(4);
        GC_ProcessReleaseLists();
        EXPECT_EQ(g_dispose.calls, 1) << "found marked: its dispose method does not run again";
        EXPECT_EQ(object->m_flags & OBJECT_FLAG_DISPOSED, 0u);
        EXPECT_EQ(watch->GetTarget(), object);
        EXPECT_FALSE(InFreePool(object));
        // If the object had slipped into the free pool despite being alive, one of these
        // allocations could return it.
        for (int i = 0; i < 8; ++i)
            EXPECT_NE(NewStruct(), object) << "a reachable object is never handed out again";

        // Dropped again: disposed once more, then freed by the collection after.
        m_root->AddNull("saved", 0);
        GC_Collect(4);
        EXPECT_EQ(g_dispose.calls, 2);
        EXPECT_EQ(watch->GetTarget(), object);
        GC_Collect(4);
        GC_ProcessReleaseLists();
        EXPECT_EQ(g_dispose.calls, 2);
        EXPECT_EQ(watch->GetTarget(), nullptr);
        NextCase();
    }
}

TEST_F(GCCollectorTest, StructDisposeRunsBeforeTheSweepWhenTheMainThreadFrees)
{
    struct Case {
        bool thread;
        int32_t calls;
    };
    // A struct's own "dispose" method runs when the main thread frees. With the collector thread
    // freeing, it does not run, so there the object dies without being saved.
    const Case cases[] = {{false, 1}, {true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thread);
        StartThread(c.thread);
        g_dispose = DisposeLog{};
        KKObjectBase* object = NewStruct();
        KKObjectBase* held = NewStruct();
        Hold(object, "held", held);
        object->AddObject("dispose", JS_CreateFunctionObject(RecordingDispose, 0, false), 0);
        CWeakRef* watch = Watch(object);
        CWeakRef* watchHeld = Watch(held);
        g_dispose.saveInto = m_root;

        GC_Collect(0);
        GC_Collect(0);
        GC_ProcessReleaseLists();
        EXPECT_EQ(g_dispose.calls, c.calls);
        if (c.calls > 0) {
            EXPECT_EQ(watch->GetTarget(), object) << "made reachable by its dispose method";
            // Bringing an object back must also bring back what it reaches, or it would be left
            // holding a freed struct.
            EXPECT_EQ(watchHeld->GetTarget(), held) << "and so is what it holds";
            EXPECT_FALSE(InFreePool(object));
            m_root->AddNull("saved", 0);
        } else
            EXPECT_EQ(watch->GetTarget(), nullptr);
        // In the thread case no dispose call used this up, so it is cleared by hand before the
        // last collections.
        g_dispose.saveInto = nullptr;
        // Two collections, because the first may just run the dispose method again.
        GC_Collect(4);
        GC_Collect(4);
        GC_ProcessReleaseLists();
        EXPECT_EQ(watch->GetTarget(), nullptr);
        EXPECT_EQ(watchHeld->GetTarget(), nullptr);
        NextCase();
    }
}

TEST_F(GCCollectorTest, DeadArraysAreDeletedOnlyAfterEveryDeadHolderWasFreed)
{
    for (const ThreadCase& c : kThreadCases) {
        SCOPED_TRACE(c.name);
        StartThread(c.thread);
        RValue text = Undefined();
        KKSetString(&text, "shared");
        // Holders and arrays interleaved, so that in slot order some array comes before some
        // object holding it, whatever slots they get.
        std::vector<KKObjectBase*> holders;
        std::vector<RefDynamicArrayOfRValue*> arrays;
        for (int i = 0; i < 3; ++i) {
            holders.push_back(NewStruct());
            arrays.push_back(CreateArray());
        }
        CScriptRef* method = JS_CreateFunctionObject(RecordingDispose, 0, false);
        method->m_capturedValue.pArray = arrays[0];
        method->m_capturedValue.kind = KIND_ARRAY;
        // The captured value was written field by field, which does not count the reference, so it
        // is added by hand; freeing the method will give it back.
        arrays[0]->IncRef();
        // Every holder gets all three arrays, and each array holds the other two next to the text
        // in item 0. Whatever the order of freeing, a holder then releases arrays that are dead
        // too, so their memory must last until the last holder is done.
        for (int i = 0; i < 3; ++i) {
            RValue_Copy(arrays[i]->ItemForWrite(0), &text);
            for (int j = 0; j < 3; ++j) {
                RValue value;
                value.pArray = arrays[j];
                value.flags = 0;
                value.kind = KIND_ARRAY;
                holders[i]->Add(("array" + std::to_string(j)).c_str(), &value, 0);
                if (j != i)
                    RValue_Copy(arrays[i]->ItemForWrite(j + 1), &value);
            }
            Hold(holders[i], "method", method);
        }
        // The local's own reference plus one from each of the three arrays.
        ASSERT_EQ(text.pRefString->m_refCount, 4u);

        GC_Collect(0);
        GC_ProcessReleaseLists();
        // Three holders, three arrays and the one method they share.
        EXPECT_EQ(LastCollected(), 7);
        EXPECT_EQ(text.pRefString->m_refCount, 1u);
        RValue_Free(&text);
        NextCase();
    }
}

TEST_F(GCCollectorTest, AutomaticCollectionOffWaitsForARequest)
{
    g_AutomaticGC = false;
    KKObjectBase* garbage = NewStruct();
    CWeakRef* watch = Watch(garbage);

    // With automatic collection off, neither the frame-end call nor an explicit generation does
    // anything.
    GC_Collect(-1);
    GC_Collect(2);
    EXPECT_EQ(watch->GetTarget(), garbage);
    EXPECT_EQ(g_GCCollector.collectionCounter, 0);

    // A request lets one collection through, of generation 3, and leaves the setting off.
    GC_RequestCollection();
    EXPECT_EQ(g_GCCollector.scheduledGeneration, 3);
    GC_Collect(-1);
    EXPECT_EQ(watch->GetTarget(), nullptr);
    EXPECT_EQ(g_GCCollector.lastGenerationCollected, 3);
    EXPECT_EQ(g_GCCollector.collectionCounter, 1);
    EXPECT_FALSE(GC_IsEnabled());

    // A full collection works with the setting off as well, by turning it on for the moment;
    // running headless suppresses it.
    garbage = NewStruct();
    watch = Watch(garbage);
    g_Headless = true;
    GC_FullCollect();
    EXPECT_EQ(watch->GetTarget(), garbage) << "headless: no full collection";
    g_Headless = false;
    GC_FullCollect();
    EXPECT_EQ(watch->GetTarget(), nullptr);
    EXPECT_EQ(g_GCCollector.lastGenerationCollected, 4);
    EXPECT_FALSE(GC_IsEnabled()) << "the setting is restored";

    g_GC.enabled = false;
    GC_RequestCollection();
    GC_Collect(-1);
    // The two are the requested collection and the full one; the request made while the collector
    // is disabled adds none.
    EXPECT_EQ(g_GCCollector.collectionCounter, 2) << "nothing happens with the collector off";
    // Put back by hand, as this fixture's TearDown does not restore it and its final collections
    // need it.
    g_GC.enabled = true;
}

TEST_F(GCCollectorTest, StatisticsCountObjectsByGenerationAndAreZeroAfterShutdown)
{
    // Uneven numbers with a zero among them, so that counts booked under a wrong generation do not
    // match by chance. The objects parked in generation 5 do not appear in these counts.
    const int32_t counts[5] = {3, 0, 2, 1, 4};
    std::vector<KKObjectBase*> made;
    for (int32_t g = 0; g < 5; ++g) {
        for (int32_t i = 0; i < counts[g]; ++i) {
            KKObjectBase* object = NewStruct();
            object->m_generation = g;
            made.push_back(object);
            // The name uses the size after the push, so the names run from "o1"; the loop at the
            // end that removes them counts from 1 for that reason.
            Hold(m_root, ("o" + std::to_string(made.size())).c_str(), object);
        }
    }
    GCStats stats;
    GC_GetStats(&stats);
    EXPECT_EQ(stats.numGenerations, 5);
    for (int32_t g = 0; g < 5; ++g)
        EXPECT_EQ(stats.numObjectsInGeneration[g], counts[g] + (g == 4 ? 1 : 0)) << g << " (and the root)";
    EXPECT_EQ(stats.objectsTouched, 0) << "no valid statistics before a collection";

    NewStruct();
    GC_Collect(1);
    GC_GetStats(&stats);
    EXPECT_EQ(stats.objectsCollected, 1);
    EXPECT_GT(stats.objectsTouched, 0);
    EXPECT_EQ(stats.generationCollected, 1);
    EXPECT_EQ(stats.gcFrame, 1);

    // Afterwards the statistics read zero and each record is back to a last collection of -1 and a
    // budget of 4096. The ranges and the root are gone too, hence the two repairs below.
    GC_Shutdown();
    GC_GetStats(&stats);
    EXPECT_EQ(stats.objectsTouched, 0);
    EXPECT_EQ(stats.objectsCollected, 0);
    EXPECT_EQ(stats.traversalTime, 0);
    EXPECT_EQ(stats.gcFrame, 0);
    EXPECT_EQ(stats.generationCollected, 0);
    EXPECT_EQ(g_GCCollector.scheduledGeneration, 0);
    for (const GCGeneration& record : g_GCGenerations) {
        EXPECT_EQ(record.touched, 0);
        EXPECT_EQ(record.lastCollection, -1);
        EXPECT_EQ(record.budget, 4096.0f);
    }
    RebuildRanges();
    GC_AddRoot(&g_GCGenerations[4], m_root);
    for (size_t i = 1; i <= made.size(); ++i)
        m_root->AddNull(("o" + std::to_string(i)).c_str(), 0);
}

TEST_F(GCCollectorTest, ContextStackAndEngineRootsKeepObjectsAlive)
{
    KKObjectBase* building = NewStruct();
    KKObjectBase* part = NewStruct();
    // The context stack names just the outer object; the part must survive by being traced from
    // it.
    Hold(building, "part", part);
    g_engineRoot = NewStruct();
    CWeakRef* watchBuilding = Watch(building);
    CWeakRef* watchPart = Watch(part);
    CWeakRef* watchEngine = Watch(g_engineRoot);
    g_GCEngineHooks.roomExists = [] { return g_roomExists; };
    g_GCEngineHooks.cameraScriptSelf = [] { return g_engineRoot; };

    PushContextStack(building);
    g_roomExists = true;
    GC_Collect(4);
    EXPECT_EQ(watchBuilding->GetTarget(), building);
    EXPECT_EQ(watchPart->GetTarget(), part);
    EXPECT_EQ(watchEngine->GetTarget(), g_engineRoot);

    // Both supports go at once: the stack entry is popped and the hook that reports a room now
    // says no, although the camera hook still returns its object.
    PopContextStack(1);
    g_roomExists = false;
    GC_Collect(4);
    GC_ProcessReleaseLists();
    EXPECT_EQ(watchBuilding->GetTarget(), nullptr);
    EXPECT_EQ(watchPart->GetTarget(), nullptr);
    EXPECT_EQ(watchEngine->GetTarget(), nullptr) << "the engine roots count only while a room exists";
    // The object was just freed, so the global must not keep pointing at it.
    g_engineRoot = nullptr;
}

TEST_F(GCCollectorTest, ThreadSettingTakesEffectBetweenCollections)
{
    StartThread(true);
    KKObjectBase* first = NewStruct();
    GC_Collect(0);
    EXPECT_EQ(GC_ThreadWorkCount(), 1) << "handed to the collector thread";
    // The dead object has already left the slot table when the thread gets it, so the main thread
    // no longer finds it there.
    EXPECT_EQ(first->m_slot, -1);

    // The change waits for the next collection, which first finishes what the thread still holds
    // and then frees its own dead directly.
    GC_SetMultithreaded(false);
    KKObjectBase* second = NewStruct();
    GC_Collect(0);
    EXPECT_EQ(GC_ThreadWorkCount(), 0);
    EXPECT_TRUE(InFreePool(first)) << "the thread finished what it held";
    EXPECT_TRUE(InFreePool(second)) << "freed at once on the main thread";
    EXPECT_FALSE(g_GCCollector.useThread);

    GC_SetMultithreaded(true);
    KKObjectBase* third = NewStruct();
    GC_Collect(0);
    EXPECT_FALSE(InFreePool(third));
    GC_Collect(0);
    EXPECT_TRUE(InFreePool(third)) << "the next collection finished the thread's work";
}

// The thread asked for at load starts with the first sweep that finds a batch of dead worth a
// thread, and is handed that batch at once; smaller batches before it are freed on the main thread
// just as the thread frees them (ready for the next collection). The stop withdraws the request,
// and a collector that is off asks for nothing.
TEST_F(GCCollectorTest, TheRequestedThreadStartsWithTheFirstLargeBatchOfDead)
{
    GC_RequestThread();
    EXPECT_FALSE(GC_ThreadRunning()) << "a request alone starts nothing";
    GC_Collect(0);
    EXPECT_FALSE(GC_ThreadRunning()) << "a collection that found nothing dead";
    KKObjectBase* few = NewStruct();
    GC_Collect(0);
    EXPECT_FALSE(GC_ThreadRunning()) << "one dead object is freed without a thread";
    EXPECT_FALSE(InFreePool(few)) << "not sooner than the thread would free it";
    std::vector<KKObjectBase*> many;
    // A hundred is enough to start the thread, where the single object above was not.
    for (int32_t i = 0; i < 100; ++i)
        many.push_back(NewStruct());
    GC_Collect(0);
    EXPECT_TRUE(InFreePool(few)) << "the next collection finished the small batch";
    EXPECT_TRUE(GC_ThreadRunning());
    EXPECT_EQ(GC_ThreadWorkCount(), 100) << "the sweep handed its dead to the thread it started";
    GC_Collect(0);
    for (KKObjectBase* object : many)
        EXPECT_TRUE(InFreePool(object)) << "the next collection finished the thread's work";

    // From here on there is neither a thread nor a request for one, so a collection frees its dead
    // at once instead of leaving them for the next.
    GC_StopThread();
    KKObjectBase* second = NewStruct();
    GC_Collect(0);
    EXPECT_FALSE(GC_ThreadRunning()) << "the stop withdrew the request";
    EXPECT_TRUE(InFreePool(second)) << "freed at once on the main thread";

    // Off just for the moment of the request: the collection below runs with the collector on and
    // still starts no thread.
    g_GC.enabled = false;
    GC_RequestThread();
    g_GC.enabled = true;
    KKObjectBase* third = NewStruct();
    GC_Collect(0);
    EXPECT_FALSE(GC_ThreadRunning()) << "asked for while the collector was off";
    EXPECT_TRUE(InFreePool(third));
}

// A lost wake-up leaves the collector thread asleep with work, or never ending: each wait below has a
// bound far beyond any machine's load, so the fault shows as a failure rather than a hung program.
namespace {
constexpr auto kWakeBound = std::chrono::seconds(120);

// Polls once a millisecond until the thread is idle, and returns false if that takes longer than
// the bound.
bool ThreadFinishesItsWork()
{
    const auto giveUp = std::chrono::steady_clock::now() + kWakeBound;
    while (GC_ThreadBusy()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace

TEST_F(GCCollectorTest, AnIdleThreadWakesForEachHandOverAndForItsStop)
{
    StartThread(true);
    for (int32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Room for the thread to find nothing to do and go to sleep before the next batch.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        KKObjectBase* dead = NewStruct();
        GC_Collect(0);
        ASSERT_EQ(GC_ThreadWorkCount(), 1);
        ASSERT_TRUE(ThreadFinishesItsWork()) << "the hand-over did not wake the sleeping thread";
        // The thread being idle is not enough for the pool check; the main thread has to take over
        // the released objects first.
        GC_ProcessReleaseLists();
        EXPECT_TRUE(InFreePool(dead)) << "the thread freed the batch it was woken for";
    }
    // The same pause as in the loop, so that the stop request too meets a sleeping thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The stop joins the thread, which a lost wake-up would leave waiting forever: the join runs
    // beside the test, and a thread still not ended at the bound ends the program with the reason.
    std::promise<void> stopped;
    std::future<void> stoppedLater = stopped.get_future();
    // The lambda refers to the local promise, so the helper thread must be joined before this test
    // returns. If the bound passes, it cannot be joined, and leaving normally would destroy a
    // running std::thread, which terminates the program without a reason; hence the message and
    // the immediate exit.
    std::thread stopper([&stopped] {
        GC_StopThread();
        stopped.set_value();
    });
    if (stoppedLater.wait_for(kWakeBound) != std::future_status::ready) {
        std::fprintf(stderr, "the stop request did not wake the sleeping collector thread\n");
        std::_Exit(1);
    }
    stopper.join();
    EXPECT_FALSE(GC_ThreadRunning()) << "the stop request woke the sleeping thread to end it";
}

TEST_F(GCCollectorTest, SparseObjectSetsOfYoungerGenerationsShrink)
{
    struct Case {
        int32_t members;
        int32_t capacity;
        int32_t after;
    };
    // 2 members in 256 places and 20 in 512, about 4 percent, are sparse and shrink to 16 and 64.
    // 20 in 256, about 8 percent, stays as it is, and so does an empty set that is already at 16.
    const Case cases[] = {{2, 256, 16}, {20, 512, 64}, {20, 256, 256}, {0, 16, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        GCObjectSet* set = g_GCGenerations[0].objectSet;
        GCObjectSet_Rehash(set, c.capacity);
        std::vector<KKObjectBase*> members;
        // Held by the old root: the barrier puts each into generation 0's set.
        for (int32_t i = 0; i < c.members; ++i) {
            members.push_back(NewStruct());
            Hold(m_root, ("m" + std::to_string(i)).c_str(), members.back());
        }
        ASSERT_EQ(set->Count(), c.members);
        ASSERT_EQ(set->Capacity(), c.capacity);
        // Collecting generation 1 promotes nothing, so the members stay in generation 0's set and
        // just its capacity can change.
        GC_Collect(1);
        EXPECT_EQ(set->Capacity(), c.after);
        for (KKObjectBase* member : members)
            EXPECT_TRUE(GCObjectSet_Contains(set, member));
        for (int32_t i = 0; i < c.members; ++i)
            m_root->AddNull(("m" + std::to_string(i)).c_str(), 0);
        set->Init(16);
    }
}

TEST_F(GCCollectorTest, EndGameForgetsTheCachedLengthId)
{
    // The method length is stored under the variable id of "length", which the collector's side
    // caches. The second round registers another name first to shift that id, so a stale cache
    // would read the wrong variable instead of 3.
    Variable_InitTables(16, 16);
    CScriptRef* first = JS_CreateFunctionObject(NativeNothing, 2, false);
    ASSERT_EQ(JSObject_MethodLength(first), 2);
    GC_EndGame();
    // The next game names another variable first: "length" has another id there.
    Variable_InitTables(16, 16);
    Variable_FindOrAllocSlot(nullptr, "named_before_length");
    CScriptRef* second = JS_CreateFunctionObject(NativeNothing, 3, false);
    EXPECT_EQ(JSObject_MethodLength(second), 3);
}

TEST_F(GCCollectorTest, EndGameKeepsCachedPrototypesAlive)
{
    // The global object and its container are both made in the oldest generation, as the fixture
    // does for m_root.
    g_GC.newObjectGeneration = 4;
    KKObjectBase* global = NewStruct();
    auto* container = new GCObjectContainer();
    g_GC.newObjectGeneration = 0;
    Hold(global, "ObjectContainer", container);
    GC_AddRoot(&g_GCGenerations[4], global);
    g_pGlobalObject = global;
    g_pGlobalObjectContainer = container;

    const NativePropertyEntry table[] = {{"x", nullptr, nullptr}};
    KKObjectBase* cache = nullptr;
    KKObjectBase* native = NewStruct();
    // The first set-up of a native struct builds the prototype and leaves it in cache, where later
    // set-ups find it.
    KKObjectBase::SetupNativeStruct(native, &cache, "Native", "NativeProto", table, 1);
    ASSERT_NE(cache, nullptr);
    KKObjectBase* instance = new CInstance();
    // The contrast to the prototype: the container alone keeps this instance, so it must die once
    // the game's global object is gone.
    AddGlobalObjectReference(instance);
    CWeakRef* watchCache = Watch(cache);
    CWeakRef* watchGlobal = Watch(global);
    CWeakRef* watchContainer = Watch(container);
    CWeakRef* watchInstance = Watch(instance);

    GC_FullCollect();
    EXPECT_EQ(watchCache->GetTarget(), cache);
    EXPECT_EQ(watchInstance->GetTarget(), instance);

    // Ends the game's roots: both global pointers become null and the old global object leaves the
    // root sets, so the next full collection can take it along with the container.
    GC_EndGame();
    EXPECT_EQ(g_pGlobalObject, nullptr);
    EXPECT_EQ(g_pGlobalObjectContainer, nullptr);
    for (int32_t g = 0; g < 5; ++g)
        EXPECT_FALSE(InGenerationSet(g, global)) << g;

    GC_FullCollect();
    EXPECT_EQ(watchGlobal->GetTarget(), nullptr);
    EXPECT_EQ(watchContainer->GetTarget(), nullptr);
    EXPECT_EQ(watchInstance->GetTarget(), nullptr);
    EXPECT_EQ(watchCache->GetTarget(), cache) << "the cached prototype outlives the container";
    const RValue* toString = FindOwnMethod(cache);
    ASSERT_NE(toString, nullptr) << "and so does what it holds";
    EXPECT_STREQ(toString->pObj->m_pClassName, "Function");

    // The cached pointer must still be usable in the next game: the second set-up reuses the same
    // prototype.
    KKObjectBase* later = NewStruct();
    KKObjectBase::SetupNativeStruct(later, &cache, "Native", "NativeProto", table, 1);
    EXPECT_EQ(later->m_pPrototype, cache);
    EXPECT_STREQ(cache->m_pClassName, "NativeProto");

    // Without this the permanent set would keep the prototype alive and the fixture's final count
    // would not match.
    RemoveGlobalObjectReference(cache);
    EXPECT_FALSE(GCObjectSet_Contains(GC_GetPermanentObjects(), cache));
}

TEST_F(GCCollectorTest, ObjectFreedWhileOnTheMarkStackLeavesIt)
{
    KKObjectBase* object = NewStruct();
    CScriptRef* method = JS_CreateFunctionObject(RecordingDispose, 0, false);
    // Entries refer to objects by pointer, so an object freed while it waits must be taken off, or
    // the mark would later scan freed memory.
    GC_PushMarkStack(object, true);
    GC_PushMarkStack(method, true);
    ASSERT_EQ(GC_MarkStackPending(), 2);
    KKObjectBase::FreeObject(method, false);
    KKObjectBase::FreeObject(object, false);
    EXPECT_EQ(object->m_flags & OBJECT_FLAG_ON_MARK_STACK, 0u);
    GCMarkStackEntry entry;
    // Popping skips the emptied entries and reports that nothing is left, instead of handing out a
    // dead object.
    EXPECT_FALSE(GC_PopMarkStack(&entry)) << "both entries are skipped";
    EXPECT_EQ(GC_MarkStackPending(), 0);
}

TEST_F(GCCollectorTest, InstanceDeletedWhileOnTheMarkStackLeavesIt)
{
    auto* instance = new CInstance();
    GC_PushMarkStack(instance, true);
    ASSERT_EQ(GC_MarkStackPending(), 1);
    // An instance can also go by plain delete, without FreeObject, so its destructor has to clear
    // the entry as well.
    delete instance;
    GCMarkStackEntry entry;
    EXPECT_FALSE(GC_PopMarkStack(&entry)) << "the entry of the deleted instance is skipped";
    EXPECT_EQ(GC_MarkStackPending(), 0);
}

// An incremental step that runs out of time leaves the camera scripts' instance, one of its roots,
// waiting on the mark stack; the room (here the game) ends before the next step.
TEST_F(GCCollectorTest, CameraScriptInstanceWaitingToBeMarkedOutlivesRoomEndUntilCollected)
{
    g_GCEngineHooks.roomExists = [] { return g_roomExists; };
    g_GCEngineHooks.cameraScriptSelf = [] { return static_cast<KKObjectBase*>(g_CameraManager.m_pScriptInstance); };
    g_roomExists = true;
    g_CameraManager.RoomStart();
    CInstance* instance = g_CameraManager.m_pScriptInstance;
    ASSERT_NE(instance, nullptr);
    CWeakRef* watch = Watch(instance);
    // Pushed by hand to reproduce the state after an interrupted step, without relying on timing.
    GC_PushMarkStackRoot(instance);

    // The manager gives up its pointer but must not free the instance, since the mark stack still
    // has an entry for it.
    g_CameraManager.RoomEnd();
    g_roomExists = false;
    EXPECT_EQ(g_CameraManager.m_pScriptInstance, nullptr);
    EXPECT_EQ(watch->GetTarget(), instance) << "the collector, not the room's end, frees it";

    GC_Collect(4);
    GC_ProcessReleaseLists();
    EXPECT_EQ(watch->GetTarget(), nullptr) << "nothing reaches it any more";
}

TEST_F(GCCollectorTest, UnreachableInstancesAreFreedOnTheMainThreadEvenWhenTheThreadFrees)
{
    StartThread(true);
    constexpr int32_t kId = 4242421;
    auto* instance = new CInstance(0.0f, 0.0f, kId, g_InternalObjectIndex, false);
    // Entered in the id map, so that the destructor's removal of the entry shows when the instance
    // was destroyed.
    InstanceIdMap_Add(instance);
    KKObjectBase* garbage = NewStruct();
    CWeakRef* watchGarbage = Watch(garbage);
    GC_Collect(4);
    // Its destructor has run already: the id map the main thread reads no longer holds it.
    EXPECT_EQ(Instance_FindByID(kId), nullptr);
    GC_WaitForThread();
    EXPECT_EQ(watchGarbage->GetTarget(), nullptr) << "plain structs still go through the thread";
}
