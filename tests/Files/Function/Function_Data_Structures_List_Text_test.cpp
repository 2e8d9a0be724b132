/*
 * Checks the hexadecimal text that ds_list_write gives and ds_list_read takes. Expected texts are
 * mostly put together from 32-bit pieces: a version, the number of entries, then a kind and a
 * value for each entry. The tests write a list and read it back, read older and legacy forms, and
 * feed in damaged texts. A good text replaces the whole list, marks included, and destroys what
 * marked entries named; a bad one must leave all of that alone.
 */
#include "DsTextForm.h"
#include "support/BuiltinHarness.h"
#include "support/TestValues.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Object.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_Data_Structures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
const char* const kMalformedList = "ds_list_read: the text is truncated or malformed; the data structure is unchanged";

using DsListText = DsFamilyTest;

// The check is non-fatal because GoogleTest's fatal assertions work only in functions that return
// nothing.
std::string Write(double id)
{
    BuiltinCall call = CallBuiltin("ds_list_write", {id});
    EXPECT_TRUE(call.errors.empty());
    return call.Text();
}
} // namespace

TEST_F(DsListText, ThePartsExampleWritesAndReadsBack)
{
    const double l = CreateList();
    CallBuiltin("ds_list_add", {l, 1, "a"});
    // Spelled out in full and not built from the helpers, so a mistake shared by the helpers and
    // the writer would still show.
    const std::string text = "2F0100000200000000000000000000000000F03F010000000100000061";
    EXPECT_EQ(Write(l), text);
    const double copy = CreateList();
    EXPECT_TRUE(CallBuiltin("ds_list_read", {copy, text.c_str()}).errors.empty());
    EXPECT_EQ(CallBuiltin("ds_list_find_value", {copy, 0}).Number(), 1);
    EXPECT_EQ(CallBuiltin("ds_list_find_value", {copy, 1}).Text(), "a");
    std::string lower = text;
    for (char& c : lower)
        c = char(tolower(c));
    EXPECT_TRUE(CallBuiltin("ds_list_read", {copy, lower.c_str()}).errors.empty()) << "lower-case digits read too";
    // The second read went into a list that already held both entries, so a size of 2 and not 4
    // shows that reading replaces them.
    EXPECT_EQ(CallBuiltin("ds_list_size", {copy}).Number(), 2);
}

TEST_F(DsListText, MarksAreNotWrittenAndReadingDestroysWhatTheOldEntriesNamed)
{
    const double inner = CreateList();
    const double l = CreateList();
    CallBuiltin("ds_list_add", {l, inner});
    CallBuiltin("ds_list_mark_as_list", {l, 0});
    // The entry is written as an ordinary number, the id of inner, with nothing to say that it was
    // marked as a list.
    EXPECT_EQ(Write(l), I32(303) + I32(1) + I32(0) + "0000000000000000");
    // Replaces the marked entry by the number 2, which must destroy inner just as clearing the
    // list would.
    EXPECT_TRUE(CallBuiltin("ds_list_read", {l, (I32(303) + I32(1) + I32(0) + kTwo).c_str()}).errors.empty());
    EXPECT_EQ(CallBuiltin("ds_exists", {inner, 2}).Number(), 0);
    EXPECT_EQ(CallBuiltin("ds_list_find_value", {l, 0}).Number(), 2);
    EXPECT_EQ(CallBuiltin("ds_list_is_list", {l, 0}).Number(), 0);
}

TEST_F(DsListText, BadTextsAreErrorsAndLeaveTheListAndWhatItNamesAsTheyWere)
{
    const std::string header = I32(303);
    // The lengths and counts claim far more than follows them: 1000 entries with one present, a
    // string of 0x7FFFFFFF bytes with one. They must be held against the data left before memory
    // is taken or a position moved. The count 0xFFFFFFFF is -1 as a signed number. The flag is
    // false for the two wrong versions and true for the other cases.
    const std::vector<DsBadText> cases{
        {"empty", "", true},
        {"version of another kind", I32(103) + I32(0), false},
        {"unknown version", I32(304) + I32(0), false},
        {"no count", header, true},
        {"cut in a value", header + I32(2) + I32(0) + kOne + I32(0) + kTwo.substr(0, 6), true},
        {"count beyond the data", header + I32(1000) + I32(0) + kOne, true},
        {"negative count", header + I32(0xFFFFFFFF), true},
        {"string longer than the data", header + I32(1) + I32(1) + I32(0x7FFFFFFF) + "61", true},
        {"array longer than the data", header + I32(1) + I32(2) + I32(50000000) + I32(0) + kOne, true},
        {"arrays nested past any sense",
         header + I32(1) +
             [] {
                 // Opens 200 arrays, each holding the next as its one element, so a reader that
                 // calls itself per level needs a limit on depth.
                 std::string nested;
                 for (int i = 0; i < 200; ++i)
                     nested += I32(2) + I32(1);
                 return nested + I32(5);
             }(),
         true},
        {"not hexadecimal", header + "G1" + I32(0), true},
    };
    for (const DsBadText& c : cases) {
        SCOPED_TRACE(c.what);
        // A marked entry and a plain text show whether a failed read had already emptied the list,
        // dropped the mark or destroyed inner.
        const double inner = CreateList();
        const double l = CreateList();
        CallBuiltin("ds_list_add", {l, inner, "kept"});
        CallBuiltin("ds_list_mark_as_list", {l, 0});
        ExpectBadTextAnswer(CallBuiltin("ds_list_read", {l, c.text.c_str()}), c, kMalformedList);
        EXPECT_EQ(CallBuiltin("ds_list_size", {l}).Number(), 2);
        EXPECT_EQ(CallBuiltin("ds_list_find_value", {l, 1}).Text(), "kept");
        EXPECT_EQ(CallBuiltin("ds_list_is_list", {l, 0}).Number(), 1);
        EXPECT_EQ(CallBuiltin("ds_exists", {inner, 2}).Number(), 1);
        // Takes the marked inner list with it, so the next case starts with both slots free.
        CallBuiltin("ds_list_destroy", {l});
    }
}

TEST_F(DsListText, OlderVersionsAndTheLegacyFormRead)
{
    // One value in the list in each case.
    const std::vector<DsOlderText> cases{
        {"302, one dimension", I32(302) + I32(1) + kArrayOneRow, {}, 2, 0},
        {"302, two rows", I32(302) + I32(1) + kArrayTwoRows, {}, 2, 0},
        {"301, rows", I32(301) + I32(1) + I32(2) + I32(1) + I32(1) + I32(0) + kTwo, {}, 1, 0},
        {"301 number", I32(301) + I32(1) + I32(0) + kTwo, {}, -1, 2},
        {"legacy: a number and a string follow every kind", I32(303) + I32(1) + I32(0) + kTwo + I32(0), {1}, -1, 2},
        {"legacy flag 0 reads the current form", I32(303) + I32(1) + I32(0) + kTwo, {0}, -1, 2},
    };
    for (const DsOlderText& c : cases) {
        SCOPED_TRACE(c.what);
        const double l = CreateList();
        EXPECT_TRUE(ReadDsText("ds_list_read", l, c.text, c.extra).errors.empty());
        // Fatal, because the check after it looks at entry 0.
        ASSERT_EQ(CallBuiltin("ds_list_size", {l}).Number(), 1);
        ExpectOlderTextValue(CallBuiltin("ds_list_find_value", {l, 0}), c);
    }
}

TEST_F(DsListText, AStructIsWrittenAsItsBareKindAndReadBackUndefined)
{
    const double l = CreateList();
    RValue object = Raw(KIND_OBJECT);
    object.pObj = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    CallBuiltin("ds_list_add", {l, object});
    BuiltinCall write = CallBuiltin("ds_list_write", {l});
    // The kind is written with no value behind it, so the reader has nothing to skip and takes the
    // entry as undefined.
    EXPECT_EQ(write.Text(), I32(303) + I32(1) + I32(KIND_OBJECT));
    ASSERT_EQ(write.console.size(), 1u);
    EXPECT_EQ(write.console[0], "Attempting to WriteValue for unsupported type 6");
    BuiltinCall read = CallBuiltin("ds_list_read", {l, write.Text().c_str()});
    ASSERT_EQ(read.console.size(), 1u);
    EXPECT_EQ(read.console[0], "Attempting to ReadValue for unsupported type 6");
    EXPECT_EQ(CallBuiltin("ds_list_find_value", {l, 0}).Kind(), KIND_UNDEFINED);
}
