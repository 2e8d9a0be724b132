/*
 * Checks the event passes for alarms, steps, room boundaries, animation ends, asynchronous events
 * and queued calls. Each test builds an EventGame, places instances in its room, calls a pass
 * directly and compares the numbers the events wrote to the test log. The log keeps growing from
 * pass to pass, so a test that looks at passes one by one clears it before each.
 */
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_AsyncEvent.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Events.h"
#include "support/InstanceGame.h"
#include "support/TestValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Object 0 logs its alarms 0 and 1 (20, 21), step events (begin 1, normal 2, end 3), Outside Room
// 40, Intersect Boundary 41, Animation End 47 and asynchronous events 62 and 65. Object 1 has no
// event at all. The normal step of object 2 makes another object-2 instance.
struct EventGame {
    EventGame()
        : game(ZasmLogEntry("alarm0", 20) + ZasmLogEntry("alarm1", 21) + ZasmLogEntry("begin", 1) +
               ZasmLogEntry("step", 2) + ZasmLogEntry("end", 3) + ZasmLogEntry("outside", 40) +
               ZasmLogEntry("boundary", 41) + ZasmLogEntry("animend", 47) + ZasmLogEntry("http", 62) +
               ZasmLogEntry("unused", 65) + ZasmLogEntry("spawn", 9, "", ZasmCall("test_create", {2, 0, 0})))
    {
        ObjectEntry logged;
        logged.name = "Logged";
        logged.events = {game.Event(EVENT_ALARM, 0, "alarm0"),   game.Event(EVENT_ALARM, 1, "alarm1"),
                         game.Event(EVENT_STEP, 1, "begin"),     game.Event(EVENT_STEP, 0, "step"),
                         game.Event(EVENT_STEP, 2, "end"),       game.Event(EVENT_OTHER, 0, "outside"),
                         game.Event(EVENT_OTHER, 1, "boundary"), game.Event(EVENT_OTHER, 7, "animend"),
                         game.Event(EVENT_OTHER, 62, "http"),    game.Event(EVENT_OTHER, 65, "unused")};
        ObjectEntry plain;
        plain.name = "Plain";
        ObjectEntry spawner;
        spawner.name = "Spawner";
        spawner.events = {game.Event(EVENT_STEP, 0, "spawn")};
        game.objects = {logged, plain, spawner};
        // A fatal assertion returns from the function it is in, which a constructor does not
        // allow, so a failed load is only recorded.
        EXPECT_TRUE(game.Load());
        Create_Object_Lists();
    }

    // The default position lies inside the room, so an instance placed there sets off no boundary
    // events.
    CInstance* Make(int32_t object, float x = 10.0f, float y = 10.0f)
    {
        return game.room->CreateInstance(x, y, object);
    }

    InstanceGame game;
};

// The test log built-in as a function value, for queued calls.
void TestLogFunction(RValue* function)
{
    int32_t id = -1;
    // A failure here only leaves this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    ASSERT_TRUE(Function_Find("test_log", &id));
    *function = Number(id);
}
} // namespace

TEST(EventPasses, AlarmsCountDownAndFireWhenTheyReachZero)
{
    struct Case {
        int32_t start;
        std::vector<double> perStep[3];
        int32_t after;
    };
    // An alarm fires on the pass that takes it from 1 to 0, and the next pass takes it on to -1
    // without firing. So 3 counts 2, 1, 0 and fires on the third pass, while a start at 0 goes to
    // -1 and never fires.
    const Case cases[] = {
        {1, {{20}, {}, {}}, -1},
        {3, {{}, {}, {20}}, 0},
        {0, {{}, {}, {}}, -1},
        {-1, {{}, {}, {}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        EventGame g;
        CInstance* instance = g.Make(0);
        instance->SetAlarm(0, c.start);
        for (const auto& expected : c.perStep) {
            TestLog().clear();
            Run_AlarmEvents();
            EXPECT_EQ(TestLogValues(), expected);
        }
        EXPECT_EQ(instance->GetAlarm(0), c.after);
    }
}

TEST(EventPasses, AlarmsOfObjectsWithoutTheEventKeepTheirValue)
{
    EventGame g;
    CInstance* plain = g.Make(1);
    CInstance* logged = g.Make(0);
    // An alarm counts down only if the object has an event for that very alarm. Object 1 has none
    // and object 0 has none for alarm 2, so both values stay at 2.
    plain->SetAlarm(0, 2);
    logged->SetAlarm(2, 2);
    Run_AlarmEvents();
    EXPECT_EQ(plain->GetAlarm(0), 2);
    EXPECT_EQ(logged->GetAlarm(2), 2);
}

TEST(EventPasses, InstancesCreatedDuringAPassWaitForTheNextOne)
{
    EventGame g;
    g.Make(2);
    // The spawner logs 9 and makes a second one, which this pass must not visit. The next pass
    // visits both and logs 9 twice; a pass that followed new instances would never end.
    Run_StepEvents(0);
    EXPECT_EQ(TestLogValues(), std::vector<double>{9});
    TestLog().clear();
    Run_StepEvents(0);
    EXPECT_EQ(TestLogValues(), (std::vector<double>{9, 9}));
}

TEST(EventPasses, DestroyedAndDeactivatedInstancesAreSkipped)
{
    EventGame g;
    // Only the first instance carries no flag. Each of the three flags is enough by itself to keep
    // an instance out of the pass.
    const int32_t live = g.Make(0)->m_id;
    g.Make(0)->m_instanceFlags |= INSTANCE_DESTROYED;
    g.Make(0)->m_instanceFlags |= INSTANCE_DEACTIVATED;
    g.Make(0)->m_instanceFlags |= INSTANCE_DESTROY_DEFERRED;
    Run_StepEvents(1);
    ASSERT_EQ(TestLog().size(), 1u);
    EXPECT_EQ(TestLog()[0].self, live);
    EXPECT_EQ(TestLog()[0].eventType, EVENT_STEP);
    EXPECT_EQ(TestLog()[0].eventNumber, 1);
}

TEST(EventPasses, OutsideRoomRunsOnceEachTimeTheInstanceLeaves)
{
    EventGame g;
    CInstance* instance = g.Make(0, -5.0f, 10.0f);
    // Outside Room (40) runs only on the pass that first finds the instance outside, while
    // Intersect Boundary (41) runs again on each pass out there. Coming back to x 10 arms 40
    // again, so it returns at 700.
    const struct {
        float x;
        std::vector<double> expected;
    } steps[] = {{-5.0f, {40, 41}}, {-6.0f, {41}}, {10.0f, {}}, {700.0f, {40, 41}}, {700.0f, {41}}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.x);
        instance->SetPosition(step.x, 10.0f);
        TestLog().clear();
        Run_BoundaryEvents();
        EXPECT_EQ(TestLogValues(), step.expected);
    }
}

TEST(EventPasses, SpritelessInstanceEndsItsAnimationEveryStepWithoutWrappingItsIndex)
{
    EventGame g;
    CInstance* instance = g.Make(0);
    instance->m_imageSpeed = 0.0f;
    for (int i = 0; i < 2; ++i)
        Run_AnimateInstance(instance);
    EXPECT_EQ(TestLogValues(), (std::vector<double>{47, 47}));
    EXPECT_EQ(instance->m_imageIndex, 0.0f);
    // Without a sprite there is no frame count to wrap by, so the index simply goes from 0 to -1
    // and the event still runs.
    instance->m_imageSpeed = -1.0f;
    TestLog().clear();
    Run_AnimateInstance(instance);
    EXPECT_EQ(TestLogValues(), std::vector<double>{47});
    EXPECT_EQ(instance->m_imageIndex, -1.0f);
}

TEST(EventPasses, AsyncEventsRunOnlyForTheirSubtypes)
{
    EventGame g;
    g.Make(0);
    // The object has code for 65 too, but that is not run as an asynchronous event, so the pass
    // must leave it out. 59 and 76 have no code here.
    const struct {
        int32_t subtype;
        std::vector<double> expected;
    } cases[] = {{62, {62}}, {65, {}}, {59, {}}, {76, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subtype);
        TestLog().clear();
        Run_PerformAsyncEvent(c.subtype);
        EXPECT_EQ(TestLogValues(), c.expected);
    }
}

TEST(EventPasses, QueuedCallsRunOnceWithTheGlobalObjectAsSelf)
{
    EventGame g;
    RValue function{};
    ASSERT_NO_FATAL_FAILURE(TestLogFunction(&function));
    // The argument is gone at the end of each turn, yet 5 and 6 are logged later, so the queue has
    // to keep its own copy of the value.
    for (double value : {5.0, 6.0}) {
        RValue argument = Number(value);
        Run_QueueCall(&function, &argument);
    }
    Run_AsyncEvents();
    EXPECT_EQ(TestLogValues(), (std::vector<double>{5, 6}));
    EXPECT_EQ(TestLog()[0].self, -1);
    TestLog().clear();
    // The first pass emptied the queue, so a second one finds nothing to run.
    Run_AsyncEvents();
    EXPECT_TRUE(TestLog().empty());
}

TEST(EventPasses, ClearedQueuedCallsNeverRun)
{
    EventGame g;
    RValue function{};
    ASSERT_NO_FATAL_FAILURE(TestLogFunction(&function));
    // The function value also serves as the argument; which value it is does not matter, as the
    // call must never run.
    Run_QueueCall(&function, &function);
    Run_ClearQueuedCalls();
    Run_AsyncEvents();
    EXPECT_TRUE(TestLog().empty());
}
