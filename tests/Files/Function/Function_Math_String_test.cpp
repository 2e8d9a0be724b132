/*
 * Calls the string builtins by name with tables of arguments and compares the text or number that
 * comes back. Two helpers run the tables, one for each result kind, and also require that no error
 * was raised; calls that should fail are made directly, so their error lists can be examined.
 * Positions in the rows count from 1, and most builtins count UTF-8 characters, while the byte
 * builtins count bytes. Later tests cover malformed UTF-8, very large texts and arguments of the
 * wrong kind.
 */
#include "Files/Function/Function_Math_Fixture.h"
#include "support/BuiltinHarness.h"
#include "support/TestValues.h"

#include "Files/Code/Code_Array.h"
#include "support/NumericLimits.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {
// The expectation is a std::string, so results are compared by content and not by pointer.
struct TextResultCase {
    const char* name;
    std::vector<BuiltinArg> args;
    std::string expected;
};

struct NumberResultCase {
    const char* name;
    std::vector<BuiltinArg> args;
    double expected;
};

// Runs rows that should answer a string and raise nothing. A call that never took place ends the
// whole table, since there would be no result to read; other mismatches let the next row run.
void ExpectTexts(const std::vector<TextResultCase>& cases)
{
    for (const TextResultCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " -> " + c.expected);
        BuiltinCall call = CallBuiltin(c.name, c.args);
        ASSERT_TRUE(call.called);
        EXPECT_EQ(call.Kind(), KIND_STRING);
        EXPECT_EQ(call.Text(), c.expected);
        // front() is evaluated only when the check fails, and then the list is not empty.
        EXPECT_TRUE(call.errors.empty()) << call.errors.front();
    }
}

// The number counterpart of ExpectTexts. Values must match exactly, which suits the positions,
// lengths and character codes in its tables.
void ExpectNumbers(const std::vector<NumberResultCase>& cases)
{
    for (const NumberResultCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " -> " + std::to_string(c.expected));
        BuiltinCall call = CallBuiltin(c.name, c.args);
        ASSERT_TRUE(call.called);
        EXPECT_EQ(call.Kind(), KIND_NUMBER);
        EXPECT_EQ(call.Number(), c.expected);
        EXPECT_TRUE(call.errors.empty()) << call.errors.front();
    }
}

} // namespace

TEST_F(MathBuiltins, StringConversionsAndCharacters)
{
    // string_format's width covers the part before the point: 5 and 2 give four spaces, 3, the
    // point and two decimals, eight characters in all. It pads but never cuts, so 12345.678 with
    // width 2 keeps its digits. 1.5 and 2.5 both print as 2, the even neighbour. chr adds 128 to
    // the negative codes here, so -63 becomes 65, "A". ansi_char writes one byte and keeps the low
    // eight bits: 0x141 gives 0x41.
    ExpectTexts({
        {"string", {5}, "5"},
        {"string", {1.5}, "1.50"},
        {"string", {"abc"}, "abc"},
        {"string", {BuiltinArg::Raw(KIND_UNDEFINED)}, "undefined"},
        {"string", {BuiltinArg::Raw(KIND_INT64, -7)}, "-7"},
        {"string_format", {3.14159, 5, 2}, "    3.14"},
        {"string_format", {1.5, 0, 0}, "2"},
        {"string_format", {2.5, 0, 0}, "2"},
        {"string_format", {-1.5, 3, 1}, " -1.5"},
        {"string_format", {"text", 10, 3}, "text"},
        {"string_format", {12345.678, 2, 1}, "12345.7"},
        {"string_format", {0.125, -4, -2}, "0"},
        {"string_format", {1e20, 0, 2}, "100000000000000000000.00"},
        {"string_format", {kNaN, 4, 0}, " nan"},
        {"string_format", {-kInf, 0, 0}, "-inf"},
        {"chr", {65}, "A"},
        {"chr", {233}, "\xC3\xA9"},
        {"chr", {0x20AC}, "\xE2\x82\xAC"},
        {"chr", {0x1F600}, "\xF0\x9F\x98\x80"},
        {"chr", {0}, ""},
        {"chr", {-128}, ""},
        {"chr", {-63}, "A"},
        {"ansi_char", {233}, "\xE9"},
        {"ansi_char", {0x141}, "A"},
        {"ansi_char", {0}, ""},
    });
    // ord decodes the whole first character, not its first byte, so the two bytes C3 A9 give 233,
    // and what follows is ignored.
    ExpectNumbers({
        {"real", {"12.5"}, 12.5},
        {"real", {7}, 7},
        {"real", {BuiltinArg::Raw(KIND_INT64, 40)}, 40},
        {"ord", {"A"}, 65},
        {"ord", {"\xC3\xA9t\xC3\xA9"}, 233},
        {"ord", {"\xF0\x9F\x98\x80"}, 0x1F600},
        {"ord", {""}, 0},
    });
}

TEST_F(MathBuiltins, StringFormatOfHugeWidthsIsBounded)
{
    // Both requests are far beyond the limit, and honouring them would need about four billion
    // characters.
    BuiltinCall call = CallBuiltin("string_format", {1, 2000000000, 2000000000});
    ASSERT_EQ(call.Kind(), KIND_STRING);
    // Width and decimals are limited to 2^20 each: the digits 1, the point and 2^20 zeros, padded.
    const std::string text = call.Text();
    // 2^20 characters of padded whole part, the point and 2^20 decimals make 2097153.
    EXPECT_EQ(text.size(), (1u << 20) * 2 + 1);
    EXPECT_EQ(text.substr(text.size() - (1u << 20) - 2, 3), "1.0");
    // The digit 1 is the first character that is not a space, so everything before it is padding.
    EXPECT_EQ(text.find_first_not_of(' '), text.size() - (1u << 20) - 2);
}

TEST_F(MathBuiltins, StringMeasuringAndIndexing)
{
    // The accented letter takes two bytes, hence 5 characters but 6 bytes. A number is turned into
    // text first: 12.5 becomes "12.50", length 5. Positions below 1 mean the first character. Past
    // the end the builtins differ: string_ord_at answers -1, while string_byte_at falls back to
    // the last byte.
    ExpectNumbers({
        {"string_length", {"h\xC3\xA9llo"}, 5},
        {"string_length", {""}, 0},
        {"string_length", {12.5}, 5},
        {"string_byte_length", {"h\xC3\xA9llo"}, 6},
        {"string_ord_at", {"h\xC3\xA9llo", 2}, 233},
        {"string_ord_at", {"abc", 0}, 'a'},
        {"string_ord_at", {"abc", -5}, 'a'},
        {"string_ord_at", {"abc", 4}, -1},
        {"string_ord_at", {"", 1}, -1},
        {"string_byte_at", {"h\xC3\xA9llo", 2}, 0xC3},
        {"string_byte_at", {"abc", 0}, 'a'},
        {"string_byte_at", {"abc", 99}, 'c'},
        {"string_byte_at", {"", 1}, 0},
    });
    // A NaN position acts as the first one, and a four-byte character still counts as one, so z is
    // at 3. string_set_byte_at keeps the low eight bits, 0x158 becoming 0x58, "X"; writing 0 ends
    // the text there.
    ExpectTexts({
        {"string_char_at", {"h\xC3\xA9llo", 2}, "\xC3\xA9"},
        {"string_char_at", {"abc", 0}, "a"},
        {"string_char_at", {"abc", -3}, "a"},
        {"string_char_at", {"abc", 4}, ""},
        {"string_char_at", {"abc", kNaN}, "a"},
        {"string_char_at", {"a\xF0\x9F\x98\x80z", 3}, "z"},
        {"string_set_byte_at", {"abc", 2, 'X'}, "aXc"},
        {"string_set_byte_at", {"abc", 2, 0x158}, "aXc"},
        {"string_set_byte_at", {"abc", 2, 0}, "a"},
    });
}

TEST_F(MathBuiltins, StringSetByteAtOutsideRaisesAndAnswersTheCopy)
{
    // The text has bytes 1 to 3, so these are just below, further below and just above. Unlike
    // string_byte_at, the setter does not move a position into range.
    for (int position : {0, -1, 4}) {
        SCOPED_TRACE(position);
        BuiltinCall call = CallBuiltin("string_set_byte_at", {"abc", position, 'X'});
        EXPECT_EQ(call.Text(), "abc");
        ASSERT_EQ(call.errors.size(), 1u);
        EXPECT_EQ(call.errors[0], "string_set_byte_at : index beyond end of string");
    }
}

TEST_F(MathBuiltins, StringSearching)
{
    // The start given to string_pos_ext is the number of characters to skip: in "abcb", 1 still
    // finds b at 2, and 2 finds the one at 4. An empty search text gives 0 from string_pos but the
    // length from string_last_pos and string_count. Counting allows overlaps, so "aa" occurs in
    // "aaaa" at 1, 2 and 3.
    ExpectNumbers({
        {"string_pos", {"b", "abcb"}, 2},
        {"string_pos", {"", "abc"}, 0},
        {"string_pos", {"a", ""}, 0},
        {"string_pos", {"cd", "abc"}, 0},
        {"string_pos", {"l", "h\xC3\xA9llo"}, 3},
        {"string_pos", {"\xC3\xA9", "h\xC3\xA9llo"}, 2},
        {"string_pos", {"abcd", "abc"}, 0},
        {"string_pos_ext", {"b", "abcb", 2}, 4},
        {"string_pos_ext", {"b", "abcb", 0}, 2},
        {"string_pos_ext", {"b", "abcb", 1}, 2},
        {"string_pos_ext", {"b", "abcb", 4}, 0},
        {"string_pos_ext", {"b", "abcb", -1}, 0},
        {"string_last_pos", {"b", "abcb"}, 4},
        {"string_last_pos", {"b", ""}, 0},
        {"string_last_pos", {"", "abc"}, 3},
        {"string_last_pos", {"x", "abc"}, 0},
        {"string_last_pos", {"\xC3\xA9", "\xC3\xA9t\xC3\xA9!"}, 3},
        {"string_last_pos", {"ab", "abab"}, 3},
        {"string_last_pos_ext", {"b", "abcb", 3}, 2},
        {"string_last_pos_ext", {"b", "abcb", 0}, 0},
        {"string_last_pos_ext", {"b", "abcb", 99}, 4},
        {"string_last_pos_ext", {"ab", "abab", 4}, 3},
        {"string_last_pos_ext", {"abcde", "abc", 5}, 0},
        {"string_last_pos_ext", {"a", "abc", 1}, 1},
        {"string_count", {"aa", "aaaa"}, 3},
        {"string_count", {"\xC3\xA9", "\xC3\xA9\xC3\xA9"}, 2},
        {"string_count", {"x", "abc"}, 0},
        {"string_count", {"a", ""}, 0},
        {"string_count", {"", "abc"}, 3},
    });
}

TEST_F(MathBuiltins, StringBuilding)
{
    // string_copy treats a start below 1 as 1 without shortening the count, even at the extreme
    // 32-bit values, whereas string_delete at 0 changes nothing. Replaced text is not scanned
    // again and matches do not overlap: "aaa" becomes b for the first two letters, then the a left
    // over. Case changes reach the accented letter, but string_letters keeps plain ASCII letters
    // only. A # after a backslash stays, and so does the backslash.
    ExpectTexts({
        {"string_copy", {"abcdef", 0, 3}, "abc"},
        {"string_copy", {"abc", 2, 10}, "bc"},
        {"string_copy", {"abc", 5, 2}, ""},
        {"string_copy", {"abc", 2, -1}, ""},
        {"string_copy", {"h\xC3\xA9llo", 2, 2}, "\xC3\xA9l"},
        {"string_copy", {"abc", -2147483647.0, 2147483647.0}, "abc"},
        {"string_delete", {"abcdef", 2, 3}, "aef"},
        {"string_delete", {"abc", 4, 1}, "abc"},
        {"string_delete", {"abc", 2, 0}, "abc"},
        {"string_delete", {"abc", 0, 1}, "abc"},
        {"string_delete", {"abc", 2, 99}, "a"},
        {"string_delete", {"h\xC3\xA9llo", 2, 1}, "hllo"},
        {"string_insert", {"X", "abc", 1}, "Xabc"},
        {"string_insert", {"X", "abc", -4}, "Xabc"},
        {"string_insert", {"X", "abc", 10}, "abcX"},
        {"string_insert", {"X", "h\xC3\xA9llo", 3}, "h\xC3\xA9Xllo"},
        {"string_replace", {"abcabc", "b", "XY"}, "aXYcabc"},
        {"string_replace", {"abc", "", "x"}, "abc"},
        {"string_replace", {"abc", "z", "x"}, "abc"},
        {"string_replace_all", {"aaa", "aa", "b"}, "ba"},
        {"string_replace_all", {"abcabc", "b", ""}, "acac"},
        {"string_replace_all", {"h\xC3\xA9llo \xC3\xA9", "\xC3\xA9", "e"}, "hello e"},
        {"string_replace_all", {"abc", "", "x"}, "abc"},
        {"string_repeat", {"ab", 3}, "ababab"},
        {"string_repeat", {"ab", -1}, ""},
        {"string_repeat", {"ab", 0}, ""},
        {"string_repeat", {7, 2}, "77"},
        {"string_lower", {"HeLLo 12"}, "hello 12"},
        {"string_upper", {"HeLLo 12"}, "HELLO 12"},
        {"string_upper", {"\xC3\xA9t\xC3\xA9"}, "\xC3\x89T\xC3\x89"},
        {"string_lower", {"\xC3\x89T\xC3\x89"}, "\xC3\xA9t\xC3\xA9"},
        {"string_upper", {"\xF0\x9F\x98\x80x"}, "\xF0\x9F\x98\x80X"},
        {"string_letters", {"a-1_\xC3\xA9Z"}, "aZ"},
        {"string_digits", {"a-1_\xC3\xA9 2"}, "12"},
        {"string_lettersdigits", {"a-1_\xC3\xA9"}, "a1"},
        {"string_hash_to_newline", {"a#b"}, "a\r\nb"},
        {"string_hash_to_newline", {"a\\#b"}, "a\\#b"},
        {"string_hash_to_newline", {"##"}, "\r\n\r\n"},
        {"string_hash_to_newline", {"\xC3\xA9#"}, "\xC3\xA9\r\n"},
        {"string_hash_to_newline", {12}, "12"},
    });
}

TEST_F(MathBuiltins, StringRowsStayInsideInvalidUtf8)
{
    // A lead byte whose continuation bytes are missing ends at the terminator and decodes to 0, so
    // re-encoding it ends the text there; a stray continuation byte counts as the start of a
    // character.
    const char* cut = "ab\xF0";
    // The stray byte takes the z along as part of its character, so the length is 1 and a search
    // for z finds nothing.
    const char* stray = "\x80z";
    // C1 81 decodes to 1 * 64 + 1 = 65, the code of "A". That puts matches at 2 and 3, so skipping
    // two characters finds the second. The literals are split because a hex escape would otherwise
    // swallow the A as another digit.
    ExpectNumbers({
        {"string_length", {cut}, 3},
        {"string_length", {stray}, 1},
        {"string_ord_at", {cut, 3}, 0},
        {"string_pos", {"z", stray}, 0},
        {"string_count", {"b", cut}, 1},
        {"string_last_pos", {"b", cut}, 2},
        // An overlong two-byte form of "A" decodes to "A" and matches it.
        {"string_pos",
         {"A", "x\xC1\x81"
               "A"},
         2},
        {"string_pos_ext",
         {"A",
          "x\xC1\x81"
          "A",
          2},
         3},
        {"string_count",
         {"A", "x\xC1\x81"
               "A"},
         2},
    });
    // "@" is 0x40, whose low six bits are zero, so F0 80 and two of them decode to 0 as one
    // character. Re-encoding that writes a terminator, which hides the text after it.
    ExpectTexts({
        {"string_copy", {cut, 1, 2}, "ab"},
        {"string_char_at", {cut, 4}, ""},
        {"string_delete", {cut, 1, 1}, "b"},
        {"string_upper", {cut}, "AB"},
        // A character that decodes to 0 in the middle ends the text, and the rows still finish.
        {"string_hash_to_newline", {"a\xF0\x80@@b#"}, "a"},
        {"string_replace_all", {"a\xF0\x80@@bab", "b", "c"}, "a"},
        {"string_insert", {"X", "a\xF0\x80@@b", 4}, "a"},
    });
}

TEST_F(MathBuiltins, StringRowsOnLargeTexts)
{
    // 1048576 letters a, then a word without an a, so the last a is at 1048576 and the word starts
    // one later.
    std::string big(1 << 20, 'a');
    big += "needle";
    ExpectNumbers({
        {"string_pos", {"needle", big.c_str()}, (1 << 20) + 1},
        {"string_last_pos", {"a", big.c_str()}, 1 << 20},
        {"string_length", {big.c_str()}, (1 << 20) + 6},
    });
    // Starts at the second-last a, so the eight characters are two a's and the six of the word.
    BuiltinCall copy = CallBuiltin("string_copy", {big.c_str(), (1 << 20) - 1, 8});
    EXPECT_EQ(copy.Text(), "aaneedle");
    // Four bytes repeated 2^30 times come to 2^32, more than a 32-bit size can hold. The call
    // answers an empty string with one error.
    BuiltinCall huge = CallBuiltin("string_repeat", {"abcd", 1 << 30});
    EXPECT_EQ(huge.Text(), "");
    EXPECT_EQ(huge.errors.size(), 1u);
}

TEST_F(MathBuiltins, StringRowsReportWrongKindsThroughTheGetters)
{
    // string turns an undefined value into text, but string_length refuses it and names the
    // argument.
    BuiltinCall call = CallBuiltin("string_length", {BuiltinArg::Raw(KIND_UNDEFINED)});
    ASSERT_EQ(call.errors.size(), 1u);
    EXPECT_NE(call.errors[0].find("argument 1 incorrect type"), std::string::npos) << call.errors[0];
    // Only the first of three arguments is passed. The call must still answer a string, here an
    // empty one, and raise at least one error.
    BuiltinCall missing = CallBuiltinWithCount("string_copy", 1, {"abc"});
    EXPECT_EQ(missing.Text(), "");
    EXPECT_FALSE(missing.errors.empty());
}
