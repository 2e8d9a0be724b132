/*
 * Runs a small game through Run_Step and Run_Frame and checks the order of events, the deferred
 * work and the frame bookkeeping. StepGame builds a game whose events append numbers to a shared
 * test log, so the order in which they ran can be read back as a list of values. A test creates
 * instances in the current room, runs a step or a frame and compares that list. The log piles up
 * from step to step, so a test that checks it twice clears it in between. The depth test leaves
 * the log out and reads the room's active list itself.
 */
#include "Files/Code/Code_InstanceState_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Commands.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Run/Run_Command_State.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Step.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
constexpr int32_t kDrawSubtypes[] = {0, 64, 72, 73, 74, 75, 76, 77};

// Subtype 64 gives an entry named draw64 that logs 164. The StepGame constructor builds the same
// names when it attaches the events, so the two must stay in step.
std::string DrawLogEntries()
{
    std::string code;
    for (int32_t subtype : kDrawSubtypes)
        code += ZasmLogEntry("draw" + std::to_string(subtype), 100 + subtype);
    return code;
}

// Object 0 logs begin step 1, alarm 0 20, step 2, end step 3, Outside Room 40, the window-resize
// draw event 65, and each draw event its subtype + 100 (Draw 100, Draw GUI 164, Draw Begin 172, Draw End
// 173, Draw GUI Begin 174, Draw GUI End 175, Pre-Draw 176, Post-Draw 177). Object 1 calls room_goto(1) in its begin
// step and logs 5.
struct StepGame {
    // The code text goes to the game first, and the events then refer to its entries by name. An
    // object's or room's index is its place in its vector, so the order of those lists decides
    // what object 1 and room_goto(1) mean. Load is checked with EXPECT_TRUE because the fatal
    // ASSERT macros cannot be used in a constructor.
    StepGame()
        : game(ZasmLogEntry("begin", 1) + ZasmLogEntry("alarm", 20) + ZasmLogEntry("step", 2) + ZasmLogEntry("end", 3) +
               ZasmLogEntry("outside", 40) + ZasmLogEntry("resize", 65) + DrawLogEntries() +
               ZasmLogEntry("leave", 5, ZasmCall("room_goto", {1})))
    {
        ObjectEntry logged;
        logged.name = "Logged";
        logged.events = {game.Event(EVENT_STEP, 1, "begin"),    game.Event(EVENT_ALARM, 0, "alarm"),
                         game.Event(EVENT_STEP, 0, "step"),     game.Event(EVENT_STEP, 2, "end"),
                         game.Event(EVENT_OTHER, 0, "outside"), game.Event(EVENT_DRAW, 65, "resize")};
        for (int32_t subtype : kDrawSubtypes)
            logged.events.push_back(game.Event(EVENT_DRAW, subtype, "draw" + std::to_string(subtype)));
        ObjectEntry leaver;
        leaver.name = "Leaver";
        leaver.events = {game.Event(EVENT_STEP, 1, "leave")};
        game.objects = {logged, leaver};
        RoomEntry first;
        first.name = "first";
        RoomEntry second;
        second.name = "second";
        game.rooms = {first, second};
        EXPECT_TRUE(game.Load());
        Create_Object_Lists();
    }

    InstanceGame game;
};

std::vector<CInstance*> ActiveOrder(const CRoom* room)
{
    std::vector<CInstance*> order;
    for (CInstance* instance = room->m_pActiveHead; instance != nullptr; instance = instance->m_pRoomNext)
        order.push_back(instance);
    return order;
}
} // namespace

TEST(Step, PassesRunInOrderAfterTheInstancesMoveOn)
{
    StepGame g;
    CInstance* instance = g.game.room->CreateInstance(10, 10, 0);
    // An alarm of 1 runs out in the first step and does not fire again in the second.
    instance->SetAlarm(0, 1);
    instance->SetHSpeed(-15.0f);
    Run_Step();
    // The move takes x from 10 to 10 - 15 = -5, so Outside Room (40) comes after the step event
    // and before end step. The second step logs no 40, since the instance was outside already.
    EXPECT_EQ(TestLogValues(), (std::vector<double>{1, 20, 2, 40, 3}));
    EXPECT_EQ(instance->m_xPrevious, 10.0f);
    EXPECT_EQ(instance->m_x, -5.0f);
    TestLog().clear();
    Run_Step();
    EXPECT_EQ(TestLogValues(), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(instance->m_xPrevious, -5.0f);
}

TEST(Step, RoomChangeInBeginStepEndsTheStepAndTheFrame)
{
    StepGame g;
    CInstance* logged = g.game.room->CreateInstance(10, 10, 0);
    logged->SetAlarm(0, 1);
    g.game.room->CreateInstance(10, 10, 1);
    // Destroyed before the frame, this instance logs nothing, yet it stays in the active list
    // until it is reaped.
    Command_Destroy(g.game.room->CreateInstance(10, 10, 0));
    const int64_t frames = g_RunValues.frameCounter;
    Run_Frame();
    // Logged runs its begin step before Leaver asks for room 1. The later passes are then dropped:
    // the alarm stays at 1, the frame counter stands still and the destroyed instance still counts
    // among the 3.
    EXPECT_EQ(TestLogValues(), (std::vector<double>{1, 5}));
    EXPECT_EQ(Run_PendingRoom, 1);
    EXPECT_EQ(logged->GetAlarm(0), 1);
    EXPECT_EQ(g_RunValues.frameCounter, frames);
    EXPECT_EQ(g.game.room->m_activeCount, 3);
}

TEST(Step, FrameWithoutRoomChangeReapsAndCounts)
{
    StepGame g;
    g.game.room->CreateInstance(10, 10, 0);
    Command_Destroy(g.game.room->CreateInstance(10, 10, 0));
    const int64_t frames = g_RunValues.frameCounter;
    Run_Frame();
    // -1 means that no room change is pending. The frame then runs to its end, and reaping takes
    // the active count from 2 to 1.
    EXPECT_EQ(Run_PendingRoom, -1);
    EXPECT_EQ(g_RunValues.frameCounter, frames + 1);
    EXPECT_EQ(g.game.room->m_activeCount, 1);
}

TEST(Step, FrameRunsTheDrawEventsAfterTheStepInTheirOrder)
{
    StepGame g;
    CInstance* instance = g.game.room->CreateInstance(10, 10, 0);
    Run_Frame();
    // Pre-Draw, Draw Begin, Draw, Draw End, Post-Draw, Draw GUI Begin, Draw GUI, Draw GUI End.
    EXPECT_EQ(TestLogValues(), (std::vector<double>{1, 2, 3, 176, 172, 100, 173, 177, 174, 164, 175}));
    TestLog().clear();
    instance->m_instanceFlags &= ~INSTANCE_VISIBLE;
    Run_Frame();
    EXPECT_EQ(TestLogValues(), (std::vector<double>{1, 2, 3})) << "an invisible instance draws nothing";
}

TEST(Step, WindowResizeEventRunsOnceOnTheNextStep)
{
    StepGame g;
    g.game.room->CreateInstance(10, 10, 0);
    Run_SignalWindowResize();
    Run_Step();
    // The resize event runs ahead of begin step, and that one step uses up the signal.
    EXPECT_EQ(TestLogValues(), (std::vector<double>{65, 1, 2, 3}));
    TestLog().clear();
    Run_Step();
    EXPECT_EQ(TestLogValues(), (std::vector<double>{1, 2, 3}));
}

TEST(Step, DepthChangesKeepEqualDepthsInOrderAndPutTheChangedOneBehind)
{
    StepGame g;
    CRoom* room = g.game.room;
    CInstance* a = room->CreateInstanceDepth(0, 0, 0, 0);
    CInstance* b = room->CreateInstanceDepth(0, 0, 0, 0);
    CInstance* c = room->CreateInstanceDepth(0, 0, 5, 0);
    CInstance* d = room->CreateInstanceDepth(0, 0, 5, 0);
    ASSERT_EQ(ActiveOrder(room), (std::vector<CInstance*>{a, b, c, d}));
    // m_depth is a plain field, so writing it does not move the instance in the list. It has to be
    // queued in g_DepthChanges and the changes applied.
    a->m_depth = 5.0f;
    PointerList_AddUnique(&g_DepthChanges, a);
    Run_ApplyDeferredChanges();
    EXPECT_EQ(ActiveOrder(room), (std::vector<CInstance*>{b, c, d, a}));
    EXPECT_EQ(room->m_activeCount, 4);
    EXPECT_EQ(g_DepthChanges.count, 0);
    // Lower depths come first, and changes are applied in queue order: d goes in front of b, then
    // c goes behind d, its equal at -1. The depths in the final list are -1, -1, 0, 5.
    d->m_depth = -1.0f;
    c->m_depth = -1.0f;
    PointerList_AddUnique(&g_DepthChanges, d);
    PointerList_AddUnique(&g_DepthChanges, c);
    Run_ApplyDeferredChanges();
    EXPECT_EQ(ActiveOrder(room), (std::vector<CInstance*>{d, c, b, a}));
}
