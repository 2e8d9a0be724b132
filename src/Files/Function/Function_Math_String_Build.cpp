// String rows that build new strings: copies, deletion, insertion, replacement, repetition,
// case, filters and the old '#' line breaks.
#include "Files/Function/Function_Math_String.h"
#include "Files/Function/Function_Math_StringText.h"

#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Text.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <langinfo.h>
#include <locale.h>

namespace {
// Makes one pass from left to right. The replacement goes straight to the output and is not
// searched again, so replacing "a" with "aa" in "aba" gives "aabaa" and the loop still ends.
void Replace(RValue* result, int32_t argc, RValue* args, bool all)
{
    StringArgs<3> a(argc, args);
    const char* end = nullptr;
    const char* text = StringArgText(*a, 0, &end);
    const char* sub = KKGetString(*a, 1);
    const char* replacement = KKGetString(*a, 2);
    const size_t subLength = std::strlen(sub);
    // A zero-length strncmp matches everywhere, and p would then move on by 0 bytes. With all set
    // the loop below would not end, so an empty search text returns the text unchanged.
    if (subLength == 0) {
        StringResult(result, text);
        return;
    }
    const size_t replacementLength = std::strlen(replacement);
    StringOut out(static_cast<size_t>(end - text));
    const char* p = text;
    while (p < end) {
        // The comparison is byte by byte and case-sensitive. strncmp stops at the first
        // difference, terminator included, so a search text longer than what is left simply fails
        // to match.
        if (std::strncmp(p, sub, subLength) == 0) {
            out.Append(replacement, replacementLength);
            p += subLength;
            // For a single replacement the rest of the text is copied in one piece, later matches
            // included.
            if (!all) {
                out.Append(p, static_cast<size_t>(end - p));
                break;
            }
            continue;
        }
        // Without a match a whole character is copied, not a byte, so comparisons start at
        // character boundaries.
        out.AppendChars(&p, end, 1);
    }
    out.Finish(result);
}

// Keeps the characters that pass the test; everything else, non-ASCII included, is dropped.
template <typename Keep> void Filter(RValue* result, int32_t argc, RValue* args, Keep keep)
{
    StringArgs<1> a(argc, args);
    const char* end = nullptr;
    const char* p = StringArgText(*a, 0, &end);
    StringOut out(static_cast<size_t>(end - p));
    while (p < end) {
        const uint32_t c = UTF8_ExtractChar(&p);
        // The range test has to come before the cast: U+0141 cut down to a char would be 0x41 and
        // pass as the letter A.
        if (c != 0 && c < 0x80 && keep(static_cast<char>(c)))
            out.AppendCode(c);
    }
    out.Finish(result);
}

// Plain ASCII ranges, so the answer does not depend on a locale as isalpha would.
bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The user's default locale for the wide-character case mapping. The texts are UTF-8 whatever
// the user's locale says, so a locale whose characters are not UTF-8 (such as "C") gives way to
// "C.UTF-8", which maps by code point.
locale_t CaseLocale()
{
    // The lambda runs once, on the first call, and the chosen locale is kept for the life of the
    // process. A later change of the locale environment variables has no effect here.
    static locale_t locale = [] {
        locale_t chosen = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        if (chosen != static_cast<locale_t>(nullptr) && std::strcmp(nl_langinfo_l(CODESET, chosen), "UTF-8") == 0)
            return chosen;
        if (chosen != static_cast<locale_t>(nullptr))
            freelocale(chosen);
        chosen = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return chosen != static_cast<locale_t>(nullptr) ? chosen : LC_GLOBAL_LOCALE;
    }();
    return locale;
}

// Maps one code point to one code point, so a letter whose upper case is two letters, such as the
// German sharp s, is not expanded.
void ChangeCase(RValue* result, int32_t argc, RValue* args, bool toLower)
{
    StringArgs<1> a(argc, args);
    const char* end = nullptr;
    const char* p = StringArgText(*a, 0, &end);
    const locale_t locale = CaseLocale();
    StringOut out(static_cast<size_t>(end - p));
    while (p < end) {
        uint32_t c = UTF8_ExtractChar(&p);
        // Code points from 0x10000 up skip the mapping and are copied as they are, for instance
        // the cased Deseret letters at U+10400.
        if (c < 0x10000) {
            const auto w = static_cast<wint_t>(c);
            if (toLower && iswupper_l(w, locale))
                c = static_cast<uint32_t>(towlower_l(w, locale));
            else if (!toLower && iswlower_l(w, locale))
                c = static_cast<uint32_t>(towupper_l(w, locale));
        }
        out.AppendCode(c);
    }
    out.Finish(result);
}
} // namespace

// Counts in characters from 1: "hello" with index 2 and count 3 gives "ell". An index below 1
// counts as 1 without shortening the count, so index -2 with count 3 still asks for the first
// three characters.
void F_StringCopy(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<3> a(argc, args);
    const char* end = nullptr;
    const char* text = StringArgText(*a, 0, &end);
    const int64_t index = std::max(KKGetInt32(*a, 1), 1);
    const int64_t count = std::max(KKGetInt32(*a, 2), 0);
    // p marks the first character wanted and stop the place after the last one. The byte distance
    // between them sizes the output.
    const char* p = StringSkipChars(text, end, index - 1);
    const char* stop = StringSkipChars(p, end, count);
    StringOut out(static_cast<size_t>(stop - p));
    out.AppendChars(&p, stop, count);
    out.Finish(result);
}

// Joins the part before the cut to the part after it: "abcdef" with index 3 and count 2 keeps
// "ab", skips "cd" and appends "ef".
void F_StringDelete(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<3> a(argc, args);
    const char* end = nullptr;
    const char* text = StringArgText(*a, 0, &end);
    const int64_t index = KKGetInt32(*a, 1);
    const int64_t count = KKGetInt32(*a, 2);
    const int64_t length = UTF8_Strlen(text);
    // A request out of range returns the text whole; the index is not clamped as it is in
    // F_StringCopy. An empty text ends here too, since its length 0 is below every index that
    // passes the earlier test.
    if (count < 1 || index < 1 || index > length) {
        StringResult(result, text);
        return;
    }
    const char* cut = StringSkipChars(text, end, index - 1);
    StringOut out(static_cast<size_t>(end - text));
    out.Append(text, static_cast<size_t>(cut - text));
    // The count is held to the characters that remain from the index on. With length 6, index 5
    // and count 10 that is min(10, 2), so 2 are skipped.
    const char* rest = StringSkipChars(cut, end, std::min(count, length - index + 1));
    out.AppendRest(&rest, end);
    out.Finish(result);
}

// The text to insert is the first argument and the text it goes into the second: "b", "ac" and 2
// give "abc".
void F_StringInsert(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<3> a(argc, args);
    const char* sub = KKGetString(*a, 0);
    const char* end = nullptr;
    const char* text = StringArgText(*a, 1, &end);
    const int64_t index = KKGetInt32(*a, 2);
    const char* p = text;
    const size_t subLength = std::strlen(sub);
    StringOut out(static_cast<size_t>(end - text) + subLength);
    // AppendChars moves p past what it copies, so AppendRest below carries on at the exact place
    // of the insertion.
    out.AppendChars(&p, end, index - 1);
    out.Append(sub, subLength);
    out.AppendRest(&p, end);
    out.Finish(result);
}

void F_StringReplace(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Replace(result, argc, args, false);
}

void F_StringReplaceAll(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Replace(result, argc, args, true);
}

void F_StringRepeat(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<2> a(argc, args);
    RValue text{};
    KKSetString(&text, KKGetString(*a, 0));
    // The count travels in result itself, so it has to be stored there before KKStringRepeat,
    // which gets result and the text.
    RValue_SetNumber(result, KKGetInt32(*a, 1));
    KKStringRepeat(result, &text);
    // text is a local value that owns the string set above, so it is released here once the repeat
    // is done.
    RValue_Free(&text);
}

void F_StringLower(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ChangeCase(result, argc, args, true);
}

void F_StringUpper(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ChangeCase(result, argc, args, false);
}

void F_StringLetters(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Filter(result, argc, args, IsLetter);
}

void F_StringDigits(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Filter(result, argc, args, IsDigit);
}

void F_StringLettersDigits(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Filter(result, argc, args, [](char c) { return IsLetter(c) || IsDigit(c); });
}

// Turns each '#' into a carriage return and line feed unless a backslash stands directly before
// it. "a#b" becomes two lines, while "a\#b" stays as it is, backslash included.
void F_StringHashToNewline(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<1> a(argc, args);
    // The text is held in a local string because p and end point into it until the loop is over.
    const std::string source =
        RValue_Kind(a[0]) == KIND_STRING ? std::string(KKGetString(*a, 0)) : StringValueText(&a[0]);
    StringOut out(source.size());
    uint32_t previous = 0;
    const char* end = source.c_str() + source.size();
    for (const char* p = source.c_str(); p < end;) {
        const uint32_t c = UTF8_PeekChar(p);
        if (c == '#' && previous != '\\') {
            out.Append("\r\n", 2);
            ++p;
        } else {
            out.AppendChars(&p, end, 1);
        }
        // The source character is remembered, not what was written, so "##" gives two line breaks.
        previous = c;
    }
    out.Finish(result);
}
