/*
 * Drives the stack, queue and priority built-ins by name and checks results, errors and the reuse
 * of ids. Longer sequences go through RunDsScript as tables of steps run on one id, where each
 * step depends on what the earlier ones left behind, so rows cannot be reordered freely. Tests
 * that expect an error use CallBuiltin and look at the errors it collected, while the others read
 * the result of Run directly.
 */
#include "DsFamilyFixture.h"
#include "support/BuiltinHarness.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_Data_Structures.h"
#include "support/ExpectedResult.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class DsSequenceBuiltins : public DsFamilyTest {
protected:
    // Returns the new id as a double, the form in which later calls pass it back as an argument.
    static double Create(const char* name) { return Run(name).Number(); }
};
} // namespace

TEST_F(DsSequenceBuiltins, StackPushesSeveralValuesAndPopsThemLastFirst)
{
    const double s = Create("ds_stack_create");
    // Each row holds the built-in, the arguments that follow the id, and the expected result.
    // Pushing 1, "two" and 3 in one call leaves 3 on top, so two pops give 3 and "two" and leave a
    // size of 1.
    RunDsScript(s, {
                       {"ds_stack_empty", {}, Num(1)},
                       {"ds_stack_top", {}, Undef()},
                       {"ds_stack_pop", {}, Undef()},
                       {"ds_stack_push", {1, "two", 3}, Undef()},
                       {"ds_stack_size", {}, Num(3)},
                       {"ds_stack_empty", {}, Num(0)},
                       {"ds_stack_top", {}, Num(3)},
                       {"ds_stack_pop", {}, Num(3)},
                       {"ds_stack_pop", {}, Str("two")},
                       {"ds_stack_size", {}, Num(1)},
                       {"ds_stack_clear", {}, Undef()},
                       {"ds_stack_size", {}, Num(0)},
                   });
}

TEST_F(DsSequenceBuiltins, QueueHandsValuesBackInArrivalOrder)
{
    const double q = Create("ds_queue_create");
    // An enqueue without values is accepted and the size stays 0. Later 1 and 2 arrive in one call
    // and "three" in another, so the head is 1, the tail is "three", and one dequeue leaves two
    // entries.
    RunDsScript(q, {
                       {"ds_queue_head", {}, Undef()},
                       {"ds_queue_tail", {}, Undef()},
                       {"ds_queue_dequeue", {}, Undef()},
                       {"ds_queue_enqueue", {}, Undef()},
                       {"ds_queue_size", {}, Num(0)},
                       {"ds_queue_enqueue", {1, 2}, Undef()},
                       {"ds_queue_enqueue", {"three"}, Undef()},
                       {"ds_queue_head", {}, Num(1)},
                       {"ds_queue_tail", {}, Str("three")},
                       {"ds_queue_dequeue", {}, Num(1)},
                       {"ds_queue_size", {}, Num(2)},
                       {"ds_queue_empty", {}, Num(0)},
                       {"ds_queue_clear", {}, Undef()},
                       {"ds_queue_empty", {}, Num(1)},
                   });
}

TEST_F(DsSequenceBuiltins, PriorityFindsAndRemovesByPriorityWithEarliestTies)
{
    const double p = Create("ds_priority_create");
    // On an empty structure the deletes answer the number 0 but the finds answer undefined. Later
    // "a" and "c" share priority 5, and delete_max takes "a" because it was added first. Raising
    // "b" from 1 to 9 makes it the maximum; deleting it leaves "c" as the only entry.
    RunDsScript(p, {
                       {"ds_priority_delete_max", {}, Num(0)},
                       {"ds_priority_delete_min", {}, Num(0)},
                       {"ds_priority_find_max", {}, Undef()},
                       {"ds_priority_find_min", {}, Undef()},
                       {"ds_priority_add", {"a", 5}, Undef()},
                       {"ds_priority_add", {"b", 1}, Undef()},
                       {"ds_priority_find_min", {}, Str("b")},
                       {"ds_priority_find_max", {}, Str("a")},
                       {"ds_priority_find_priority", {"a"}, Num(5)},
                       {"ds_priority_find_priority", {"zz"}, Undef()},
                       {"ds_priority_add", {"c", 5}, Undef()},
                       {"ds_priority_delete_max", {}, Str("a")},
                       {"ds_priority_find_max", {}, Str("c")},
                       {"ds_priority_change_priority", {"b", 9}, Undef()},
                       {"ds_priority_find_max", {}, Str("b")},
                       {"ds_priority_delete_value", {"b"}, Undef()},
                       {"ds_priority_size", {}, Num(1)},
                       {"ds_priority_delete_min", {}, Str("c")},
                       {"ds_priority_empty", {}, Num(1)},
                   });
}

TEST_F(DsSequenceBuiltins, CopyMakesAnIndependentDuplicate)
{
    struct Case {
        const char* create;
        const char* add;
        const char* copy;
        const char* size;
        const char* clear;
        double entries; // push and enqueue store both arguments, add one pair
    };
    const std::vector<Case> cases{
        {"ds_stack_create", "ds_stack_push", "ds_stack_copy", "ds_stack_size", "ds_stack_clear", 4},
        {"ds_queue_create", "ds_queue_enqueue", "ds_queue_copy", "ds_queue_size", "ds_queue_clear", 4},
        {"ds_priority_create", "ds_priority_add", "ds_priority_copy", "ds_priority_size", "ds_priority_clear", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create);
        const double source = Create(c.create);
        const double target = Create(c.create);
        Run(c.add, {source, "x", 1});
        Run(c.add, {source, "y", 2});
        // The target comes first and the source second.
        Run(c.copy, {target, source});
        // Clearing the source after the copy exposes shared storage: the target must still report
        // all its entries.
        Run(c.clear, {source});
        EXPECT_EQ(Run(c.size, {target}).Number(), c.entries);
        EXPECT_EQ(Run(c.size, {source}).Number(), 0);
    }
}

TEST_F(DsSequenceBuiltins, BadAndDestroyedIdsAreErrorsAndIdsAreReused)
{
    const char* const kinds[][3] = {
        {"ds_stack_create", "ds_stack_destroy", "ds_stack_size"},
        {"ds_queue_create", "ds_queue_destroy", "ds_queue_size"},
        {"ds_priority_create", "ds_priority_destroy", "ds_priority_size"},
    };
    // Every kind is expected to start at 0 again, which shows that the kinds number their ids
    // separately.
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind[0]);
        EXPECT_EQ(Create(kind[0]), 0);
        EXPECT_EQ(Create(kind[0]), 1);
        EXPECT_EQ(Create(kind[0]), 2);
        // Removing the middle id leaves a gap between the live ids 0 and 2.
        Run(kind[1], {1});
        // These are the destroyed id, a negative one, the first id past those created, and one far
        // beyond them.
        for (const BuiltinArg& bad : {BuiltinArg(1), BuiltinArg(-1), BuiltinArg(3), BuiltinArg(20)}) {
            BuiltinCall size = CallBuiltin(kind[2], {bad});
            // Stops the test here if no error came, since errors[0] would then read past the end
            // of an empty vector.
            ASSERT_EQ(size.errors.size(), 1u);
            EXPECT_EQ(size.errors[0], kDsMissing);
            EXPECT_EQ(size.Kind(), KIND_UNDEFINED);
            // Destroying a bad id must leave the bookkeeping alone. If the second destroy of 1
            // counted as another free slot, the creates below would not give 1 and then 3.
            BuiltinCall destroy = CallBuiltin(kind[1], {bad});
            ASSERT_EQ(destroy.errors.size(), 1u);
            EXPECT_EQ(destroy.errors[0], kDsMissing);
        }
        // The gap at 1 is filled first. With 0, 1 and 2 in use again, the next create moves on to
        // 3.
        EXPECT_EQ(Create(kind[0]), 1);
        EXPECT_EQ(Create(kind[0]), 3);
    }
}

TEST_F(DsSequenceBuiltins, ArgumentRulesForPushEnqueueAndCopy)
{
    const double s = Create("ds_stack_create");
    const double q = Create("ds_queue_create");
    // A push with nothing but the id raises the missing-structure error even though the stack
    // exists, whereas the same form of enqueue below is accepted.
    BuiltinCall push = CallBuiltin("ds_stack_push", {s});
    ASSERT_EQ(push.errors.size(), 1u);
    EXPECT_EQ(push.errors[0], kDsMissing);
    EXPECT_TRUE(CallBuiltin("ds_queue_enqueue", {q}).errors.empty());
    // No value is given here either, so the error shows that the id is checked even when there is
    // nothing to add.
    BuiltinCall badEnqueue = CallBuiltin("ds_queue_enqueue", {7});
    ASSERT_EQ(badEnqueue.errors.size(), 1u);
    EXPECT_EQ(badEnqueue.errors[0], kDsMissing);
    // The target s exists, so the error can only come from source 5.
    BuiltinCall badSource = CallBuiltin("ds_stack_copy", {s, 5});
    ASSERT_EQ(badSource.errors.size(), 1u);
    EXPECT_EQ(badSource.errors[0], kDsMissing);
    Run("ds_stack_push", {s, 4});
    // Copying a stack onto itself must keep its content. Emptying the target before reading the
    // source would lose the 4.
    Run("ds_stack_copy", {s, s});
    EXPECT_EQ(Run("ds_stack_top", {s}).Number(), 4);
}

TEST_F(DsSequenceBuiltins, ExistsLooksInTheTableOfTheKind)
{
    Create("ds_stack_create");
    struct Case {
        double id;
        double kind;
        double expected;
    };
    // Only stack 0 exists, so just the pair of id 0 and kind 3 is found. Kinds 4 and 6 look in
    // tables that are still empty, the kinds 0 and 7 also answer 0, and the last two rows ask for
    // stack ids that were not created.
    const std::vector<Case> cases{{0, 3, 1}, {0, 4, 0}, {0, 6, 0},  {0, 1, 0},
                                  {0, 0, 0}, {0, 7, 0}, {-1, 3, 0}, {1, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " of kind " + std::to_string(c.kind));
        EXPECT_EQ(Run("ds_exists", {c.id, c.kind}).Number(), c.expected);
    }
    // The same question about id 0 and kind 6 was answered with 0 above and must now give 1.
    Create("ds_priority_create");
    EXPECT_EQ(Run("ds_exists", {0, 6}).Number(), 1);
}

TEST_F(DsSequenceBuiltins, PrecisionDecidesWhichPrioritiesTie)
{
    const double p = Create("ds_priority_create");
    Run("ds_priority_add", {p, "first", 1.0});
    Run("ds_priority_add", {p, "second", 1.0005});
    EXPECT_EQ(Run("ds_priority_find_max", {p}).Text(), "second");
    // The priorities differ by 0.0005, which is within 0.001, so they now tie and the earlier
    // entry wins. The minus sign does not prevent the tie.
    Run("ds_set_precision", {-0.001});
    EXPECT_EQ(Run("ds_priority_find_max", {p}).Text(), "first");
    // The precision is set without an id, so it is not bound to this one structure. A tiny value
    // keeps later tests from seeing close priorities as ties.
    Run("ds_set_precision", {1e-8});
}
