/*
 * Checks the tables that hold sequences, sequence instances and animation curves, and the walk
 * that gathers the object indices used by a sequence's tracks. TableAccess wraps the functions of
 * each table in the same signatures, so one test body can run over all three. The tests share the
 * global managers, and expected slots such as 0 hold only because a test starts with empty tables.
 * An object's index is its slot, and sequence tracks refer to other sequences by that index, which
 * is how the walk gets from one sequence to the next. Shutdown empties the tables first, and only
 * a later collection frees the objects.
 */
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Teardown.h"
#include "Platform/MemoryManager.h"
#include "SequenceTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {
// One of the three tables seen the same way.
struct TableAccess {
    const char* name;
    std::function<KKObjectBase*()> create;
    // Reads the slot stored in the object. The wrapper casts without a check, so an object may
    // only be passed to the record whose create made it.
    std::function<int32_t(KKObjectBase*)> index;
    std::function<KKObjectBase*(int32_t)> get;
    std::function<void(KKObjectBase*)> destroy;
    std::function<int32_t()> count;
    // The number of slots allocated, against count, which is the number of slots in use.
    std::function<int32_t()> capacity;
};

// The lambdas hold copies of the manager pointers, so the records stay usable after this function
// returns and report the managers' current counts each time.
std::vector<TableAccess> Tables()
{
    SequenceManager* m = &g_SequenceManager;
    AnimCurveManager* c = &g_AnimCurveManager;
    return {
        {"sequences", [m] { return SequenceManager_CreateSequence(m); },
         [](KKObjectBase* o) { return static_cast<CSequence*>(o)->index; },
         [m](int32_t id) { return SequenceManager_Get(m, id); },
         [m](KKObjectBase* o) { SequenceManager_Destroy(m, static_cast<CSequence*>(o)); },
         [m] { return m->sequenceCount; }, [m] { return m->sequenceCapacity; }},
        {"instances", [m] { return CreateSequenceInstance(m); },
         [](KKObjectBase* o) { return static_cast<CSequenceInstance*>(o)->index; },
         [m](int32_t id) { return SequenceInstanceTable_Get(m, id); },
         [m](KKObjectBase* o) { SequenceInstance_Destroy(m, static_cast<CSequenceInstance*>(o)); },
         [m] { return m->instanceCount; }, [m] { return m->instanceCapacity; }},
        {"curves", [c] { return AnimCurveManager_CreateCurve(c); },
         [](KKObjectBase* o) { return static_cast<CAnimCurve*>(o)->index; },
         [c](int32_t id) { return AnimCurveManager_Get(c, id); },
         [c](KKObjectBase* o) { AnimCurveManager_Destroy(c, static_cast<CAnimCurve*>(o)); },
         [c] { return c->curveCount; }, [c] { return c->curveCapacity; }},
    };
}

// Null stays null, which gives the lookup test its nameless entry. Any other name becomes a fresh
// duplicate, so an object never points at a literal.
char* Copy(const char* text)
{
    return text != nullptr ? KKStrDup(text) : nullptr;
}

std::vector<int32_t> Collected(CSequence* sequence)
{
    // Starts at -1 so that the check below notices a call that returns null without writing a
    // count of 0.
    int32_t count = -1;
    int32_t* indices = Sequence_CollectObjectIndices(sequence, &count);
    std::vector<int32_t> result(indices, indices + (indices != nullptr ? count : 0));
    if (indices == nullptr) {
        EXPECT_EQ(count, 0);
    }
    // The returned array belongs to the caller and has to go back to MemoryManager; the vector
    // already holds a copy.
    MemoryManager::Free(indices);
    return result;
}

// An instance track whose keyframes each hold one key naming an object.
CSequenceInstanceTrack* InstanceTrack(const std::vector<int32_t>& objects)
{
    auto* track = MakeTrack<CSequenceInstanceTrack>(SEQUENCE_TRACK_INSTANCE);
    auto* store = new CKeyFrameStore<CInstanceTrackKey*>();
    for (size_t i = 0; i < objects.size(); ++i) {
        auto* key = new CInstanceTrackKey();
        key->objectIndex = objects[i];
        // Keyframe i starts at frame i and lasts 1, so neighbours do not overlap. An empty list
        // still leaves the track with a store, just one without keyframes.
        store->AddKeyframe(float(i), 1, false, false, OnePayload(key));
    }
    track->keyframeStore = store;
    return track;
}

// A sequence track whose keyframes play the sequences.
CSequenceSequenceTrack* SequenceTrack(const std::vector<int32_t>& sequences)
{
    auto* track = MakeTrack<CSequenceSequenceTrack>(SEQUENCE_TRACK_SEQUENCE);
    auto* store = new CKeyFrameStore<CSequenceTrackKey*>();
    for (size_t i = 0; i < sequences.size(); ++i) {
        auto* key = new CSequenceTrackKey();
        // A slot in the sequence table and not a pointer, so a test can also name a sequence that
        // does not exist.
        key->sequence = sequences[i];
        store->AddKeyframe(float(i), 1, false, false, OnePayload(key));
    }
    track->keyframeStore = store;
    return track;
}
} // namespace

TEST_F(SequenceGameTest, TablesGiveTheLowestFreeSlotAndDoubleWhenFull)
{
    for (const TableAccess& t : Tables()) {
        SCOPED_TRACE(t.name);
        std::vector<KKObjectBase*> made;
        // The capacity after each creation. The third object finds both slots taken, the table
        // doubles from 2 to 4, and slot 3 is left over.
        const int32_t capacities[] = {1, 2, 4};
        for (int32_t i = 0; i < 3; ++i) {
            made.push_back(t.create());
            ASSERT_NE(made.back(), nullptr);
            EXPECT_EQ(t.index(made.back()), i);
            EXPECT_EQ(t.capacity(), capacities[i]);
            EXPECT_EQ(t.count(), i + 1);
        }
        EXPECT_EQ(t.get(3), nullptr) << "a grown slot starts empty";
        // The middle object goes, so the next creation has to fill the gap at 1 instead of taking
        // slot 3 or growing. The capacity stays at 4 throughout.
        t.destroy(made[1]);
        EXPECT_EQ(t.count(), 2);
        EXPECT_EQ(t.get(1), nullptr);
        KKObjectBase* again = t.create();
        EXPECT_EQ(t.index(again), 1);
        EXPECT_EQ(t.capacity(), 4);
        EXPECT_EQ(t.count(), 3);
        struct Lookup {
            int32_t id;
            KKObjectBase* expected;
        };
        // Slot 3 is allocated but empty, 4 is the first index past the capacity, and the negative
        // ones must be refused before they are used as an offset.
        for (const Lookup& l : {Lookup{0, made[0]}, Lookup{1, again}, Lookup{2, made[2]}, Lookup{3, nullptr},
                                Lookup{4, nullptr}, Lookup{-1, nullptr}, Lookup{INT32_MIN, nullptr}}) {
            EXPECT_EQ(t.get(l.id), l.expected) << l.id;
        }
        // Destroying null must leave the count alone.
        t.destroy(nullptr);
        EXPECT_EQ(t.count(), 3);
    }
}

TEST_F(SequenceGameTest, RemovingAnObjectThatIsNotInItsTableChangesNothing)
{
    CSequence* inTable = SequenceManager_CreateSequence(&g_SequenceManager);
    auto* own = new CSequence(); // a sprite's own sequence, outside the table
    // The object fills no slot, so neither the count nor the entry in slot 0 may change.
    SequenceManager_Destroy(&g_SequenceManager, own);
    EXPECT_EQ(g_SequenceManager.sequenceCount, 1);
    EXPECT_EQ(SequenceManager_Get(&g_SequenceManager, 0), inTable);

    CAnimCurve* curve = AnimCurveManager_CreateCurve(&g_AnimCurveManager);
    auto* privateCurve = new CAnimCurve();
    AnimCurveManager_Destroy(&g_AnimCurveManager, privateCurve);
    EXPECT_EQ(g_AnimCurveManager.curveCount, 1);
    EXPECT_EQ(AnimCurveManager_Get(&g_AnimCurveManager, 0), curve);
    // Read after the call, so the test also depends on the curve still existing once it has been
    // handed to Destroy.
    EXPECT_EQ(privateCurve->index, -1);
}

TEST_F(SequenceGameTest, FindByNameSkipsNamelessEntriesAndTakesTheLowestSlot)
{
    // Positions match slots in both tables. Slot 0 has a null name that the search must step over,
    // and slots 1 and 3 share a name so that the lowest one can be told apart.
    const char* names[] = {nullptr, "seq_walk", "seq_run", "seq_walk"};
    std::vector<CSequence*> sequences;
    std::vector<CAnimCurve*> curves;
    for (const char* name : names) {
        sequences.push_back(SequenceManager_CreateSequence(&g_SequenceManager));
        sequences.back()->name = Copy(name);
        curves.push_back(AnimCurveManager_CreateCurve(&g_AnimCurveManager));
        curves.back()->name = Copy(name);
    }
    struct Case {
        const char* name;
        int32_t slot;
    };
    // A prefix, another letter case and a null name all find nothing: the whole name has to match
    // exactly.
    for (const Case& c : {Case{"seq_walk", 1}, Case{"seq_run", 2}, Case{"seq_", -1}, Case{"", -1}, Case{"SEQ_WALK", -1},
                          Case{nullptr, -1}}) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(SequenceManager_FindByName(&g_SequenceManager, c.name), c.slot < 0 ? nullptr : sequences[c.slot]);
        EXPECT_EQ(AnimCurveManager_FindByName(&g_AnimCurveManager, c.name), c.slot < 0 ? nullptr : curves[c.slot]);
    }
    // With slot 1 vacated, the search has to pass the empty slot and reach the second holder of
    // the name in slot 3.
    SequenceManager_Destroy(&g_SequenceManager, sequences[1]);
    EXPECT_EQ(SequenceManager_FindByName(&g_SequenceManager, "seq_walk"), sequences[3]);
}

TEST_F(SequenceGameTest, ObjectCollectionListsEachObjectOnceInOrderOfDiscovery)
{
    CSequence* nested = SequenceManager_CreateSequence(&g_SequenceManager);
    nested->AddTrack(InstanceTrack({8, 3}));

    CSequence* sequence = SequenceManager_CreateSequence(&g_SequenceManager);
    EXPECT_EQ(Collected(sequence), std::vector<int32_t>{});
    // Walked from the last track appended: the sequence track, then the instance track.
    sequence->AddTrack(InstanceTrack({3, 5, 3, -1}));
    // The second 3 is dropped as a repeat, and -1 names no object.
    EXPECT_EQ(Collected(sequence), (std::vector<int32_t>{3, 5}));
    // Neither -1 nor 40 is a sequence in the table, so both keyframes are passed over.
    CSequenceSequenceTrack* plays = SequenceTrack({nested->index, -1, 40});
    sequence->AddTrack(plays);
    // The sequence track was appended last and is walked first, giving 8 and 3 from the nested
    // sequence. The instance track then adds only 5, because its 3 is already listed.
    EXPECT_EQ(Collected(sequence), (std::vector<int32_t>{8, 3, 5}));

    // Clip masks descend into the mask, then the subject; every track into its sub-tracks.
    auto* clip = MakeTrack<CSequenceClipMaskTrack>(SEQUENCE_TRACK_CLIPMASK);
    clip->mask = InstanceTrack({11});
    clip->subject = InstanceTrack({12});
    auto* group = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    group->AddSubTrack(InstanceTrack({13}));
    group->AddSubTrack(clip);
    sequence->AddTrack(group);
    // The group is now the last track, and its sub-tracks are walked from the last one too: the
    // clip mask gives 11 and 12, then comes 13, and then the earlier result.
    EXPECT_EQ(Collected(sequence), (std::vector<int32_t>{11, 12, 13, 8, 3, 5}));

    // An instance track without keyframes adds nothing.
    CSequenceInstanceTrack* empty = InstanceTrack({});
    sequence->AddTrack(empty);
    EXPECT_EQ(Collected(sequence), (std::vector<int32_t>{11, 12, 13, 8, 3, 5}));
    EXPECT_EQ(Collected(nullptr), std::vector<int32_t>{});
}

TEST_F(SequenceGameTest, ObjectCollectionStopsAtASequenceItAlreadyWalked)
{
    CSequence* a = SequenceManager_CreateSequence(&g_SequenceManager);
    CSequence* b = SequenceManager_CreateSequence(&g_SequenceManager);
    a->AddTrack(InstanceTrack({1}));
    // This track plays b and also a itself, while b plays a, so the walk meets both a direct and
    // an indirect cycle. Without a record of the sequences already walked it would never end.
    a->AddTrack(SequenceTrack({b->index, a->index}));
    b->AddTrack(InstanceTrack({2}));
    b->AddTrack(SequenceTrack({a->index}));
    // From a, the sequence track leads into b, whose reference back to a is skipped, so 2 is found
    // first. The reference of a to itself is skipped as well, and its instance track adds 1.
    // Starting at b gives the mirror image.
    EXPECT_EQ(Collected(a), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(Collected(b), (std::vector<int32_t>{1, 2}));
}

TEST_F(SequenceGameTest, NewObjectsStartWithTheirDefaults)
{
    CSequence* sequence = SequenceManager_CreateSequence(&g_SequenceManager);
    EXPECT_EQ(sequence->m_objectKind, OBJECT_KIND_SEQUENCE);
    EXPECT_STREQ(sequence->m_pClassName, "Sequence");
    EXPECT_STREQ(sequence->m_pPrototype->m_pClassName, "SequencePrototype");
    EXPECT_EQ(sequence->playbackSpeed, 30.0f);
    EXPECT_EQ(sequence->volume, 1.0f);
    EXPECT_EQ(sequence->eventFunctionMap.Capacity(), 128);
    ASSERT_NE(sequence->messageEventKeyframes, nullptr);
    ASSERT_NE(sequence->momentKeyframes, nullptr);
    // These members exist from the start and hold the number -1, so a script reading one before
    // assigning it gets a number and not undefined.
    for (const char* member : {"event_create", "event_destroy", "event_clean_up", "event_step", "event_step_begin",
                               "event_step_end", "event_async_system", "event_broadcast_message"}) {
        SCOPED_TRACE(member);
        const RValue* value = sequence->FindProperty(member);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(RValue_Kind(*value), KIND_NUMBER);
        EXPECT_EQ(value->val, -1.0);
    }
    // An unknown function, the same with a negative event, and a null name: none may leave an
    // entry in the map.
    sequence->AddEventFunction(1, "no_such_function");
    sequence->AddEventFunction(-1, "no_such_function");
    sequence->AddEventFunction(2, nullptr);
    EXPECT_EQ(sequence->eventFunctionMap.Count(), 0);

    CSequenceInstance* instance = CreateSequenceInstance(&g_SequenceManager);
    EXPECT_EQ(instance->m_objectKind, OBJECT_KIND_SEQUENCE_INSTANCE);
    EXPECT_STREQ(instance->m_pClassName, "SequenceInstance");
    // No valid slot, so a new instance refers to no sequence until one is set.
    EXPECT_EQ(instance->sequence, -1);
    EXPECT_EQ(instance->elementID, -1);
    EXPECT_EQ(instance->headDirection, 1.0f);
    EXPECT_EQ(instance->voices.Capacity(), 8);
    EXPECT_EQ(instance->instanceRecords.Capacity(), 8);

    CAnimCurve* curve = AnimCurveManager_CreateCurve(&g_AnimCurveManager);
    EXPECT_EQ(curve->m_objectKind, OBJECT_KIND_ANIMCURVE);
    EXPECT_STREQ(curve->m_pClassName, "AnimationCurve");
    auto* channel = new CAnimCurveChannel();
    EXPECT_EQ(channel->iterations, 16);
    EXPECT_EQ(channel->m_objectKind, OBJECT_KIND_ANIMCURVE_CHANNEL);
    auto* point = new CCurvePoint();
    EXPECT_EQ(point->m_objectKind, OBJECT_KIND_ANIMCURVE_POINT);
    EXPECT_STREQ(point->m_pClassName, "CurvePoint");
}

TEST_F(SequenceGameTest, ShutdownEmptiesTheTablesAndTheCollectorFreesWhatTheyHeld)
{
    CSequence* sequence = SequenceManager_CreateSequence(&g_SequenceManager);
    auto* track = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    sequence->AddTrack(track);
    CSequenceInstance* instance = CreateSequenceInstance(&g_SequenceManager);
    CAnimCurve* curve = AnimCurveManager_CreateCurve(&g_AnimCurveManager);
    // The track stands in no table and is reachable only through its sequence, so its survival in
    // the first collection shows that marking follows the track list.
    const std::vector<Watched> held = {Watched(sequence), Watched(track), Watched(instance), Watched(curve)};
    // Saved now because the track is gone by the time its id is looked up at the end.
    const uint32_t trackId = track->trackId;
    CollectEverything();
    for (const Watched& w : held)
        EXPECT_TRUE(w.Alive());

    Sequences_Shutdown();
    EXPECT_EQ(g_SequenceManager.sequences, nullptr);
    EXPECT_EQ(g_SequenceManager.sequenceCount, 0);
    EXPECT_EQ(g_SequenceManager.sequenceCapacity, 0);
    EXPECT_EQ(g_SequenceManager.instances, nullptr);
    EXPECT_EQ(g_SequenceManager.instanceCount, 0);
    EXPECT_EQ(g_SequenceManager.instanceCapacity, 0);
    EXPECT_EQ(g_AnimCurveManager.curves, nullptr);
    EXPECT_EQ(g_AnimCurveManager.curveCount, 0);
    EXPECT_EQ(g_AnimCurveManager.curveCapacity, 0);
    // With no array and a capacity of 0, even slot 0 has to be refused.
    EXPECT_EQ(SequenceManager_Get(&g_SequenceManager, 0), nullptr);
    CollectEverything();
    for (const Watched& w : held)
        EXPECT_FALSE(w.Alive());
    // A freed track must also leave the id map, or a later lookup would return a dangling pointer.
    EXPECT_EQ(SequenceManager_TrackMap(&g_SequenceManager)->Find(int32_t(trackId)), nullptr);
}
