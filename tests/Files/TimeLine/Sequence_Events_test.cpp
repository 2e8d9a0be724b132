/*
 * Drives the sequence event queues by hand and reads the outcome from one shared log. A test
 * places an instance's head before and after a move, queues the keyframes crossed between the two
 * positions, and dispatches them to the sequence's own members, to moment methods and to the
 * room's instances. Messages, moments and sprite messages wait in separate queues, so a test has
 * to queue first, dispatch the matching queue, and clear what should not be delivered again. The
 * later tests call the event runners directly with type and subtype pairs, and check which
 * instances are passed over.
 */
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Events.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/Object/Object_Event.h"
#include "SequenceEventsFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {
// These are the numbers the objects and the broadcast member write to the log, so a test can tell
// the receivers of one message apart.
constexpr int32_t kListenerHeard = 100;
constexpr int32_t kSpawnerHeard = 101;
constexpr int32_t kBroadcastMember = 8;

using EventDataTexts = std::map<std::string, std::string>;

// Builds the map a receiver should see, in the log's text form: strings keep their quotes and
// numbers do not. Element 42 with "frame one" gives element_id 42 and message "frame one" in
// quotes.
EventDataTexts SequenceMessage(int32_t elementId, const char* message, const char* type = "sequence event")
{
    return {{"event_type", "\"" + std::string(type) + "\""},
            {"element_id", std::to_string(elementId)},
            {"message", "\"" + std::string(message) + "\""}};
}

// Moves the instance's head as one update would.
void Advance(CSequenceInstance* instance, float from, float to, bool wrapped = false)
{
    // The two positions bound the stretch in which keyframes count as crossed. The wrapped flag
    // changes how they are read: 8.5 to 1.5 with it set means on to the end and then from the
    // start, not backwards.
    instance->previousHeadPosition = from;
    instance->headPosition = to;
    instance->wrapped = wrapped;
}

void QueueAndDispatch(CSequenceInstance* instance, CSequence* sequence, int32_t elementId)
{
    // Clearing first makes sure that only the crossings of this call are dispatched, even when a
    // test calls this helper several times. Messages go out before moments.
    Sequence_ClearMessageQueue();
    Sequence_ClearMomentQueue();
    Sequence_QueueMessageEvents(instance, sequence, elementId, kEventFps);
    Sequence_QueueMomentEvents(instance, sequence, elementId, kEventFps);
    Sequence_DispatchMessageEvents();
    Sequence_DispatchMomentEvents();
}

// The messages the Listener instances heard, in order.
std::vector<std::string> HeardMessages()
{
    std::vector<std::string> messages;
    for (const SequenceLogEntry& entry : SequenceLog())
        if (entry.value == kListenerHeard)
            messages.push_back(entry.map.count("message") != 0 ? entry.map.at("message") : "<none>");
    return messages;
}
} // namespace

TEST_F(SequenceEventsTest, EachStringOfAMessageKeyframeIsBroadcastWithItsOwnMap)
{
    // The arguments are length, loop mode, playback speed and the speed's unit: 1 counts frames
    // per game step, 0 frames per second.
    CSequence* sequence = MakeSequence(60.0f, 0, 1.0f, 1);
    SetMember(sequence, "event_broadcast_message", kBroadcastMember);
    AddMessageKeyframe(sequence, 2.0f, {"first", "second", "third"});
    int32_t elementId = -1;
    CSequenceInstance* instance = Play(sequence, &elementId);
    CInstance* listener = m_game->room->CreateInstance(0.0f, 0.0f, kListenerObject);
    // Moving from 1.5 to 2.5 crosses the single keyframe at 2, which carries all three strings.
    Advance(instance, 1.5f, 2.5f);

    QueueAndDispatch(instance, sequence, elementId);

    const char* messages[] = {"first", "second", "third"};
    // Three messages with two receivers each give six entries. The check is fatal because the loop
    // below indexes up to entry 5.
    ASSERT_EQ(SequenceLog().size(), 6u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(messages[i]);
        // Entries come in pairs: message i is at 2 * i for the sequence member and at 2 * i + 1
        // for the Listener. For "second" these are entries 2 and 3.
        const SequenceLogEntry& member = SequenceLog()[2 * i];
        const SequenceLogEntry& heard = SequenceLog()[2 * i + 1];
        EXPECT_EQ(member.value, kBroadcastMember) << "the sequence instance hears it before the instances";
        EXPECT_EQ(member.self, instance);
        EXPECT_EQ(member.map, SequenceMessage(elementId, messages[i]));
        EXPECT_EQ(heard.value, kListenerHeard);
        EXPECT_EQ(heard.self, listener);
        // Both receivers saw the same map id, so one map serves the whole broadcast of a string.
        EXPECT_EQ(heard.eventData, member.eventData);
        EXPECT_EQ(heard.map, SequenceMessage(elementId, messages[i]));
        EXPECT_GE(member.eventData, 0);
        // The id was valid during the broadcast but names no map now. The contents checked above
        // therefore come from the copy held in the log.
        EXPECT_EQ(GetDsMap(member.eventData), nullptr) << "the map is deleted after its dispatch";
    }
    // The global map id goes back to -1, so code run after the dispatch does not see a stale event
    // map.
    EXPECT_EQ(g_EventDataMap, -1);
}

TEST_F(SequenceEventsTest, MomentsCallTheirMethodWithTheSequenceInstanceAsSelf)
{
    CSequence* sequence = MakeSequence(60.0f, 0, 1.0f, 1);
    AddMomentKeyframe(sequence, 1.0f, 20);
    AddMomentKeyframe(sequence, 2.0f, 0); // its function was not found at game start
    AddMomentKeyframe(sequence, 3.0f, 21);
    AddMomentKeyframe(sequence, 10.0f, 20);
    int32_t elementId = -1;
    CSequenceInstance* instance = Play(sequence, &elementId);
    // The head passes 1, 2 and 3 but not 10. The keyframe at 2 has no function and is skipped
    // without stopping the one at 3, which leaves 20 and 21.
    Advance(instance, 0.5f, 3.5f);

    QueueAndDispatch(instance, sequence, elementId);

    EXPECT_EQ(SequenceLogValues(), (std::vector<double>{20, 21}));
    for (const SequenceLogEntry& entry : SequenceLog()) {
        EXPECT_EQ(entry.self, instance);
        // A moment is a plain method call and brings no event map, unlike a message.
        EXPECT_EQ(entry.eventData, -1);
    }
}

TEST_F(SequenceEventsTest, MomentMethodsRunUnboundFromWhatTheyWereBoundTo)
{
    CSequence* sequence = MakeSequence(60.0f, 0, 1.0f, 1);
    CMomentEventKey* key = AddMomentKeyframe(sequence, 1.0f, 20);
    auto* method = static_cast<CScriptRef*>(key->FindProperty("event")->pObj);
    RValue bound{};
    bound.kind = KIND_OBJECT;
    bound.pObj = sequence;
    // Binds the method to the sequence, an object other than the playing instance, so that the
    // self seen in the log shows which of the two wins.
    RValue_Copy(&method->m_boundSelf, &bound);
    CSequenceInstance* instance = Play(sequence);
    Advance(instance, 0.5f, 1.5f);

    QueueAndDispatch(instance, sequence, 0);

    ASSERT_EQ(SequenceLog().size(), 1u);
    EXPECT_EQ(SequenceLog()[0].self, instance);
    // The binding is gone from the method itself, not merely ignored for this call. Anything else
    // that holds the same method finds it unbound after the dispatch.
    EXPECT_EQ(RValue_Kind(method->m_boundSelf), KIND_UNSET);
}

TEST_F(SequenceEventsTest, CrossedKeyframesAreQueuedInTheOrderTheHeadMetThem)
{
    // The signs of speed and direction together decide which way the head travels. In the
    // ping-pong bounce, direction is the one after the turn: with a step of 2 the head goes from
    // 8.5 up to 10 and back to 9.5, passing "c" at 9 once on the way up.
    struct Case {
        const char* name;
        int32_t loopMode;
        float speed;
        float speedScale;
        float direction;
        float from;
        float to;
        bool wrapped;
        std::vector<std::string> heard;
    };
    // Keyframes "a" at 1, "b" at 5, "c" at 9 of a 10-frame sequence.
    const Case cases[] = {
        {"forwards", 0, 1.0f, 1.0f, 1.0f, 0.5f, 5.5f, false, {"\"a\"", "\"b\""}},
        {"backwards", 0, 1.0f, 1.0f, -1.0f, 9.5f, 4.5f, false, {"\"c\"", "\"b\""}},
        {"negative speed reverses the direction", 0, -1.0f, 1.0f, 1.0f, 9.5f, 4.5f, false, {"\"c\"", "\"b\""}},
        {"loop wraps: the end part first", 1, 1.0f, 1.0f, 1.0f, 8.5f, 1.5f, true, {"\"c\"", "\"a\""}},
        {"loop wraps backwards", 1, 1.0f, 1.0f, -1.0f, 1.5f, 8.5f, true, {"\"a\"", "\"c\""}},
        {"ping-pong bounces at the end", 2, 2.0f, 1.0f, -1.0f, 8.5f, 9.5f, true, {"\"c\""}},
        {"ping-pong moving on", 2, 1.0f, 1.0f, 1.0f, 4.5f, 5.5f, false, {"\"b\""}},
        {"a head that stood still", 2, 1.0f, 0.0f, 1.0f, 5.5f, 5.5f, false, {}},
        {"nothing crossed", 0, 1.0f, 1.0f, 1.0f, 2.0f, 4.0f, false, {}},
    };
    CSequence* sequence = MakeSequence(10.0f, 0, 1.0f, 1);
    AddMessageKeyframe(sequence, 1.0f, {"a"});
    AddMessageKeyframe(sequence, 5.0f, {"b"});
    AddMessageKeyframe(sequence, 9.0f, {"c"});
    CSequenceInstance* instance = Play(sequence);
    m_game->room->CreateInstance(0.0f, 0.0f, kListenerObject);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases reuse one sequence and one instance, so the log is emptied and every setting
        // that matters is written anew each time.
        SequenceLog().clear();
        sequence->loopmode = c.loopMode;
        sequence->playbackSpeed = c.speed;
        instance->speedScale = c.speedScale;
        instance->headDirection = c.direction;
        Advance(instance, c.from, c.to, c.wrapped);
        QueueAndDispatch(instance, sequence, 0);
        EXPECT_EQ(HeardMessages(), c.heard);
    }
}

TEST_F(SequenceEventsTest, NothingIsQueuedWithoutInstanceSequenceOrKeyframes)
{
    CSequence* empty = MakeSequence(10.0f, 0, 1.0f, 1);
    CSequence* sequence = MakeSequence(10.0f, 0, 1.0f, 1);
    AddMessageKeyframe(sequence, 1.0f, {"a"});
    AddMomentKeyframe(sequence, 1.0f, 20);
    CSequenceInstance* instance = Play(sequence);
    m_game->room->CreateInstance(0.0f, 0.0f, kListenerObject);
    // The head crosses the keyframes at 1, so a call that let a null or empty argument through
    // could find something to queue.
    Advance(instance, 0.5f, 1.5f);
    Sequence_QueueMessageEvents(nullptr, sequence, 0, kEventFps);
    Sequence_QueueMessageEvents(instance, nullptr, 0, kEventFps);
    Sequence_QueueMessageEvents(instance, empty, 0, kEventFps);
    Sequence_QueueMomentEvents(nullptr, sequence, 0, kEventFps);
    Sequence_QueueMomentEvents(instance, nullptr, 0, kEventFps);
    Sequence_QueueMomentEvents(instance, empty, 0, kEventFps);
    SpriteSequence_QueueMessages(nullptr, 0, kEventFps, 1.0f, 1.0f, 0.5f, 1.5f);
    SpriteSequence_QueueMessages(empty, 0, kEventFps, 1.0f, 1.0f, 0.5f, 1.5f);
    // All three queues are dispatched before the log is read, so an entry wrongly queued in any of
    // them would show.
    Sequence_DispatchMessageEvents();
    Sequence_DispatchMomentEvents();
    Sequence_DispatchSpriteEvents();
    EXPECT_TRUE(SequenceLog().empty());
}

TEST_F(SequenceEventsTest, FramesPerSecondSequencesScaleTheirStepByTheGameSpeed)
{
    // 30 frames per second at 60 fps moves 0.5 per step: a ping-pong head moving 0.5 has not
    // bounced, while one moving a tenth of that has.
    CSequence* sequence = MakeSequence(10.0f, 2, 30.0f, 0);
    AddMessageKeyframe(sequence, 1.0f, {"a"});
    AddMessageKeyframe(sequence, 5.0f, {"b"});
    CSequenceInstance* instance = Play(sequence);
    m_game->room->CreateInstance(0.0f, 0.0f, kListenerObject);
    // The head moves 0.5, exactly one full step, so this is plain travel and only "b" at 5 is
    // crossed.
    Advance(instance, 4.75f, 5.25f);
    QueueAndDispatch(instance, sequence, 0);
    EXPECT_EQ(HeardMessages(), (std::vector<std::string>{"\"b\""}));

    SequenceLog().clear();
    // The head moves only 0.05 of the 0.5 step, which is read as a turn at 0. It went down from
    // 4.975 past "a" at 1, turned, then came up past "a" again and past "b" at 5, hence three
    // messages.
    Advance(instance, 4.975f, 5.025f);
    QueueAndDispatch(instance, sequence, 0);
    EXPECT_EQ(HeardMessages(), (std::vector<std::string>{"\"a\"", "\"a\"", "\"b\""}))
        << "a movement under 99 % of one step is a bounce at 0";
}

TEST_F(SequenceEventsTest, SpriteMessagesWaitForTheirDispatchAndAreClearedAfterIt)
{
    CSequence* sprite = MakeSequence(4.0f, 1, 1.0f, 1);
    AddMessageKeyframe(sprite, 1.0f, {"frame one"});
    AddMessageKeyframe(sprite, 3.0f, {"frame three"});
    m_game->room->CreateInstance(0.0f, 0.0f, kListenerObject);

    // Moving from 0.5 to 3.5 crosses both keyframes. The 42 is handed on as the element_id of the
    // messages.
    SpriteSequence_QueueMessages(sprite, 42, kEventFps, 2.0f, 1.0f, 0.5f, 3.5f);
    // Neither clearing the two instance queues nor dispatching the message queue touches the
    // sprite messages; they need their own dispatch.
    Sequence_ClearMessageQueue();
    Sequence_ClearMomentQueue();
    Sequence_DispatchMessageEvents();
    EXPECT_TRUE(SequenceLog().empty()) << "sprite messages have a queue of their own";

    Sequence_DispatchSpriteEvents();
    ASSERT_EQ(SequenceLog().size(), 2u);
    EXPECT_EQ(SequenceLog()[0].map, SequenceMessage(42, "frame one", "sprite event"));
    EXPECT_EQ(SequenceLog()[1].map, SequenceMessage(42, "frame three", "sprite event"));

    SequenceLog().clear();
    // Dispatching does not consume the queue: a second call delivers both messages again. Whoever
    // dispatches sprite messages must also clear them, or they are repeated.
    Sequence_DispatchSpriteEvents();
    EXPECT_EQ(SequenceLog().size(), 2u) << "the queue stays until it is cleared";
    SequenceLog().clear();
    Sequence_ClearQueuedMessages();
    Sequence_DispatchSpriteEvents();
    EXPECT_TRUE(SequenceLog().empty());
}

TEST_F(SequenceEventsTest, PausedAndFinishedInstancesGetOnlyTheirElementEvents)
{
    CSequence* sequence = MakeSequence(10.0f, 0, 1.0f, 1);
    SetAllEventMembers(sequence);
    AddMessageKeyframe(sequence, 1.0f, {"hello"});
    CSequenceInstance* playing = Play(sequence);
    CSequenceInstance* paused = Play(sequence);
    paused->paused = true;
    CSequenceInstance* finished = Play(sequence);
    finished->finished = true;

    // Type 3, subtype 0 is the step event. All three instances are in the room and share the
    // sequence, yet member 4 is logged once, for the playing one.
    SequenceInstance_RunEvent(&g_SequenceManager, m_game->room, 3, 0);
    Advance(playing, 0.5f, 1.5f);
    // The broadcast reaches the sequence member of the playing instance only, although the paused
    // and finished ones have the same member.
    QueueAndDispatch(playing, sequence, 0);
    ASSERT_EQ(SequenceLogValues(), (std::vector<double>{4, kBroadcastMember}));
    EXPECT_EQ(SequenceLog()[0].self, playing);
    EXPECT_EQ(SequenceLog()[1].self, playing);

    SequenceLog().clear();
    // Element events ignore both states. Types 0, 1 and 12 run members 1, 2 and 3 for each
    // instance, so the second instance's entries begin at index 3.
    for (CSequenceInstance* instance : {paused, finished}) {
        SequenceElement_RunEvent(&g_SequenceManager, instance, 0, 0);
        SequenceElement_RunEvent(&g_SequenceManager, instance, 1, 0);
        SequenceElement_RunEvent(&g_SequenceManager, instance, 12, 0);
    }
    EXPECT_EQ(SequenceLogValues(), (std::vector<double>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(SequenceLog()[0].self, paused);
    EXPECT_EQ(SequenceLog()[3].self, finished);
}

TEST_F(SequenceEventsTest, EventPairsNameTheirMembers)
{
    // Each row gives an event pair and the members expected from the two runners. Step events work
    // through both, 0, 1 and 12 only through the element, and the 7 pairs only through the room.
    // The subtype does not matter for types 0 and 1, but 3 with subtype 3 or -1 finds no member.
    struct Case {
        int32_t type;
        int32_t subtype;
        std::vector<double> byInstance; // SequenceInstance_RunEvent
        std::vector<double> byElement;  // SequenceElement_RunEvent
    };
    const Case cases[] = {
        {0, 0, {}, {1}},  {0, 9, {}, {1}},  {1, 0, {}, {2}},  {1, 3, {}, {2}}, {12, 0, {}, {3}},
        {3, 0, {4}, {4}}, {3, 1, {5}, {5}}, {3, 2, {6}, {6}}, {3, 3, {}, {}},  {3, -1, {}, {}},
        {7, 75, {7}, {}}, {7, 76, {8}, {}}, {7, 74, {}, {}},  {7, 0, {}, {}},  {2, 0, {}, {}},
        {4, 0, {}, {}},   {8, 0, {}, {}},   {13, 0, {}, {}},  {14, 0, {}, {}}, {-1, 0, {}, {}},
    };
    CSequence* sequence = MakeSequence(10.0f, 0, 1.0f, 1);
    SetAllEventMembers(sequence);
    CSequenceInstance* instance = Play(sequence);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + ", " + std::to_string(c.subtype));
        SequenceLog().clear();
        SequenceInstance_RunEvent(&g_SequenceManager, m_game->room, c.type, c.subtype);
        EXPECT_EQ(SequenceLogValues(), c.byInstance);
        // The log is emptied between the two runners as well, so the result of one cannot hide in
        // the other's.
        SequenceLog().clear();
        SequenceElement_RunEvent(&g_SequenceManager, instance, c.type, c.subtype);
        EXPECT_EQ(SequenceLogValues(), c.byElement);
    }
}

TEST_F(SequenceEventsTest, MembersThatAreNoMethodsAndMissingPiecesDoNothing)
{
    CSequence* sequence = MakeSequence(10.0f, 0, 1.0f, 1);
    CSequenceInstance* instance = Play(sequence);
    // The names are those of real events, but the values are a number and a string. Only a method
    // may be called, so both must be passed over, even though the string reads like a member's
    // name.
    sequence->AddReal("event_step", 4.0, RVALUE_FLAG_WRITABLE);
    sequence->AddString("event_create", "member4", RVALUE_FLAG_WRITABLE);
    SequenceInstance_RunEvent(&g_SequenceManager, m_game->room, 3, 0);
    SequenceElement_RunEvent(&g_SequenceManager, instance, 0, 0);

    CSequence* orphaned = MakeSequence(10.0f, 0, 1.0f, 1);
    SetAllEventMembers(orphaned);
    CSequenceInstance* lost = Play(orphaned);
    // The members are valid and would log, so silence shows that the lookup of the sequence
    // failed. 999 names no sequence, and -1 below stands for having none.
    lost->sequence = 999;
    CSequenceInstance* unknown = Play(orphaned);
    unknown->sequence = -1;
    SequenceInstance_RunEvent(&g_SequenceManager, m_game->room, 3, 0);
    SequenceElement_RunEvent(&g_SequenceManager, lost, 0, 0);
    SequenceElement_RunEvent(&g_SequenceManager, nullptr, 0, 0);
    SequenceElement_RunEvent(nullptr, instance, 0, 0);
    SequenceInstance_RunEvent(&g_SequenceManager, nullptr, 3, 0);
    SequenceInstance_RunEvent(nullptr, m_game->room, 3, 0);

    // An element whose instance index names no instance is passed over.
    int32_t elementId = -1;
    Play(orphaned, &elementId);
    // This instance itself is playing and has a valid sequence; only the link from its element is
    // broken. Its silence shows that the room's instances are reached through their elements.
    static_cast<CLayerSequenceElement*>(CLayerManager::GetElementFromID(m_game->room, elementId))->m_instanceIndex =
        12345;
    m_game->room->AddSequenceElement(999999); // and an id that names no element
    SequenceInstance_RunEvent(&g_SequenceManager, m_game->room, 3, 0);
    // One check at the end covers all the calls above, because the log is not cleared in between.
    EXPECT_TRUE(SequenceLog().empty());
}

TEST_F(SequenceEventsTest, InstancesCreatedDuringABroadcastDoNotReceiveIt)
{
    CSequence* sequence = MakeSequence(10.0f, 0, 1.0f, 1);
    // Two strings in one keyframe give two separate broadcasts. A listener made during the first
    // must miss that one but may hear the second.
    AddMessageKeyframe(sequence, 1.0f, {"first", "second"});
    CSequenceInstance* instance = Play(sequence);
    m_game->room->CreateInstance(0.0f, 0.0f, kSpawnerObject);
    Advance(instance, 0.5f, 1.5f);

    QueueAndDispatch(instance, sequence, 0);

    // The spawner's object comes first: the listeners it makes are visited after it. "first": it
    // makes listener 1, which stays deaf to it. "second": it makes listener 2, deaf to it, and
    // listener 1 hears it.
    ASSERT_EQ(SequenceLogValues(), (std::vector<double>{kSpawnerHeard, kSpawnerHeard, kListenerHeard}));
    EXPECT_EQ(SequenceLog()[2].map.at("message"), "\"second\"");
    int32_t listeners = 0;
    // Counts the listeners in the room's own list, to prove that the second one exists and was
    // left out of the broadcast rather than not made.
    for (CInstance* i = m_game->room->m_pActiveHead; i != nullptr; i = i->m_pRoomNext)
        listeners += i->m_objectIndex == kListenerObject ? 1 : 0;
    EXPECT_EQ(listeners, 2);
}

TEST_F(SequenceEventsTest, DestroyedAndDeactivatedInstancesHearNothing)
{
    CSequence* sequence = MakeSequence(10.0f, 0, 1.0f, 1);
    AddMessageKeyframe(sequence, 1.0f, {"hello"});
    CSequenceInstance* instance = Play(sequence);
    CInstance* live = m_game->room->CreateInstance(0.0f, 0.0f, kListenerObject);
    CInstance* destroyed = m_game->room->CreateInstance(0.0f, 0.0f, kListenerObject);
    // Only the flag is set, so the instance is not taken out of the room by this. The broadcast
    // has to look at the flag to pass it over.
    destroyed->m_instanceFlags |= INSTANCE_DESTROYED;
    CInstance* deactivated = m_game->room->CreateInstance(0.0f, 0.0f, kListenerObject);
    deactivated->m_instanceFlags |= INSTANCE_DEACTIVATED;
    Advance(instance, 0.5f, 1.5f);

    QueueAndDispatch(instance, sequence, 0);

    ASSERT_EQ(SequenceLog().size(), 1u);
    // The live listener was created first. Had either of the others heard the message too, the
    // size check above would have failed.
    EXPECT_EQ(SequenceLog()[0].self, live);
}
