// The sequence events at their places in the frame: the step, the asynchronous system event and
// "layer_sequence_destroy".

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Layer.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Object/Object_AsyncEvent.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/Run_Events.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Step.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Events.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "SequenceEventsFixture.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Logged by the sequence's members (SetAllEventMembers) and by the Listener's events.
constexpr double kSeqDestroy = 2, kSeqStep = 4, kSeqBeginStep = 5, kSeqEndStep = 6, kSeqAsyncSystem = 7,
                 kSeqBroadcast = 8;
// Members of the sequence log numbers below 10 and the Listener's events numbers from 100 up, so
// one shared log shows both who ran and in which order.
constexpr double kHeard = 100, kBeginStep = 110, kStep = 111, kEndStep = 112, kAsyncSystem = 113;

// Sets up one playing sequence whose event members all log, plus one Listener instance in the same
// room. Each test can then compare when the sequence and the instances get the same event.
class SequenceEventsInTheFrame : public SequenceEventsTest {
protected:
    void SetUp() override
    {
        SequenceEventsTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function. Without this check
        // the code below would go on with a game that was not fully set up.
        if (HasFatalFailure())
            return;
        m_sequence = MakeSequence(10.0f, 0, 1.0f, 1);
        SetAllEventMembers(m_sequence);
        m_instance = Play(m_sequence, &m_elementId);
        m_game->room->CreateInstance(0.0f, 0.0f, kListenerObject);
        // Run_AsyncEvents reaches the sequences through this hook. It is global, so TearDown puts
        // the default hooks back.
        g_AsyncEventHooks.sequences = Sequence_RunAsyncEvent;
    }

    void TearDown() override
    {
        // Hooks, queued asynchronous events and the pending room are globals that outlive the
        // fixture. Left alone, a room change asked for in one test would still be pending in the
        // next.
        g_AsyncEventHooks = AsyncEventHooks{};
        Async_DropQueuedEvents();
        Run_PendingRoom = RUN_ROOM_NONE;
        SequenceEventsTest::TearDown();
    }

    // A sprite's sequence with one message keyframe at frame 1, crossed and queued.
    void QueueSpriteMessage()
    {
        CSequence* sprite = MakeSequence(4.0f, 1, 1.0f, 1);
        AddMessageKeyframe(sprite, 1.0f, {"sprite message"});
        // The head moves from 0.5 to 1.5 and so crosses the keyframe at 1. The message is only
        // queued here; nothing is logged until the sprite queue is dispatched.
        SpriteSequence_QueueMessages(sprite, 3, kEventFps, 1.0f, 1.0f, 0.5f, 1.5f);
    }

    CSequence* m_sequence = nullptr;
    CSequenceInstance* m_instance = nullptr;
    int32_t m_elementId = -1;
};
} // namespace

TEST_F(SequenceEventsInTheFrame, StepMembersRunBeforeTheInstancesEventsAndSpriteMessagesAfterTheStep)
{
    QueueSpriteMessage();
    Run_Step();
    // Each phase logs a pair, sequence first: 5 then 110, 4 then 111, 6 then 112. The sprite
    // message, 8 then 100, falls between the step and the end step.
    EXPECT_EQ(SequenceLogValues(), (std::vector<double>{kSeqBeginStep, kBeginStep, kSeqStep, kStep, kSeqBroadcast,
                                                        kHeard, kSeqEndStep, kEndStep}));
    // The even places hold the sequence's own members, which run with the sequence instance as
    // self. The odd places belong to the Listener.
    for (size_t i : {0, 2, 4, 6})
        EXPECT_EQ(SequenceLog()[i].self, m_instance);
    EXPECT_EQ(SequenceLog()[5].map.at("event_type"), "\"sprite event\"");

    SequenceLog().clear();
    Run_Step();
    EXPECT_EQ(SequenceLogValues(),
              (std::vector<double>{kSeqBeginStep, kBeginStep, kSeqStep, kStep, kSeqEndStep, kEndStep}))
        << "the sprite queue was emptied after its dispatch";

    SequenceLog().clear();
    // Pausing silences the sequence's three step members, while the Listener's step events go on
    // as before.
    m_instance->paused = true;
    Run_Step();
    EXPECT_EQ(SequenceLogValues(), (std::vector<double>{kBeginStep, kStep, kEndStep}));
}

TEST_F(SequenceEventsInTheFrame, ARoomChangeDuringTheStepEventsKeepsTheSpriteMessagesForLater)
{
    // Replaces the logging step member with one that logs its own number and asks for room 1. The
    // Listener's step event, the sprite dispatch and both end step events then stay out of the
    // log.
    SetMember(m_sequence, "event_step", kRoomChangeMember);
    QueueSpriteMessage();
    Run_Step();
    // With the room change pending no further instance event of the old room runs.
    EXPECT_EQ(SequenceLogValues(), (std::vector<double>{kSeqBeginStep, kBeginStep, kRoomChangeMember}));
    EXPECT_EQ(Run_PendingRoom, 1);

    SequenceLog().clear();
    Run_PendingRoom = RUN_ROOM_NONE;
    // The message queued before the interrupted step is still there, so a dispatch by hand
    // delivers it to the member and then to the Listener.
    Sequence_DispatchSpriteEvents();
    EXPECT_EQ(SequenceLogValues(), (std::vector<double>{kSeqBroadcast, kHeard}));
}

TEST_F(SequenceEventsInTheFrame, TheAsyncSystemEventReachesTheSequencesFirst)
{
    // Subtype 75 is the one that has a sequence member, number 7. The 72 used further down has
    // none, and the Listener logs nothing for it either.
    Async_QueueMapEvent(CreateDsMap(1, "event_type", 0.0, "gamepad discovered"), 75);
    Run_AsyncEvents();
    EXPECT_EQ(SequenceLogValues(), (std::vector<double>{kSeqAsyncSystem, kAsyncSystem}));
    EXPECT_EQ(SequenceLog()[0].self, m_instance);

    SequenceLog().clear();
    Async_QueueMapEvent(CreateDsMap(1, "id", 1.0, nullptr), 72);
    Run_AsyncEvents();
    EXPECT_TRUE(SequenceLog().empty()) << "other asynchronous events name no sequence member";
}

TEST_F(SequenceEventsInTheFrame, DestroyingASequenceElementRunsItsDestroyMemberFirst)
{
    // Registers the layer functions only if they are not there yet, so they are not added a second
    // time.
    int32_t id = -1;
    if (!Function_Find("layer_sequence_destroy", &id))
        InitLayerFunctions();
    CLayerManager::SetTargetRoomIndex(-1);
    // A paused instance gets no step events, but its destroy member must still run when its
    // element is removed.
    m_instance->paused = true;
    BuiltinCall call = CallBuiltin("layer_sequence_destroy", {m_elementId});
    EXPECT_TRUE(call.errors.empty());
    ASSERT_EQ(SequenceLogValues(), (std::vector<double>{kSeqDestroy}));
    EXPECT_EQ(SequenceLog()[0].self, m_instance);
    EXPECT_EQ(CLayerManager::GetElementFromID(m_game->room, m_elementId), nullptr);

    SequenceLog().clear();
    CallBuiltin("layer_sequence_destroy", {m_elementId});
    EXPECT_TRUE(SequenceLog().empty()) << "a removed element has nothing to destroy";
}
