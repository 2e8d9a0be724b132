/*
 * Checks the built-ins that turn data structures into hexadecimal text and back. Most tests build
 * the expected or the damaged text from I32 fields and ready-made number texts, in the order
 * version, count, then a kind and its data for each value. Good texts are read into a structure
 * and compared by content or by writing them again, while bad ones must raise an error and leave
 * the structure as it was. Older versions and the legacy form are covered for reading only.
 */
#include "DsTextForm.h"
#include "support/BuiltinHarness.h"
#include "support/TestValues.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_Data_Structures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
const char* const kMalformedStack =
    "ds_stack_read: the text is truncated or malformed; the data structure is unchanged";

using DsTextBuiltins = DsFamilyTest;

// An error fails the test, but the text is still returned because EXPECT does not stop the run.
std::string Write(const char* name, double id)
{
    BuiltinCall call = CallBuiltin(name, {id});
    EXPECT_TRUE(call.errors.empty());
    return call.Text();
}
} // namespace

TEST_F(DsTextBuiltins, StackWritesVersionCountAndValuesBottomFirst)
{
    const double s = CallBuiltin("ds_stack_create").Number();
    CallBuiltin("ds_stack_push", {s, 1, "a"});
    // The same bytes as a list of the same two values, under the stack's version 103.
    EXPECT_EQ(Write("ds_stack_write", s), "670000000200000000000000000000000000F03F010000000100000061");
    // Reading into a new stack and popping shows that the order survives: "a" was pushed last and
    // must come off first.
    const double copy = CallBuiltin("ds_stack_create").Number();
    EXPECT_TRUE(CallBuiltin("ds_stack_read", {copy, Write("ds_stack_write", s).c_str()}).errors.empty());
    EXPECT_EQ(CallBuiltin("ds_stack_pop", {copy}).Text(), "a");
    EXPECT_EQ(CallBuiltin("ds_stack_pop", {copy}).Number(), 1);
}

TEST_F(DsTextBuiltins, EveryKindRoundTripsThroughItsText)
{
    struct Case {
        const char* create;
        const char* add;
        const char* write;
        const char* read;
        const char* prefix; // the version the writer puts first
    };
    // The prefix is the version as a 32-bit number with its low byte first: 103 is 0x67 and gives
    // 67000000, 203 is 0xCB and gives CB000000.
    const std::vector<Case> cases{
        {"ds_stack_create", "ds_stack_push", "ds_stack_write", "ds_stack_read", "67000000"},
        {"ds_queue_create", "ds_queue_enqueue", "ds_queue_write", "ds_queue_read", "CB000000"},
        {"ds_list_create", "ds_list_add", "ds_list_write", "ds_list_read", "2F010000"},
        {"ds_priority_create", "ds_priority_add", "ds_priority_write", "ds_priority_read", "F7010000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create);
        const double id = CallBuiltin(c.create).Number();
        // The arrays are nested to test recursion, and 1 shifted left by 40 does not fit in 32
        // bits, so a shortened integer would change the text.
        RValue nested = ArrayOf({Number(1), Text("x"), ArrayOf({Raw(KIND_INT64, 1LL << 40)})});
        // For the stack, queue and list both arguments are values. For the priority kind the
        // second one is the priority, so -7 and "last" act as priorities there.
        CallBuiltin(c.add, {id, nested, Raw(KIND_INT32, -7)});
        CallBuiltin(c.add, {id, Raw(KIND_UNDEFINED), "last"});
        // Released before the write, so the structure has to keep the array alive through its own
        // reference.
        RValue_Free(&nested);
        const std::string text = Write(c.write, id);
        EXPECT_EQ(text.substr(0, 8), c.prefix);
        const double copy = CallBuiltin(c.create).Number();
        BuiltinCall read = CallBuiltin(c.read, {copy, text.c_str()});
        EXPECT_TRUE(read.errors.empty());
        // Comparing texts also catches a changed kind, such as the 32-bit -7 coming back as an
        // ordinary number.
        EXPECT_EQ(Write(c.write, copy), text);
    }
}

TEST_F(DsTextBuiltins, BadTextsAreErrorsAndLeaveTheStackAsItWas)
{
    const std::string header = I32(103);
    // Several texts promise more than they hold: a count of 0x7FFFFFFF is followed by a single
    // value, and a string of length 0x00FFFFFF by one byte. The reader has to measure such sizes
    // against the remaining data.
    const std::vector<DsBadText> cases{
        {"empty", "", true},
        {"unknown version", I32(104) + I32(0), false},
        {"cut in a value", header + I32(1) + I32(0) + kOne.substr(0, 8), true},
        {"count beyond the data", header + I32(0x7FFFFFFF) + I32(0) + kOne, true},
        {"negative count", header + I32(0xFFFFFFFF), true},
        {"string longer than the data", header + I32(1) + I32(1) + I32(0x00FFFFFF) + "61", true},
        {"array longer than the data", header + I32(1) + I32(2) + I32(1000000) + I32(0) + kOne, true},
        {"not hexadecimal", header + "ZZ" + I32(0), true},
    };
    for (const DsBadText& c : cases) {
        SCOPED_TRACE(c.what);
        const double s = CallBuiltin("ds_stack_create").Number();
        CallBuiltin("ds_stack_push", {s, "kept"});
        ExpectBadTextAnswer(CallBuiltin("ds_stack_read", {s, c.text.c_str()}), c, kMalformedStack);
        // Size and top together show that the old entry was not cleared and that no partly read
        // value was pushed.
        EXPECT_EQ(CallBuiltin("ds_stack_size", {s}).Number(), 1);
        EXPECT_EQ(CallBuiltin("ds_stack_top", {s}).Text(), "kept");
    }
}

TEST_F(DsTextBuiltins, QueueWhoseEntriesLieOutsideItsSlotsIsRefused)
{
    const double q = CallBuiltin("ds_queue_create").Number();
    CallBuiltin("ds_queue_enqueue", {q, 5});
    struct Case {
        int32_t tail, head, capacity;
    };
    // With a single slot, tail 3 lies past the end, head 1 lies past tail 0, and head -1 lies
    // before the first slot.
    for (const Case& c : std::vector<Case>{{3, 0, 1}, {0, 1, 1}, {1, -1, 1}}) {
        SCOPED_TRACE(std::to_string(c.tail) + "/" + std::to_string(c.head) + "/" + std::to_string(c.capacity));
        const std::string text = I32(203) + I32(c.tail) + I32(c.head) + I32(c.capacity) + I32(0) + kTwo;
        BuiltinCall read = CallBuiltin("ds_queue_read", {q, text.c_str()});
        ASSERT_EQ(read.errors.size(), 1u);
        EXPECT_EQ(CallBuiltin("ds_queue_head", {q}).Number(), 5);
    }
    // Tail 1 and head 0 describe one entry in the single slot. The read replaces the old content,
    // so the dequeue gives 2 and not the earlier 5.
    const std::string good = I32(203) + I32(1) + I32(0) + I32(1) + I32(0) + kTwo;
    EXPECT_TRUE(CallBuiltin("ds_queue_read", {q, good.c_str()}).errors.empty());
    EXPECT_EQ(CallBuiltin("ds_queue_dequeue", {q}).Number(), 2);
}

TEST_F(DsTextBuiltins, OlderVersionsAndTheLegacyFormRead)
{
    // One value on the stack in each case.
    const std::vector<DsOlderText> cases{
        {"102, one dimension", I32(102) + I32(1) + kArrayOneRow, {}, 2, 0},
        {"102, two rows", I32(102) + I32(1) + kArrayTwoRows, {}, 2, 0},
        {"101, rows", I32(101) + I32(1) + I32(2) + I32(1) + I32(1) + I32(0) + kTwo, {}, 1, 0},
        {"legacy number", I32(103) + I32(1) + I32(0) + kTwo + I32(0), {1}, -1, 2},
        {"legacy flag 0 reads the current form", I32(103) + I32(1) + I32(0) + kTwo, {0}, -1, 2},
    };
    for (const DsOlderText& c : cases) {
        SCOPED_TRACE(c.what);
        const double s = CallBuiltin("ds_stack_create").Number();
        EXPECT_TRUE(ReadDsText("ds_stack_read", s, c.text, c.extra).errors.empty());
        ExpectOlderTextValue(CallBuiltin("ds_stack_top", {s}), c);
    }
}

TEST_F(DsTextBuiltins, UnsupportedKindsTravelBareAndComeBackUndefined)
{
    const double s = CallBuiltin("ds_stack_create").Number();
    CallBuiltin("ds_stack_push", {s, Raw(KIND_NULL)});
    BuiltinCall write = CallBuiltin("ds_stack_write", {s});
    // Only the kind is written, with no data after it, yet the value still counts as one entry.
    EXPECT_EQ(write.Text(), I32(103) + I32(1) + I32(KIND_NULL));
    ASSERT_EQ(write.console.size(), 1u);
    EXPECT_EQ(write.console[0], "Attempting to WriteValue for unsupported type 12");
    // The stack is read back into itself. Its content is replaced, so the size below stays 1 and
    // does not become 2.
    BuiltinCall read = CallBuiltin("ds_stack_read", {s, write.Text().c_str()});
    ASSERT_EQ(read.console.size(), 1u);
    EXPECT_EQ(read.console[0], "Attempting to ReadValue for unsupported type 12");
    EXPECT_EQ(CallBuiltin("ds_stack_top", {s}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(CallBuiltin("ds_stack_size", {s}).Number(), 1);
}

TEST_F(DsTextBuiltins, AnArrayHoldingItselfIsWrittenOnce)
{
    const double s = CallBuiltin("ds_stack_create").Number();
    RValue outer = ArrayOf({Number(1)});
    RValue self{};
    RValue_Copy(&self, &outer);
    // Puts a second reference to the array into its own slot 1, which closes the cycle. Freeing
    // self afterwards drops only the extra handle.
    RValue_Copy(outer.pArray->ItemForWrite(1), &self);
    RValue_Free(&self);
    CallBuiltin("ds_stack_push", {s, outer});
    // The inner sight of the same array is written empty.
    EXPECT_EQ(Write("ds_stack_write", s), I32(103) + I32(1) + I32(2) + I32(2) + I32(0) + kOne + I32(2) + I32(0));
    // Overwrites the inner reference with the plain number from slot 0. Without this the array
    // would keep itself alive after outer is freed.
    RValue_Copy(outer.pArray->ItemForWrite(1), &outer.pArray->m_pItems[0]);
    RValue_Free(&outer);
}
