/*
 * Describes the string built-ins as data: a constant table with one row per built-in, and one
 * function that hands it out as a read-only span. A row holds four texts in fixed order: the name
 * a script calls, the arguments in call order, what the call returns, and a short sentence in
 * plain words. Nothing here runs or registers a built-in, so a changed row alters the description
 * and not the behaviour. Rows stand in alphabetical order. Argument order differs between
 * neighbours and needs care: string_pos lists the substring first, string_replace the string
 * first.
 */
#include "Files/Function/Function_Signatures_Tables.h"

namespace {
// The signatures of strings.
constexpr BuiltinSignature kSignatures[] = {
    {"string", "value", "the value as text", "Any value as text."},
    {"string_byte_at", "string, byte position", "the byte (0 to 255) at the 1-based byte position",
     "The byte at a position (from 1)."},
    {"string_byte_length", "string", "number of bytes", "The number of bytes (UTF-8)."},
    {"string_char_at", "string, position", "the character at the position as a one-character string",
     "The character at a position (from 1)."},
    {"string_copy", "string, index, count", "up to count characters from the 1-based index",
     "The part of the text from a position, of a length."},
    {"string_count", "substring, string", "number of occurrences, overlapping ones included",
     "How often a substring occurs."},
    {"string_delete", "string, index, count", "the string without count characters from the index",
     "The text with a part removed."},
    {"string_digits", "string", "only the characters 0 to 9", "Only the digits of the text."},
    {"string_format", "value, total, decimals", "the number as text",
     "A number as text with a total width and a number of decimals."},
    {"string_hash_to_newline", "value",
     "the text with every \"#\" that does not follow a backslash replaced by carriage return and line feed",
     "The text with each # turned into a line break."},
    {"string_height", "string", "the height in pixels", "The height of the text in the draw font."},
    {"string_height_ext", "string, separation, maximum width", "the height in pixels",
     "The height of the text wrapped at a width."},
    {"string_insert", "substring, string, index",
     "the string with the substring inserted before the character at the index",
     "The text with another inserted at a position."},
    {"string_last_pos", "substring, string", "position of the last occurrence", "Where a substring last occurs."},
    {"string_last_pos_ext", "substring, string, start",
     "position of the last occurrence that begins at or before the start position",
     "Where a substring last occurs before a position."},
    {"string_length", "string", "number of characters", "The number of characters."},
    {"string_letters", "string", "only the characters A to Z and a to z", "Only the letters of the text."},
    {"string_lettersdigits", "string", "only A to Z, a to z and 0 to 9", "Only the letters and digits of the text."},
    {"string_lower", "string", "lower-case copy", "The text in lower case."},
    {"string_ord_at", "string, position", "the code point of the character at the position (below 1 counts as 1)",
     "The character code at a position (from 1)."},
    {"string_pos", "substring, string", "position of the first occurrence",
     "Where a substring first occurs (0: nowhere)."},
    {"string_pos_ext", "substring, string, start",
     "position of the first occurrence that begins after the first start characters (start 0 searches the whole "
     "string), 0 when none",
     "Where a substring first occurs after a position."},
    {"string_repeat", "string, count", "the string repeated count times", "The text repeated a number of times."},
    {"string_replace", "string, substring, new",
     "the string with the first occurrence of the substring replaced by new",
     "The text with the first occurrence of a substring replaced."},
    {"string_replace_all", "string, substring, new",
     "the string with every non-overlapping occurrence replaced, from left to right",
     "The text with every occurrence of a substring replaced."},
    {"string_set_byte_at", "string, byte position, value",
     "a copy of the string with the byte at the 1-based position replaced by the low byte of the value",
     "A copy with one byte replaced."},
    {"string_upper", "string", "upper-case copy", "The text in upper case."},
    {"string_width", "string", "the width in pixels", "The width of the text in the draw font."},
    {"string_width_ext", "string, separation, maximum width", "the width in pixels",
     "The width of the text wrapped at a width."},
};
} // namespace

// A new string built-in needs just a row in the table: the array takes its size from its rows and
// the span takes its length from the array. Two searches with a start position differ at the
// border: for start 3, string_pos_ext describes a match that begins at 4 or later,
// string_last_pos_ext one that begins at 3 or earlier.
std::span<const BuiltinSignature> Signatures_Strings()
{
    // The array converts to a span, a pointer and a length, without copying the rows. It has
    // static storage, so the span stays valid after the return and for the whole run; a table
    // local to the function would leave it dangling.
    return kSignatures;
}
