/*
 * Loads small games with timelines and checks lookups, stepping, looping, editing and the
 * rejection of damaged data. Each moment's code logs its own number, so the log shows which
 * moments a step ran and in what order. A test adds its timelines before Load, then makes an
 * instance that follows one, and calls TimeLine_Step to move it. The table of timelines is global,
 * so it reflects the latest load.
 */
#include "Files/Room/Room_CreateInstance.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Current.h"
#include "Files/Run/Run_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "support/GameFileReader.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// Timeline 0 "tl_main": moments at 0, 10 and 20 logging 100, 110 and 120.
InstanceGame* MakeGame(const std::string& extra = "")
{
    // The extra code is joined to the program here because game->Code refers to entries by name,
    // so a test can hang them on timelines of its own. The caller owns the returned game.
    auto* game =
        new InstanceGame(ZasmLogEntry("m0", 100) + ZasmLogEntry("m10", 110) + ZasmLogEntry("m20", 120) + extra);
    ObjectEntry runner;
    runner.name = "runner";
    game->objects = {runner};
    game->timelines = {
        TimeLineEntry{"tl_main", {{0, game->Code("m0")}, {10, game->Code("m10")}, {20, game->Code("m20")}}}};
    return game;
}

// Needs a loaded game, since it creates an instance of object 0. It leaves timelinePrevious as
// creation set it, which matters for a stopped timeline.
CInstance* Follow(float position, float speed, bool loop = false)
{
    CInstance* instance = Command_CreateInstanceDepth(0, 0, 0, 0);
    instance->PathAndTimeline()->timelineIndex = 0;
    instance->PathAndTimeline()->timelinePosition = position;
    instance->PathAndTimeline()->timelineSpeed = speed;
    instance->m_instanceFlags |= INSTANCE_TIMELINE_RUNNING | (loop ? INSTANCE_TIMELINE_LOOP : 0);
    return instance;
}
} // namespace

TEST(TimeLines, LoadAndAnswerLookups)
{
    std::unique_ptr<InstanceGame> game(MakeGame());
    // An empty entry still takes up index 1, so tl_empty lands at index 2 and the total is 3.
    game->timelines.push_back(std::nullopt);
    game->timelines.push_back(TimeLineEntry{"tl_empty", {}});
    ASSERT_TRUE(game->Load());
    EXPECT_EQ(TimeLine_Count(), 3);
    EXPECT_EQ(TimeLine_CountUsed(), 2) << "the empty entry is no timeline";
    EXPECT_STREQ(TimeLine_GetName(0), "tl_main");
    EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
    EXPECT_STREQ(TimeLine_GetName(7), "<undefined>");
    EXPECT_EQ(TimeLine_Find("tl_empty"), 2);
    EXPECT_EQ(TimeLine_Find("tl"), -1);
    const CTimeLine* t = TimeLine_Data(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetMomentCount(), 3);
    EXPECT_EQ(t->GetTime(2), 20);
    // Indexes outside the list answer 0, which is also a valid time, so callers must check the
    // index against the count first.
    EXPECT_EQ(t->GetTime(3), 0);
    EXPECT_EQ(t->GetEvent(-1), 0u);
    struct Case {
        double time;
        int32_t after;
        int32_t before;
    };
    // After gives the first moment at or past the time, before the last one at or ahead of it; an
    // exact hit gives the same index for both. With no match they give the moment count and -1:
    // time 21 yields 3 and 2.
    const Case cases[] = {{-1, 0, -1}, {0, 0, 0}, {5, 1, 0}, {10, 1, 1}, {20, 2, 2}, {21, 3, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.time);
        EXPECT_EQ(t->FindMomentAfter(k.time), k.after);
        EXPECT_EQ(t->FindMomentBefore(k.time), k.before);
    }
    EXPECT_EQ(TimeLine_Data(2)->FindMomentAfter(3), 0);
    EXPECT_EQ(TimeLine_Data(2)->FindMomentBefore(3), -1);
    EXPECT_EQ(t->FindMoment(10), 1);
    EXPECT_EQ(t->FindMoment(11), -1);
    EXPECT_EQ(TimeLine_Add(), 3);
    // The generated name carries the index of the new slot.
    EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");
}

TEST(TimeLines, StepsRunTheMomentsTheyPass)
{
    // A moving step covers the span from the old position up to but not including the new one.
    // Speed 5 from 8 covers 8 to 13 and runs 10; speed -10 from 20 stops at 10 without running it,
    // leaving it for the next step.
    struct Case {
        const char* what;
        float position;
        float speed;
        int steps;
        std::vector<double> ran;
        float end;
    };
    const Case cases[] = {
        {"speed 1 from 0: 0 at once, 10 on the eleventh step", 0, 1, 11, {100, 110}, 11},
        {"speed 5 from 8 runs the moment at 10", 8, 5, 1, {110}, 13},
        {"speed -10 from 20 runs 20 but not 10", 20, -10, 1, {120}, 10},
        {"stopped at 10 catches up the moment at 0 once", 10, 0, 2, {100}, 10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::unique_ptr<InstanceGame> game(MakeGame());
        ASSERT_TRUE(game->Load());
        CInstance* instance = Follow(k.position, k.speed);
        // Creating the instance may log too, so the log is emptied just before stepping.
        TestLog().clear();
        for (int i = 0; i < k.steps; ++i)
            TimeLine_Step();
        EXPECT_EQ(TestLogValues(), k.ran);
        EXPECT_FLOAT_EQ(instance->GetTimelinePosition(), k.end);
    }
}

TEST(TimeLines, MomentsRunAsTheirOwnEventAndMayMoveThePosition)
{
    // The moment's code sets the position to 3 while the step is still handling the instance at 5.
    std::unique_ptr<InstanceGame> game(MakeGame(ZasmLogEntry("jump", 130, ZasmCall("test_set_position", {3}))));
    game->timelines.push_back(TimeLineEntry{"tl_jump", {{5, game->Code("jump")}}});
    ASSERT_TRUE(game->Load());
    CInstance* instance = Follow(5, 1);
    instance->PathAndTimeline()->timelineIndex = 1;
    TestLog().clear();
    TimeLine_Step();
    ASSERT_EQ(TestLogValues(), (std::vector<double>{130}));
    EXPECT_EQ(TestLog()[0].eventType, EVENT_TIMELINE_MOMENT);
    // For a moment event the object field carries the timeline index and the event number carries
    // the moment's time.
    EXPECT_EQ(TestLog()[0].eventObject, 1);
    EXPECT_EQ(TestLog()[0].eventNumber, 5);
    // The moment's position stands; the speed is not added after it.
    EXPECT_FLOAT_EQ(instance->GetTimelinePosition(), 3);
    // While stopped, a moved position catches up the moments it skipped.
    instance->PathAndTimeline()->timelineIndex = 0;
    // A stopped timeline compares its position with the previous one: from 0 to 15 it runs the
    // moments at 0 and 10. The speed must be 0, as a moving timeline starts from its current
    // position.
    instance->PathAndTimeline()->timelinePrevious = 0;
    instance->PathAndTimeline()->timelineSpeed = 0;
    instance->PathAndTimeline()->timelinePosition = 15;
    TestLog().clear();
    TimeLine_Step();
    EXPECT_EQ(TestLogValues(), (std::vector<double>{100, 110}));
}

TEST(TimeLines, LoopingWrapsPastTheEnds)
{
    std::unique_ptr<InstanceGame> game(MakeGame());
    ASSERT_TRUE(game->Load());
    // The length is the time of the last moment, here 20. Moving on to 21 passes it and restarts
    // at 0.
    CInstance* forward = Follow(20, 1, true);
    CInstance* backward = Follow(0.5f, -1, true);
    TimeLine_Step();
    EXPECT_FLOAT_EQ(forward->GetTimelinePosition(), 0);
    // 0.5 - 1 = -0.5 is below the start, and the position goes to 20 itself, not to 19.5.
    EXPECT_FLOAT_EQ(backward->GetTimelinePosition(), 20);
    // Only running instances that are not destroyed, with a timeline, take part.
    CInstance* stopped = Follow(0, 1);
    stopped->m_instanceFlags &= ~INSTANCE_TIMELINE_RUNNING;
    CInstance* destroyed = Follow(0, 1);
    destroyed->m_instanceFlags |= INSTANCE_DESTROYED;
    TimeLine_Step();
    EXPECT_FLOAT_EQ(stopped->GetTimelinePosition(), 0);
    EXPECT_FLOAT_EQ(destroyed->GetTimelinePosition(), 0);
}

TEST(TimeLines, ClearingAndAddingMomentsLeaveOneMomentPerStep)
{
    std::unique_ptr<InstanceGame> game(MakeGame());
    ASSERT_TRUE(game->Load());
    CTimeLine* t = TimeLine_Data(0);
    t->ClearMoment(10);
    ASSERT_EQ(t->GetMomentCount(), 2);
    EXPECT_EQ(t->GetTime(1), 20);
    // No moment exists at 11, so clearing it changes nothing.
    t->ClearMoment(11);
    EXPECT_EQ(t->GetMomentCount(), 2);
    // Adding at 20 after the clear replaces what runs at 20: one moment, the script.
    if (t->FindMoment(20) < 0)
        t->AddMomentScript(20, 7);
    else
        t->SetMomentScript(20, 7);
    ASSERT_EQ(t->GetMomentCount(), 2);
    // A script is stored as an odd number, twice its index plus one: script 7 gives 15 and script
    // 2 gives 5.
    EXPECT_EQ(t->GetEvent(1), 15u);
    // Added out of order on purpose of the check below: the list must stay sorted by time, because
    // the lookups for the next and previous moment rely on it.
    t->AddMomentScript(30, 1);
    t->AddMomentScript(5, 2);
    t->AddMomentScript(5, 9); // a step that has a moment is left alone
    ASSERT_EQ(t->GetMomentCount(), 4);
    const int32_t times[] = {0, 5, 20, 30};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(t->GetTime(i), times[i]);
    EXPECT_EQ(t->GetEvent(1), 5u);
    t->Clear();
    EXPECT_EQ(t->GetMomentCount(), 0);
}

TEST(TimeLines, DeletingMovesTheLaterOnesDown)
{
    std::unique_ptr<InstanceGame> game(MakeGame());
    game->timelines.push_back(TimeLineEntry{"tl_b", {}});
    game->timelines.push_back(TimeLineEntry{"tl_c", {{1, game->Code("m0")}}});
    ASSERT_TRUE(game->Load());
    EXPECT_TRUE(TimeLine_Delete(1));
    EXPECT_STREQ(TimeLine_GetName(1), "tl_c");
    EXPECT_EQ(TimeLine_Data(1)->GetMomentCount(), 1);
    EXPECT_FALSE(TimeLine_Exists(2));
    // Deleting moves entries down but does not shrink the table, so the last slot stays behind
    // empty. Count is thus a bound for indexes, not the number of timelines.
    EXPECT_EQ(TimeLine_Count(), 3);
    EXPECT_EQ(TimeLine_CountUsed(), 2) << "the slot the deletion left is no timeline";
    // Index 2 is within the count but its slot is empty, so it is refused just like a negative
    // index.
    EXPECT_FALSE(TimeLine_Delete(2));
    EXPECT_FALSE(TimeLine_Delete(-1));
}

TEST(TimeLines, InitEmptiesTheTableAndItsNames)
{
    std::unique_ptr<InstanceGame> game(MakeGame());
    game->timelines.push_back(TimeLineEntry{"tl_b", {}});
    ASSERT_TRUE(game->Load());
    ASSERT_GT(TimeLine_Count(), 0);
    TimeLine_Init();
    EXPECT_EQ(TimeLine_Count(), 0);
    EXPECT_EQ(TimeLine_CountUsed(), 0);
    EXPECT_FALSE(TimeLine_Exists(0));
    EXPECT_EQ(TimeLine_Find("tl_b"), -1);
}

TEST(TimeLines, AMomentThatClearsItselfRunsToItsEnd)
{
    std::unique_ptr<InstanceGame> game(MakeGame());
    ASSERT_TRUE(game->Load());
    CInstance* instance = Follow(0, 1);
    // The moment's record is dropped while nothing runs; running it afterwards finds no moment.
    TestLog().clear();
    // The instance stands at 0 and the step passes over that time, but there is no longer a record
    // to run.
    TimeLine_Data(0)->ClearMoment(0);
    TimeLine_Step();
    EXPECT_TRUE(TestLog().empty());
    // Time 5 never had a moment and time 0 has just lost its own, so performing either directly
    // logs nothing.
    PerformTimelineMoment(instance, instance, 0, 5);
    Run_PendingRoom = 2;
    PerformTimelineMoment(instance, instance, 0, 0);
    // The pending room is global state and would carry over into later tests.
    Run_PendingRoom = -1;
    EXPECT_TRUE(TestLog().empty());
}

TEST(TimeLines, BrokenChunksFailTheLoad)
{
    std::unique_ptr<InstanceGame> game(MakeGame());
    // The unchanged game must load first, so that each failure below can be put down to the one
    // word altered.
    ASSERT_TRUE(game->Load());
    const std::vector<uint8_t> good = game->Bytes();
    const GameFileReader reader(good);
    ASSERT_TRUE(reader.Has("TMLN"));
    const uint32_t body = reader.Get("TMLN").body;
    uint32_t entry = 0;
    // The word at body + 4 is the position of the first timeline's entry, counted from the start
    // of the file, so it can index the byte vector directly.
    std::memcpy(&entry, &good[body + 4], 4);
    const std::pair<uint32_t, uint32_t> faults[] = {
        {body, 0x40000000u},      {body + 4, 0xFFFFFFF0u},   {entry, 0xFFFFFFF0u},
        {entry + 4, 0x10000000u}, {entry + 12, 0x7FFFFFFFu},
    };
    for (const auto& [at, value] : faults) {
        SCOPED_TRACE(at);
        // Each fault gets a fresh copy, so exactly one 32-bit word differs from the good file.
        std::vector<uint8_t> bad = good;
        std::memcpy(&bad[at], &value, 4);
        EXPECT_FALSE(game->LoadBytes(bad));
        // A failed load must not leave a half-filled table behind.
        EXPECT_EQ(TimeLine_Count(), 0);
    }
}
