// String rows that search: first, last and counted occurrences, by character position.
#include "Files/Function/Function_Math_String.h"
#include "Files/Function/Function_Math_StringText.h"

#include "Files/Code/Code_Getters.h"

#include <algorithm>
#include <cstring>

namespace {
// A substring prepared for comparisons at many places.
struct Needle {
    const char* text;
    int characters;
};

bool MatchesAt(const char* p, const Needle& needle)
{
    // Two different single-byte characters decide most places without decoding.
    if (needle.characters > 0 && *p != *needle.text && static_cast<unsigned char>(*p) < 0x80 &&
        static_cast<unsigned char>(*needle.text) < 0x80)
        return false;
    return UTF8_Strncmp(p, needle.text, needle.characters) == 0;
}

// Position (1-based) of the first match that begins after the first `skip` characters; 0 when none.
// A needle that starts with a single-byte character is looked for with memchr: a single-byte
// character elsewhere cannot match it, and every other character start is still compared.
int64_t FindForward(const char* text, const char* end, const Needle& needle, uint64_t skip)
{
    const char* p = text;
    const auto first = static_cast<unsigned char>(*needle.text);
    int64_t stepped = 0;
    while (p < end) {
        if (first != 0 && first < 0x80) {
            const auto* hit = static_cast<const char*>(std::memchr(p, first, static_cast<size_t>(end - p)));
            const char* stop = hit != nullptr ? hit : end;
            const size_t run = StringAsciiRun(p, end, static_cast<size_t>(stop - p));
            p += run;
            stepped += static_cast<int64_t>(run);
            if (p == end)
                break;
        }
        if (static_cast<uint64_t>(stepped) >= skip && MatchesAt(p, needle))
            return stepped + 1;
        UTF8_ExtractChar(&p);
        ++stepped;
    }
    return 0;
}

// The start of the character before p: back over continuation bytes.
const char* StepBack(const char* begin, const char* p)
{
    if (p <= begin)
        return begin;
    --p;
    while (p > begin && (static_cast<unsigned char>(*p) & 0xC0) == 0x80)
        --p;
    return p;
}

// Searches backwards from the character at `start` (which has the position `position`); the
// position of the first match, 0 once the first character has been passed.
int64_t FindBackward(const char* text, const char* start, int64_t position, const Needle& needle)
{
    const char* p = start;
    while (position >= 1) {
        if (MatchesAt(p, needle))
            return position;
        if (p == text)
            break;
        p = StepBack(text, p);
        --position;
    }
    return 0;
}
} // namespace

void F_StringPos(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<2> a(argc, args);
    const char* sub = KKGetString(*a, 0);
    const char* end = nullptr;
    const char* text = StringArgText(*a, 1, &end);
    if (*sub == '\0' || *text == '\0') {
        RValue_SetNumber(result, 0);
        return;
    }
    RValue_SetNumber(result, static_cast<double>(FindForward(text, end, {sub, UTF8_Strlen(sub)}, 0)));
}

void F_StringPosExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<3> a(argc, args);
    const char* sub = KKGetString(*a, 0);
    const char* end = nullptr;
    const char* text = StringArgText(*a, 1, &end);
    // A negative start is a huge count of characters to skip.
    const uint64_t skip = static_cast<uint32_t>(KKGetInt32(*a, 2));
    if (*sub == '\0' || *text == '\0') {
        RValue_SetNumber(result, 0);
        return;
    }
    RValue_SetNumber(result, static_cast<double>(FindForward(text, end, {sub, UTF8_Strlen(sub)}, skip)));
}

void F_StringLastPos(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<2> a(argc, args);
    const char* sub = KKGetString(*a, 0);
    const char* text = KKGetString(*a, 1);
    if (*text == '\0') {
        RValue_SetNumber(result, 0);
        return;
    }
    const int64_t length = UTF8_Strlen(text);
    const char* last = StepBack(text, text + std::strlen(text));
    RValue_SetNumber(result, static_cast<double>(FindBackward(text, last, length, {sub, UTF8_Strlen(sub)})));
}

void F_StringLastPosExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<3> a(argc, args);
    const char* sub = KKGetString(*a, 0);
    const char* text = KKGetString(*a, 1);
    const int64_t start = KKGetInt32(*a, 2);
    const Needle needle{sub, UTF8_Strlen(sub)};
    const int64_t length = UTF8_Strlen(text);
    if (start < 1 || needle.characters > length) {
        RValue_SetNumber(result, 0);
        return;
    }
    const int64_t position = std::min(start, length - needle.characters + 1);
    const char* p = StringSkipChars(text, StringEnd(text), position - 1);
    RValue_SetNumber(result, static_cast<double>(FindBackward(text, p, position, needle)));
}

void F_StringCount(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<2> a(argc, args);
    const char* sub = KKGetString(*a, 0);
    const char* text = KKGetString(*a, 1);
    const Needle needle{sub, UTF8_Strlen(sub)};
    // Every place where an occurrence starts counts, overlapping ones too.
    int64_t count = 0;
    for (const char* p = text; *p != '\0'; UTF8_ExtractChar(&p)) {
        if (MatchesAt(p, needle))
            ++count;
    }
    RValue_SetNumber(result, static_cast<double>(count));
}
