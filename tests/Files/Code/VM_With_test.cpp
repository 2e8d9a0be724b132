#include "Files/Code/VM_Error.h"
#include "Files/Object/Object_WithList.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Main.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
std::vector<CInstance*> Taken(WithList* list)
{
    std::vector<CInstance*> taken;
    while (CInstance* instance = WithList_TakeFirst(list))
        taken.push_back(instance);
    return taken;
}

std::vector<int32_t> LoggedSelves()
{
    std::vector<int32_t> selves;
    for (const TestLogEntry& entry : TestLog())
        selves.push_back(entry.self);
    return selves;
}
} // namespace

TEST(WithList, AppendMovesBetweenListsAndAppendUnlessPresentKeepsThePlace)
{
    WithList a;
    WithList b;
    auto owned = std::make_unique<CInstance[]>(3);
    CInstance& x = owned[0];
    CInstance& y = owned[1];
    CInstance& z = owned[2];
    for (CInstance* instance : {&x, &y, &z})
        WithList_Append(&a, instance);
    WithList_Append(&b, &y);
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(b.count, 1);
    EXPECT_EQ(y.m_withNode.list, &b);
    EXPECT_TRUE(WithList_AppendUnlessPresent(&a, &x));
    EXPECT_FALSE(WithList_AppendUnlessPresent(&a, &y));
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(Taken(&a), (std::vector<CInstance*>{&x, &z, &y}));
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(x.m_withNode.list, nullptr);
    EXPECT_TRUE(Taken(&b).empty());
    auto gone = std::make_unique<CInstance>();
    WithList_Append(&a, &x);
    WithList_Append(&a, gone.get());
    WithList_Append(&a, &z);
    gone.reset(); // a freed instance leaves the list
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(Taken(&a), (std::vector<CInstance*>{&x, &z}));
}

TEST(WithBlocks, ObjectTargetVisitsActiveDescendantsAndPendingInstancesOnce)
{
    // Objects: 0 parent, 1 its child, 2 plain, 3 the runner, whose user event 0 is
    // with (parent) test_log(1).
    InstanceGame game(".code with_parent\n"
                      "    push.i 0\n"
                      "    pushenv done\n"
                      "again:\n" +
                      ZasmCall("test_log", {1}) +
                      "done:\n"
                      "    popenv again\n"
                      "    exit.i\n");
    ObjectEntry parent;
    parent.name = "Parent";
    ObjectEntry child;
    child.name = "Child";
    child.parent = 0;
    ObjectEntry plain;
    plain.name = "Plain";
    ObjectEntry runner;
    runner.name = "Runner";
    runner.events = {game.Event(EVENT_OTHER, EVENT_OTHER_USER0, "with_parent")};
    game.objects = {parent, child, plain, runner};
    ASSERT_TRUE(game.Load());
    CInstance* first = game.room->CreateInstance(0, 0, 0);
    CInstance* changedToParent = game.room->CreateInstance(0, 0, 1);
    CInstance* deactivated = game.room->CreateInstance(0, 0, 0);
    CInstance* changedToChild = game.room->CreateInstance(0, 0, 2);
    CInstance* reactivated = game.room->CreateInstance(0, 0, 0);
    CInstance* run = game.room->CreateInstance(0, 0, 3);
    // Deactivated in an earlier step: off the object's lists; activated again in this one.
    reactivated->Deactivate();
    CRoom::UpdateActiveLists(game.room);
    reactivated->Activate();
    deactivated->Deactivate();
    // Still on the parent's descendant list, and on the changed list as well: visited once.
    changedToParent->SetObjectIndex(0);
    // Only on the changed list, as a descendant of the parent now.
    changedToChild->SetObjectIndex(1);

    PerformInstanceEvent(run, run, EVENT_OTHER, EVENT_OTHER_USER0);
    // Gathered as first, changedToParent, changedToChild, reactivated; four are visited from the
    // last backwards.
    EXPECT_EQ(LoggedSelves(),
              (std::vector<int32_t>{reactivated->m_id, changedToChild->m_id, changedToParent->m_id, first->m_id}));
    EXPECT_EQ(g_WithList.count, 0);
    for (CInstance* instance : {first, changedToParent, deactivated, changedToChild, reactivated})
        EXPECT_EQ(instance->m_withNode.list, nullptr);
}

TEST(WithBlocks, ValueThatHoldsNoInstanceSkipsTheBlockWhenItsErrorIsOnlyCounted)
{
    // with ([7]) test_log(1): an array is no with target; its error raised with errors held back
    // must still leave the block unrun, or the block would run on the array as its self.
    InstanceGame game(".code with_array\n"
                      "    push.i 7\n"
                      "    conv.i.v\n"
                      "    push.i 0\n"
                      "    pop.v.v self.list[]\n"
                      "    push.v self.list\n"
                      "    push.i -9\n"
                      "    pushenv done\n"
                      "again:\n" +
                      ZasmCall("test_log", {1}) +
                      "done:\n"
                      "    popenv again\n" +
                      ZasmCall("test_log", {2}) + "    exit.i\n");
    ObjectEntry runner;
    runner.name = "Runner";
    runner.events = {game.Event(EVENT_OTHER, EVENT_OTHER_USER0, "with_array")};
    game.objects = {runner};
    ASSERT_TRUE(game.Load());
    CInstance* run = game.room->CreateInstance(0, 0, 0);
    const bool suppressed = g_ErrorsSuppressed;
    const bool flagged = g_ErrorFlag;
    g_ErrorsSuppressed = true;
    g_ErrorFlag = false;
    PerformInstanceEvent(run, run, EVENT_OTHER, EVENT_OTHER_USER0);
    const bool raised = g_ErrorFlag;
    g_ErrorsSuppressed = suppressed;
    g_ErrorFlag = flagged;
    EXPECT_TRUE(raised);
    ASSERT_EQ(TestLog().size(), 1u);
    EXPECT_EQ(TestLog()[0].self, run->m_id);
    EXPECT_EQ(TestLog()[0].value, 2);
}
