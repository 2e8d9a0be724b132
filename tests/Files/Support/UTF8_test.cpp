/*
 * Checks the UTF-8 helpers: decoding, encoding, counting, comparing, searching, and the in-place
 * rewriting of # marks. Malformed bytes have defined results here: the first byte decides how many
 * bytes a character takes, and a sequence cut off by the terminator ends there with its missing
 * bits as zero. Counts and limits are in characters, while the found positions are compared as
 * byte offsets. Most texts are placed in exact-size heap blocks, which makes a read beyond the
 * terminator detectable.
 */
#include "Files/Support/Support_UTF8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// A text in a heap block of exactly its size, so that the address sanitizer catches any read past
// the terminator.
class ExactText {
public:
    explicit ExactText(const std::string& bytes) : m_text(static_cast<char*>(std::malloc(bytes.size() + 1)))
    {
        // c_str supplies the terminator that the extra byte was allocated for.
        std::memcpy(m_text, bytes.c_str(), bytes.size() + 1);
    }
    ~ExactText() { std::free(m_text); }
    // The object owns its block, so a copy would free the same address twice.
    ExactText(const ExactText&) = delete;
    ExactText& operator=(const ExactText&) = delete;

    // The pointer is writable even from a const object, because Text_HashToNewline edits the text
    // in place.
    char* get() const { return m_text; }

private:
    char* m_text;
};

// A mixed text and its code points, from python3: [hex(ord(c)) for c in text].
const char kMixed[] = "Grüße, 世界! 😀 €5 — naïve café";
const std::vector<uint32_t> kMixedCodePoints = {0x47, 0x72,    0xfc, 0xdf,   0x65, 0x2c, 0x20,   0x4e16, 0x754c, 0x21,
                                                0x20, 0x1f600, 0x20, 0x20ac, 0x35, 0x20, 0x2014, 0x20,   0x6e,   0x61,
                                                0xef, 0x76,    0x65, 0x20,   0x63, 0x61, 0x66,   0xe9};
} // namespace

TEST(UTF8, DecodesByFirstByteAndStopsAtTerminator)
{
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t codePoint;
        int span;
    };
    // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC, the first byte adding its low 4 bits and each
    // later byte its low 6. Later bytes are not checked for being continuations: 80 41 is two
    // bytes worth 0x01. F0 starts four bytes, but F8 and FF count three.
    const Case cases[] = {
        {"ascii", "A", 0x41, 1},
        {"two bytes", "\xC3\xA9", 0xE9, 2},
        {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
        {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
        {"continuation 0x80 counts two", "\x80\x41\x42", 0x01, 2},
        {"continuation 0xA0 counts three", "\xA0\x41\x42", 0x42 | (0x01 << 6), 3},
        {"0xFF counts three", "\xFF\x80\x80", 0xF000, 3},
        {"0xF8 counts three", "\xF8\x81\x82", 0x8000 | (0x01 << 6) | 0x02, 3},
        {"lone E2 at end", "\xE2", 0x2000, 1},
        {"E2 82 at end", "\xE2\x82", 0x2080, 2},
        {"F0 9F at end", "\xF0\x9F", 0x1F000, 2},
        {"lone C3 at end", "\xC3", 0xC0, 1},
        {"terminator", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExactText text(c.bytes);
        // Peeking takes the pointer by value; extracting takes its address and advances it by the
        // span.
        EXPECT_EQ(UTF8_PeekChar(text.get()), c.codePoint);
        const char* p = text.get();
        EXPECT_EQ(UTF8_ExtractChar(&p), c.codePoint);
        EXPECT_EQ(p - text.get(), c.span);
        // At the terminator the pointer stays put.
        const char* end = text.get() + c.bytes.size();
        // Loops that extract until the terminator rely on this: a step beyond it would leave the
        // block.
        p = end;
        EXPECT_EQ(UTF8_ExtractChar(&p), 0u);
        EXPECT_EQ(p, end);
    }
}

TEST(UTF8, ExtractWalksMixedText)
{
    ExactText text(kMixed);
    char* p = text.get();
    std::vector<uint32_t> decoded;
    // Ends only if the walk lands exactly on the terminator, so a wrong span anywhere shows up
    // here.
    while (*p != '\0')
        decoded.push_back(UTF8_ExtractChar(&p));
    EXPECT_EQ(decoded, kMixedCodePoints);
    EXPECT_EQ(p - text.get(), 43); // len(text.encode())
}

TEST(UTF8, EncodesLikePython)
{
    // Bytes: python3's chr(c).encode("utf-8").
    struct Case {
        uint32_t codePoint;
        std::string bytes;
    };
    // The values sit on both sides of the points where the length changes: 0x7F and 0x80, 0x7FF
    // and 0x800, 0xFFFF and 0x10000. 0x200000 has only bit 21 set, so after the cut nothing but
    // the four marker bytes remains.
    const Case cases[] = {
        {0x41, "\x41"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x200000, "\xF0\x80\x80\x80"}, // bits above bit 20 are dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePoint);
        // Zero-filled, so the encoded bytes are followed by a terminator when they are decoded
        // below.
        char buffer[8] = {};
        char* out = buffer;
        UTF8_AddChar(&out, c.codePoint);
        EXPECT_EQ(std::string(buffer, out), c.bytes);
        EXPECT_EQ(UTF8_CharLength(c.codePoint), static_cast<int>(c.bytes.size()));
        // A value with dropped bits cannot come back, so the round trip stops at the last Unicode
        // code point.
        if (c.codePoint <= 0x10FFFF) {
            const char* in = buffer;
            EXPECT_EQ(UTF8_ExtractChar(&in), c.codePoint);
            EXPECT_EQ(in, out);
        }
    }
}

TEST(UTF8, StrlenCountsCharacters)
{
    struct Case {
        const char* name;
        std::string bytes;
        int length;
    };
    // Counting follows the decoder's spans. Of three 80 bytes, the first takes two and the last is
    // cut short, which makes 2; FF FF is a single cut sequence, and so is a lone E2.
    const Case cases[] = {
        {"empty", "", 0},
        {"ascii", "abc", 3},
        {"accented letter", "\xC3\xA9", 1},
        {"mixed", kMixed, 28}, // python3: len(text)
        {"ends in lone E2", "a\xE2", 2},
        {"only lone E2", "\xE2", 1},
        {"ends in F0 9F 98", "ab\xF0\x9F\x98", 3},
        {"lone continuation bytes", "\x80\x80\x80", 2},
        {"0xFF bytes", "\xFF\xFF", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExactText text(c.bytes);
        EXPECT_EQ(UTF8_Strlen(text.get()), c.length);
    }
    EXPECT_EQ(UTF8_Strlen(nullptr), 0);
}

TEST(UTF8, Compare)
{
    enum Kind { Strcmp, Stricmp, Strncmp };
    struct Case {
        Kind kind;
        std::string a;
        std::string b;
        // Limit in characters, used by Strncmp alone.
        int n;
        int32_t expected;
    };
    // The result is the difference of the first two code points that differ, with the terminator
    // counting as 0, so "ab" against "abc" gives -'c'. Stricmp folds only to decide whether they
    // differ and subtracts the original characters: "ABC" against "abd" gives 'C' - 'd'. The pair
    // [ and { is 0x20 apart just like a letter and its capital, yet must not fold.
    const Case cases[] = {
        {Strcmp, "abc", "abc", 0, 0},
        {Strcmp, "abc", "abd", 0, 'c' - 'd'},
        {Strcmp, "ab", "abc", 0, -'c'},
        {Strcmp, "abc", "ab", 0, 'c'},
        {Strcmp, "\xC3\xA9", "e", 0, 0xE9 - 0x65},
        {Strcmp, "x\xE2\x82\xAC", "x\xC3\xA9", 0, 0x20AC - 0xE9},
        {Strcmp, "", "", 0, 0},
        {Strcmp, "ab\xE2", "ab\xE2", 0, 0},
        {Stricmp, "HeLLo World", "hello world", 0, 0},
        {Stricmp, "Hello", "Help", 0, 'l' - 'p'},
        {Stricmp, "ABC", "abd", 0, 'C' - 'd'},
        {Stricmp, "\xC3\x89", "\xC3\xA9", 0, 0xC9 - 0xE9}, // only ASCII letters fold
        {Stricmp, "[", "{", 0, '[' - '{'},
        {Stricmp, "abc", "ABCD", 0, -'D'},
        {Strncmp, "abc", "abd", 2, 0},
        {Strncmp, "abc", "abd", 3, 'c' - 'd'},
        {Strncmp, "abc", "xyz", 0, 0},
        {Strncmp, "abc", "xyz", -1, 0},
        {Strncmp, "ab", "abc", 5, -'c'},
        {Strncmp, "ab", "ab", 5, 0},
        {Strncmp,
         "\xC3\xA9"
         "1",
         "\xC3\xA9"
         "2",
         1, 0},
        {Strncmp,
         "\xC3\xA9"
         "1",
         "\xC3\xA9"
         "2",
         2, '1' - '2'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " '" << c.a << "' '" << c.b << "' n " << c.n);
        ExactText a(c.a);
        ExactText b(c.b);
        int32_t result = c.kind == Strcmp    ? UTF8_Strcmp(a.get(), b.get())
                         : c.kind == Stricmp ? UTF8_Stricmp(a.get(), b.get())
                                             : UTF8_Strncmp(a.get(), b.get(), c.n);
        EXPECT_EQ(result, c.expected);
    }
}

TEST(UTF8, StrstrFindsFirstOccurrence)
{
    struct Case {
        std::string text;
        std::string pattern;
        long offset; // -1: not found
    };
    // Offsets are in bytes, so the two-byte letter puts "llo" at 3. An empty pattern matches at
    // the start of a text, but not in an empty text. In the last case the cut sequence decodes to
    // 0x2000 and the pattern to 0x2080, so they differ.
    const Case cases[] = {
        {"hello world", "o w", 4},
        {"h\xC3\xA9llo", "llo", 3}, // python3: "héllo".encode().find(b"llo")
        {"aab", "ab", 1},
        {"abcabc", "abc", 0},
        {"abc", "c", 2},
        {"abc", "", 0},
        {"", "", -1},
        {"", "a", -1},
        {"abc", "abcd", -1},
        {"abc", "x", -1},
        {"x\xE2\x82\xAC"
         "y",
         "\xE2\x82\xAC", 1},
        {"ab\xE2", "b\xE2", 1},
        {"ab\xE2", "\xE2\x82", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.text << "' '" << c.pattern << "'");
        ExactText text(c.text);
        ExactText pattern(c.pattern);
        const char* found = UTF8_Strstr(text.get(), pattern.get());
        if (c.offset < 0)
            EXPECT_EQ(found, nullptr);
        else
            EXPECT_EQ(found, text.get() + c.offset);
    }
}

TEST(UTF8, FindLastOf2)
{
    struct Case {
        std::string text;
        uint32_t c1;
        uint32_t c2;
        long offset; // -1: not found
    };
    // The result points at the first byte of the last character equal to either value: in x€y€ the
    // second euro sign starts at 1 + 3 + 1 = 5. A cut sequence at the end does not hide the 'b'
    // before it.
    const Case cases[] = {
        {"a/b\\c", '/', '\\', 3},
        {"a/b\\c/d", '/', '\\', 5},
        {"a.b.c", '.', '.', 3},
        {"x\xE2\x82\xACy\xE2\x82\xAC", 0x20AC, 0x20AC, 5}, // python3: "x€y€".encode().rfind("€".encode())
        {"\xC3\xA9"
         "a",
         0xE9, 'z', 0},
        {"abc", 'a', 'z', 0},
        {"abc", 'x', 'y', -1},
        {"", 'a', 'b', -1},
        {"\xA9\xA9", 'a', 'b', -1},
        {"ab\xE2", 'a', 'b', 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.text << "'");
        ExactText text(c.text);
        const char* found = UTF8_FindLastOf2(text.get(), c.c1, c.c2);
        if (c.offset < 0)
            EXPECT_EQ(found, nullptr);
        else
            EXPECT_EQ(found, text.get() + c.offset);
    }
}

TEST(UTF8, HashToNewlineRewritesOldGameText)
{
    struct Case {
        std::string in;
        std::string out;
        int count;
    };
    // A bare # becomes a newline, and \# becomes a plain # without its backslash; other
    // backslashes stay. In \\# the first backslash is kept and the second is used up by the #,
    // which leaves \#. The count is of characters after the rewrite, so a#b\#c gives 5.
    const Case cases[] = {
        {"a#b\\#c", "a\nb#c", 5},
        {"#", "\n", 1},
        {"\\#", "#", 1},
        {"\\##", "#\n", 2},
        {"\\\\#", "\\#", 2},
        {"#\\", "\n\\", 2},
        {"\xC3\xA9#\xE2\x82\xAC", "\xC3\xA9\n\xE2\x82\xAC", 3},
        {"no marks", "no marks", 8},
        {"", "", 0},
        {"a\xE2", "a\xE2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        ExactText text(c.in);
        // The rewrite may only keep or shorten the text, since the block has no room beyond its
        // original length.
        EXPECT_EQ(Text_HashToNewline(text.get(), false), c.count);
        EXPECT_EQ(std::string(text.get()), c.out);
    }
}

TEST(UTF8, HashToNewlineOnlyCountsInNewerGames)
{
    ExactText text("a#b\\#c\xC3\xA9");
    // Nothing is merged in this mode, so the backslash counts as well: a, #, b, \, #, c and é make
    // 7.
    EXPECT_EQ(Text_HashToNewline(text.get(), true), 7);
    EXPECT_EQ(std::string(text.get()), "a#b\\#c\xC3\xA9");
}
