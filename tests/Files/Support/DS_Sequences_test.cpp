/*
 * Drives the stack, queue and priority containers directly and checks both what they return and
 * how their slots lie afterwards. A string or array is built, stored and then freed locally, so
 * whatever is read back rests on the reference the container took itself. The small readers turn a
 * returned pointer into a plain number or string, with a marker for a missing value, so one
 * comparison covers null, kind and content.
 */
#include "support/TestValues.h"

#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures_GCProxy.h"
#include "Files/Support/Support_Data_Structures_Sequences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Yields -1 for a null pointer or a value of another kind. The numbers stored here are zero or
// more, so a failed lookup shows up as a mismatch.
double NumberAt(const RValue* value)
{
    return value != nullptr && RValue_Kind(*value) == KIND_NUMBER ? value->val : -1.0;
}

std::string TextAt(const RValue* value)
{
    if (value == nullptr || RValue_Kind(*value) != KIND_STRING || value->pRefString == nullptr)
        return "<none>";
    return value->pRefString->m_pText != nullptr ? value->pRefString->m_pText : "<null>";
}
} // namespace

TEST(DsStack, GrowsSixteenSlotsAtATimeAndPopsFromTheTop)
{
    CDS_Stack stack;
    for (int i = 0; i < 16; ++i)
        stack.Push(Number(i));
    EXPECT_EQ(stack.capacity, 16);
    // Sixteen values fill the first block exactly; the seventeenth is what forces the growth to
    // 32.
    stack.Push(Number(16));
    EXPECT_EQ(stack.capacity, 32);
    EXPECT_EQ(stack.Size(), 17);
    EXPECT_EQ(NumberAt(stack.Top()), 16);
    EXPECT_EQ(NumberAt(stack.Pop()), 16);
    EXPECT_EQ(NumberAt(stack.Pop()), 15);
    EXPECT_EQ(stack.Size(), 15);
    stack.Clear();
    EXPECT_TRUE(stack.Empty());
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.Top(), nullptr);
}

TEST(DsStack, PoppedStringStaysReadableAndAssignCopiesReferences)
{
    CDS_Stack stack;
    RValue text = Text("kept");
    stack.Push(text);
    RValue_Free(&text);
    CDS_Stack copy;
    copy.Assign(&stack);
    EXPECT_EQ(TextAt(stack.Pop()), "kept");
    stack.Clear();
    EXPECT_EQ(TextAt(copy.Top()), "kept");
    // Assigning to itself must not empty the target before reading from it: one entry stays one
    // entry.
    copy.Assign(&copy);
    EXPECT_EQ(copy.Size(), 1);
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
}

TEST(DsQueue, CompactsOnlyWhenMostSlotsLieBeforeTheHead)
{
    struct Case {
        int enqueued;
        int dequeued;
        int head;
        int tail;
    };
    // The first row compacts on its 17th dequeue: 17 used slots against 3 live ones, which move to
    // slots 0 to 2. The third stops at 16 used against 4 live and stays put, so a majority alone
    // is not enough. The last moves at its 18th dequeue; a move at the 17th would have ended with
    // head 1 and tail 17.
    const std::vector<Case> cases{{20, 17, 0, 3}, {40, 16, 16, 40}, {20, 16, 16, 20}, {34, 18, 0, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.enqueued) + " in, " + std::to_string(c.dequeued) + " out");
        CDS_Queue queue;
        for (int i = 0; i < c.enqueued; ++i)
            queue.Enqueue(Number(i));
        for (int i = 0; i < c.dequeued; ++i)
            EXPECT_EQ(NumberAt(queue.Dequeue()), i);
        EXPECT_EQ(queue.head, c.head);
        EXPECT_EQ(queue.tail, c.tail);
        EXPECT_EQ(queue.Size(), c.enqueued - c.dequeued);
        EXPECT_EQ(NumberAt(queue.Head()), c.dequeued);
        EXPECT_EQ(NumberAt(queue.Tail()), c.enqueued - 1);
    }
}

TEST(DsQueue, DequeuedValueSurvivesTheCompactionItCauses)
{
    CDS_Queue queue;
    for (int i = 0; i < 20; ++i) {
        RValue text = Text(std::to_string(i).c_str());
        queue.Enqueue(text);
        RValue_Free(&text);
    }
    for (int i = 0; i < 16; ++i)
        queue.Dequeue();
    // The 17th dequeue also moves "17" to "19" down to slots 0 to 2. Its result is read only after
    // that move, so it has to stay valid across it.
    const RValue* last = queue.Dequeue();
    EXPECT_EQ(queue.head, 0);
    EXPECT_EQ(TextAt(last), "16");
    EXPECT_EQ(TextAt(queue.Head()), "17");
    EXPECT_EQ(TextAt(queue.Tail()), "19");
}

TEST(DsPriority, TiesGoToTheEarliestEntryAndRemovalMovesTheLastPair)
{
    CDS_Priority priority;
    const char* names[] = {"a", "b", "c", "d"};
    const double priorities[] = {5, 9, 9, 1};
    for (int i = 0; i < 4; ++i) {
        RValue name = Text(names[i]);
        priority.Add(name, Number(priorities[i]));
        RValue_Free(&name);
    }
    EXPECT_EQ(TextAt(priority.FindMax()), "b");
    EXPECT_EQ(TextAt(priority.FindMin()), "d");
    RValue removed{};
    RValue_SetUndefined(&removed);
    // Removes slot 1 and fills the hole with the last pair, so a, b, c, d becomes a, d, c with
    // priorities 5, 1, 9. Insertion order is not kept after a removal.
    priority.DeleteMax(&removed);
    EXPECT_EQ(TextAt(&removed), "b");
    EXPECT_EQ(TextAt(&priority.values[0]), "a");
    EXPECT_EQ(TextAt(&priority.values[1]), "d");
    EXPECT_EQ(TextAt(&priority.values[2]), "c");
    EXPECT_EQ(TextAt(priority.FindMax()), "c");
    priority.DeleteMin(&removed);
    EXPECT_EQ(TextAt(&removed), "d");
    priority.Clear();
    // With nothing stored the output is still written: it becomes the number 0 in place of the
    // string "d".
    priority.DeleteMax(&removed);
    EXPECT_EQ(RValue_Kind(removed), KIND_NUMBER);
    EXPECT_EQ(removed.val, 0);
    EXPECT_EQ(priority.FindMin(), nullptr);
}

TEST(DsPriority, ChangeAndDeleteTouchOnlyTheFirstEqualValue)
{
    CDS_Priority priority;
    priority.Add(Number(7), Number(1));
    priority.Add(Number(7), Number(2));
    priority.Add(Number(8), Number(3));
    priority.ChangePriority(Number(7), Number(10));
    EXPECT_EQ(priority.priorities[0].val, 10);
    EXPECT_EQ(priority.priorities[1].val, 2);
    EXPECT_EQ(NumberAt(priority.FindPriority(Number(8))), 3);
    EXPECT_EQ(priority.FindPriority(Number(9)), nullptr);
    // Slot 0 goes and the last pair (8, 3) takes its place, leaving (8, 3) and (7, 2).
    priority.DeleteValue(Number(7));
    EXPECT_EQ(priority.Size(), 2);
    EXPECT_EQ(NumberAt(&priority.values[0]), 8);
    EXPECT_EQ(NumberAt(&priority.priorities[1]), 2);
    priority.DeleteValue(Number(9));
    EXPECT_EQ(priority.Size(), 2);
    CDS_Priority copy;
    copy.Assign(&priority);
    EXPECT_EQ(NumberAt(copy.FindMax()), 8);
    EXPECT_EQ(copy.Size(), 2);
}

TEST(DsSequenceProxy, MadeByTheFirstTrackedStoreAndDroppedByClear)
{
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority priority;
    stack.Push(Number(1));
    RValue text = Text("t");
    queue.Enqueue(text);
    RValue_Free(&text);
    priority.Add(Number(1), Number(2));
    EXPECT_EQ(stack.proxy, nullptr);
    EXPECT_EQ(queue.proxy, nullptr);
    EXPECT_EQ(priority.proxy, nullptr);
    RValue array = ArrayOf({Number(1)});
    stack.Push(array);
    queue.Enqueue(array);
    priority.Add(Number(3), array);
    RValue_Free(&array);
    ASSERT_NE(stack.proxy, nullptr);
    EXPECT_EQ(stack.proxy->m_kind, 3);
    ASSERT_NE(queue.proxy, nullptr);
    EXPECT_EQ(queue.proxy->m_kind, 4);
    ASSERT_NE(priority.proxy, nullptr);
    EXPECT_EQ(priority.proxy->m_kind, 6);
    CDS_Stack copy;
    copy.Assign(&stack);
    EXPECT_NE(copy.proxy, nullptr);
    // Kept because Clear resets the member to null. The old object is still read afterwards, so
    // Clear has to mark it with -1 rather than free it on the spot.
    DS_GCProxy* old = stack.proxy;
    stack.Clear();
    EXPECT_EQ(stack.proxy, nullptr);
    EXPECT_EQ(old->m_kind, -1);
    queue.Clear();
    priority.Clear();
    copy.Clear();
}
