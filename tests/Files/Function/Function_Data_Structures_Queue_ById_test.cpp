/*
 * Exercises the queue functions that C++ code calls with a plain id, and checks them against the
 * ds_queue built-ins working on the same ids. Tests of stored content fill a queue from an array
 * of pairs, then empty it through Drain, which turns each entry into a short text so that a whole
 * queue compares as one vector of strings. The last test collects errors through a BuiltinCapture
 * to separate the ids that are ignored from those that raise an error.
 */
#include "DsFamilyFixture.h"
#include "support/BuiltinHarness.h"
#include "support/DsErrors.h"

#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Data_Structures_Queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class DsQueueById : public DsFamilyTest {
protected:
    // Dequeues every entry by id, each described as the test compares it.
    static std::vector<std::string> Drain(int32_t id)
    {
        std::vector<std::string> entries;
        // A negative id has size 0, so it gives an empty list instead of an endless loop.
        while (DsQueueSizeById(id) > 0) {
            RValue value{};
            DsQueueDequeueById(id, &value);
            entries.push_back(Describe(value));
            // Describe has already copied any text into its own string, so the value can be
            // released before the next pass.
            RValue_Free(&value);
        }
        return entries;
    }

    // The prefix keeps kinds apart: the number 1 gives "n:1" and the string "1" gives "s:1".
    // Numbers are cut to int, so 2.5 would also read "n:2".
    static std::string Describe(const RValue& value)
    {
        switch (RValue_Kind(value)) {
        case KIND_NUMBER:
            return "n:" + std::to_string(int(value.val));
        case KIND_STRING:
            return std::string("s:") + value.pRefString->m_pText;
        case KIND_PTR:
            return "p:" + std::to_string(reinterpret_cast<uintptr_t>(value.ptr));
        case KIND_UNDEFINED:
            return "undefined";
        default:
            return "kind " + std::to_string(RValue_Kind(value));
        }
    }
};
} // namespace

TEST_F(DsQueueById, CreateGivesTheIdsOfTheBuiltinAndTheQueueExists)
{
    const int32_t first = DsQueueCreate();
    const int32_t second = DsQueueCreate();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(Run("ds_exists", {second, 4}).Number(), 1.0);
    // The built-in continues after the two ids made by direct calls, so both ways of creating
    // share one numbering.
    EXPECT_EQ(Run("ds_queue_create").Number(), 2.0);
}

TEST_F(DsQueueById, TextPairsEnqueueTheTextOrElseTheNumberInOrder)
{
    const int32_t id = DsQueueCreate();
    // Only a null text selects the number. The empty text in the last pair is not null, so it is
    // stored as a string and drains as "s:", not "n:4".
    const DsQueueTextPair pairs[] = {{1, nullptr}, {2, "two"}, {3, nullptr}, {4, ""}};
    DsQueueEnqueuePairs(id, pairs);
    EXPECT_EQ(DsQueueSizeById(id), 4);
    EXPECT_EQ(Run("ds_queue_head", {id}).Number(), 1.0);
    EXPECT_EQ(Drain(id), (std::vector<std::string>{"n:1", "s:two", "n:3", "s:"}));
}

TEST_F(DsQueueById, PointerPairsEnqueueAPointerValueOrElseTheNumber)
{
    const int32_t id = DsQueueCreate();
    int target = 0;
    const uintptr_t address = reinterpret_cast<uintptr_t>(&target);
    const DsQueuePointerPair pairs[] = {{7, nullptr}, {8, &target}};
    DsQueueEnqueuePointerPairs(id, pairs);
    EXPECT_EQ(Drain(id), (std::vector<std::string>{"n:7", "p:" + std::to_string(address)}));
}

TEST_F(DsQueueById, ClearEmptiesTheQueueAndDequeueOfAnEmptyQueueIsUndefined)
{
    const int32_t id = DsQueueCreate();
    const DsQueueTextPair pairs[] = {{1, nullptr}, {2, nullptr}};
    DsQueueEnqueuePairs(id, pairs);
    DsQueueClearById(id);
    EXPECT_EQ(DsQueueSizeById(id), 0);
    RValue value{};
    // The value starts out holding a string, so a dequeue that left it untouched would show up as
    // "s:held before".
    KKSetString(&value, "held before");
    DsQueueDequeueById(id, &value);
    EXPECT_EQ(Describe(value), "undefined");
}

TEST_F(DsQueueById, NegativeIdsAreIgnoredByClearAndSizeAndOtherBadIdsRaiseTheBuiltinsError)
{
    DsQueueCreate();
    std::vector<std::string> errors;
    std::vector<std::string> console;
    {
        BuiltinCapture capture(&errors, &console);
        DsQueueClearById(-1);
        EXPECT_EQ(DsQueueSizeById(-3), 0);
    }
    EXPECT_TRUE(errors.empty());

    struct Case {
        const char* what;
        void (*call)();
    };
    const Case cases[] = {
        {"clear", [] { DsQueueClearById(5); }},
        {"size", [] { EXPECT_EQ(DsQueueSizeById(5), 0); }},
        {"dequeue",
         [] {
             RValue value{};
             // Here -1 is an error, although clear and size ignore it, and the value still ends up
             // undefined.
             DsQueueDequeueById(-1, &value);
             EXPECT_EQ(RValue_Kind(value), KIND_UNDEFINED);
         }},
        {"enqueue",
         [] {
             const DsQueueTextPair pairs[] = {{1, "lost"}};
             DsQueueEnqueuePairs(9, pairs);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so the comparison below demands exactly one error from this call
        // alone.
        errors.clear();
        {
            BuiltinCapture capture(&errors, &console);
            c.call();
        }
        EXPECT_EQ(errors, (std::vector<std::string>{kDsMissing}));
    }
}
