/*
 * Checks how a sequence element's instance track makes, shows, borrows and releases room
 * instances. The fixture builds one short sequence with two keys, and the tests create layer
 * elements from it, advance them with Step and read the result through Made, which maps the
 * sequence instance's records back to live room instances. Records and room instances are
 * separate: an override by object index fills the records first, and the instances follow on the
 * next step. The later tests stop, remove, restart and relink elements, to pin down which of these
 * steps may end the life of the sequence instance and of what its track made.
 */
#include "Files/Code/Code_Function.h"
#include "Files/Room/Room_CreateInstance.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Room/Room_LayersInternal.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_EvalNode.h"
#include "Files/TimeLine/Sequence_EvalStack.h"
#include "Files/TimeLine/Sequence_Evaluate.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_InstanceTrack.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/TimeLine/Sequence_ParameterTrack.h"
#include "Files/TimeLine/Sequence_Parameters.h"
#include "Files/TimeLine/Sequence_Playback.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Track.h"
#include "SequenceLayerRoomFixture.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Three flags tested as one mask. Compare the masked value with the whole mask, as the first test
// does; a check for non-zero would already pass with one of the three set.
constexpr uint32_t kMadeBySequence = INSTANCE_SEQUENCE_DRAWN | INSTANCE_IN_SEQUENCE | INSTANCE_SEQUENCE_CREATED;

// A play-once sequence of 4 frames, one per step, whose instance track shows an instance of object
// 0 for frames [0, 2) and one of object 1 for [2, 4).
class SequenceInstances : public SequenceLayerRoom {
protected:
    // The objects are added in the constructor, which GoogleTest runs before SetUp, so they are
    // there when the base class prepares the room. Their order matters, because the keys refer to
    // them by index 0 and 1.
    SequenceInstances() { game.AddObjects({"A", "B"}); }

    void SetUp() override
    {
        SequenceLayerRoom::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the code below would go on with a room that was not set up.
        if (HasFatalFailure())
            return;
        sequence = SequenceManager_CreateSequence(&g_SequenceManager);
        sequence->playbackSpeed = 1;
        sequence->playbackSpeedType = 1;
        sequence->length = 4;
        track = static_cast<CSequenceInstanceTrack*>(Sequence_CreateTrack(SEQUENCE_TRACK_INSTANCE));
        auto* store = new CKeyFrameStore<CInstanceTrackKey*>();
        // Both keys last 2 frames on channel 0, so the second starts where the first ends, and it
        // ends at frame 4, the length of the sequence. There is no gap in which neither key is
        // active.
        for (float frame : {0.0f, 2.0f}) {
            auto* key = new CInstanceTrackKey();
            key->objectIndex = frame == 0.0f ? 0 : 1;
            auto* map = new Keyframe<CInstanceTrackKey*>::ChannelMap(1);
            map->Insert(0, key);
            store->AddKeyframe(frame, 2, false, false, map);
        }
        track->keyframeStore = store;
        sequence->AddTrack(track);
    }

    double Create(double x = 0) { return Call("layer_sequence_create", {layer->m_id, x, 0, sequence->index}); }

    // The room instances the records hold, in key order.
    std::vector<CInstance*> Made(CSequenceInstance* instance)
    {
        // One slot per key, null until a live instance is found. A record whose instance does not
        // exist yet therefore reads as null, which the override tests rely on.
        std::vector<CInstance*> made(2, nullptr);
        const auto* elements = instance->instanceRecords.Elements();
        // Walks the table's whole capacity, not its count, because used entries can lie anywhere
        // among the empty ones; a hash of 0 marks an empty slot.
        for (int32_t i = 0; i < instance->instanceRecords.Capacity(); ++i) {
            if (elements[i].hash == 0)
                continue;
            const SequenceInstanceRecord* record = elements[i].value;
            const auto* keyframes = track->Store()->keyframes;
            // The item before the last in a record's path is the keyframe the record belongs to.
            // Anything but the first keyframe is taken for the second, so this works for a track
            // of exactly two keys.
            const size_t which = record->path.items[record->path.count - 2] == keyframes[0] ? 0 : 1;
            made[which] = static_cast<CInstance*>(Instance_FindByID(record->instanceId));
        }
        return made;
    }

    CSequence* sequence = nullptr;
    CSequenceInstanceTrack* track = nullptr;
};

// The head moves 0, 1, 2, 3, 4 over four steps. Both instances are made on the first step although
// the second key starts at frame 2; after that only visibility changes hands. Reaching frame 4
// finishes the play-once sequence, which detaches the instances but leaves the last one visible.
TEST_F(SequenceInstances, TheFirstUpdateMakesOneInstancePerKeyAndShowsTheActiveOne)
{
    const double id = Create();
    CSequenceInstance* instance = Instance(id);
    EXPECT_EQ(instance->instanceRecords.Count(), 0);
    Step();
    ASSERT_EQ(instance->instanceRecords.Count(), 2);
    const std::vector<CInstance*> made = Made(instance);
    ASSERT_NE(made[0], nullptr);
    ASSERT_NE(made[1], nullptr);
    for (CInstance* m : made) {
        EXPECT_EQ(m->m_instanceFlags & kMadeBySequence, kMadeBySequence);
        EXPECT_EQ(m->m_pSequenceObject, instance);
        EXPECT_EQ(m->m_layer, layer->m_id);
    }
    EXPECT_NE(made[0]->m_instanceFlags & INSTANCE_VISIBLE, 0u) << "head 1: the first key";
    EXPECT_EQ(made[1]->m_instanceFlags & INSTANCE_VISIBLE, 0u);
    // The evaluation node names the instance of the key under the head, so it must agree with the
    // visible one.
    EXPECT_EQ(instance->activeTracks->kind.words[EVAL_NODE_INSTANCE_ID], made[0]->m_id);
    Step();
    EXPECT_EQ(made[0]->m_instanceFlags & INSTANCE_VISIBLE, 0u) << "head 2: the second key";
    EXPECT_NE(made[1]->m_instanceFlags & INSTANCE_VISIBLE, 0u);
    Step();
    Step();
    EXPECT_EQ(Call("layer_sequence_is_finished", {id}), 1);
    EXPECT_NE(made[1]->m_instanceFlags & INSTANCE_VISIBLE, 0u) << "the last key holds the end";
    EXPECT_EQ(made[1]->m_instanceFlags & INSTANCE_IN_SEQUENCE, 0u) << "a finished sequence drives nothing";
    EXPECT_EQ(made[1]->m_pSequenceObject, nullptr);
    EXPECT_EQ(instance->instanceRecords.Count(), 2) << "no second making";

    Call("layer_sequence_destroy", {id});
    // The pointers were taken before the destroy call and are still readable here, since
    // destroying marks a room instance with a flag. The records could not be walked now, because
    // they belonged to the sequence instance.
    for (CInstance* m : made) {
        EXPECT_NE(m->m_instanceFlags & INSTANCE_DESTROYED, 0u) << "the sequence's own instances go with it";
        EXPECT_EQ(m->m_instanceFlags & (INSTANCE_SEQUENCE_DRAWN | INSTANCE_IN_SEQUENCE), 0u);
    }
}

// The element starts at x 10, yet the instance stays at 0 as the track has no position data.
// Moving the element makes the next step evaluate the tracks even while paused, and that
// evaluation applies the element's position, scale and origin.
TEST_F(SequenceInstances, TrackInstancesFollowTheElementAndThePositionTrack)
{
    const double id = Create(10);
    Step();
    CInstance* shown = Made(Instance(id))[0];
    EXPECT_EQ(shown->m_x, 0) << "without a position there is nothing to apply";
    Call("layer_sequence_pause", {id});
    EXPECT_EQ(shown->m_instanceFlags & INSTANCE_IN_SEQUENCE, 0u) << "paused: not driven";
    sequence->xorigin = 1;
    Call("layer_sequence_x", {id, 30});
    Call("layer_sequence_y", {id, 7});
    Call("layer_sequence_xscale", {id, 2});
    Step();
    EXPECT_EQ(shown->m_x, 28) << "moved in the same step, paused and without a position track: -1 x 2 + 30";
    EXPECT_EQ(shown->m_y, 7);
    EXPECT_EQ(shown->m_imageXScale, 2);
    EXPECT_NE(shown->m_instanceFlags & INSTANCE_IN_SEQUENCE, 0u) << "evaluated again: driven";
}

TEST_F(SequenceInstances, AnOverrideWithAnExistingInstanceBorrowsIt)
{
    CInstance* existing = Command_CreateInstanceDepth(0, 3, 4, 0);
    ASSERT_NE(existing, nullptr);
    // The override argument holds an instance id here and an object index in the next test. The id
    // has to lie well above the object indexes, or this test would no longer exercise borrowing.
    ASSERT_GE(existing->m_id, 10000);
    const double id = Create();
    CSequenceInstance* instance = Instance(id);
    // The sequence is on the evaluation stack while its track instances are created. Push and pop
    // must stay paired around the call, so that the following step starts from a balanced stack.
    SequenceEvalStack_Push(sequence);
    SequenceInstance_CreateTrackInstances(instance, sequence->lastTrack, 0, existing->m_id, -1);
    SequenceEvalStack_Pop();
    ASSERT_EQ(instance->instanceRecords.Count(), 2);
    EXPECT_EQ(Made(instance)[0], existing);
    CInstance* other = Made(instance)[1];
    ASSERT_NE(other, nullptr) << "the walk makes the instances of the other keys";
    EXPECT_EQ(other->m_objectIndex, 1);
    Step();
    EXPECT_EQ(Made(instance)[1], other) << "the first update makes nothing more";
    EXPECT_EQ(existing->m_pSequenceObject, instance);
    EXPECT_NE(existing->m_instanceFlags & INSTANCE_VISIBLE, 0u);
    Call("layer_sequence_destroy", {id});
    EXPECT_EQ(existing->m_instanceFlags & INSTANCE_DESTROYED, 0u) << "borrowed, not destroyed";
    EXPECT_EQ(existing->m_pSequenceObject, nullptr);
}

TEST_F(SequenceInstances, AnOverrideWithAnObjectIsMadeByTheFirstUpdate)
{
    const double id = Create();
    CSequenceInstance* instance = Instance(id);
    SequenceEvalStack_Push(sequence);
    // With an object index in place of an instance id there is nothing to borrow, so both keys get
    // a record without a live instance. The override covers all objects, so the first key changes
    // from object 0 to 1 as well.
    SequenceInstance_CreateTrackInstances(instance, sequence->lastTrack, SEQUENCE_OVERRIDE_ALL, 1, -1);
    SequenceEvalStack_Pop();
    EXPECT_EQ(instance->instanceRecords.Count(), 2);
    EXPECT_EQ(Made(instance)[0], nullptr) << "records only";
    Step();
    const std::vector<CInstance*> made = Made(instance);
    ASSERT_NE(made[0], nullptr);
    ASSERT_NE(made[1], nullptr);
    EXPECT_EQ(made[0]->m_objectIndex, 1) << "the replacement object";
    EXPECT_EQ(made[1]->m_objectIndex, 1);
}
} // namespace

namespace {
TEST_F(SequenceInstances, StoppingAnElementKeepsItsInstanceAndRemovingItReleasesIt)
{
    const double id = Create();
    Step();
    CSequenceInstance* instance = Instance(id);
    // Copied before the removal below, after which the sequence instance and its records may not
    // be read any more.
    const std::vector<CInstance*> made = Made(instance);
    CLayerElementBase* element = CLayerManager::GetElementFromID(room, int32_t(id));
    CLayerManager::StopElement(room, element); // as at the end of the room
    EXPECT_TRUE(room->m_sequenceElements.empty());
    EXPECT_EQ(SequenceInstanceTable_Get(&g_SequenceManager, instance->index), instance);
    EXPECT_EQ(made[0]->m_instanceFlags & INSTANCE_DESTROYED, 0u) << "no Destroy event at the end of a room";
    CLayerManager::RemoveElement(room, int32_t(id), false, false);
    EXPECT_EQ(g_SequenceManager.instanceCount, 0);
    EXPECT_NE(made[0]->m_instanceFlags & INSTANCE_DESTROYED, 0u);
}
} // namespace

namespace {
// A persistent room's elements stop at its end and start again when it is entered again; the
// room instances the instance track made stay with the room in between.
TEST_F(SequenceInstances, AnElementStartedAgainKeepsItsInstanceAndTheInstancesItsTracksMade)
{
    const double id = Create();
    Step();
    CSequenceInstance* instance = Instance(id);
    const std::vector<CInstance*> made = Made(instance);
    ASSERT_NE(made[0], nullptr);
    const float head = instance->headPosition;
    // Counting the room's active instances catches duplicates that the records alone would not
    // show, such as a second set made without a record.
    const int32_t active = room->m_activeCount;
    CLayerManager::RoomEnd(room);
    CLayerManager::RoomStart(room);
    EXPECT_EQ(Instance(id), instance) << "no second instance for the element";
    EXPECT_EQ(g_SequenceManager.instanceCount, 1);
    EXPECT_EQ(instance->headPosition, head) << "it goes on where it stopped";
    ASSERT_EQ(room->m_sequenceElements.size(), 1u);
    EXPECT_EQ(room->m_sequenceElements[0], int32_t(id));
    Step();
    EXPECT_EQ(instance->instanceRecords.Count(), 2) << "no second set of room instances";
    EXPECT_EQ(Made(instance), made);
    EXPECT_EQ(room->m_activeCount, active) << "no duplicate actors";
}

TEST_F(SequenceInstances, AnElementStartingWithAnotherElementsInstanceGetsItsOwn)
{
    const double first = Create();
    const double second = Create();
    auto* element = static_cast<CLayerSequenceElement*>(CLayerManager::GetElementFromID(room, int32_t(second)));
    CSequenceInstance* firstInstance = Instance(first);
    CLayerManager::StopElement(room, element);
    // Gives the stopped element an index that is already in use by the first one. Linking must
    // notice that the instance belongs to another element and make a new one; sharing it would let
    // two elements drive one head.
    element->m_instanceIndex = firstInstance->index;
    CLayerManager::LinkElementToRoom(room, layer, element);
    CSequenceInstance* own = Instance(second);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, firstInstance);
    EXPECT_EQ(own->elementID, int32_t(second));
    EXPECT_EQ(Instance(first), firstInstance) << "the other element keeps its instance";
}
} // namespace
