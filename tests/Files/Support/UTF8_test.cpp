#include "Files/Support/Support_UTF8.h"

#include "Files/Runner/Runner_Version.h"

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
        std::memcpy(m_text, bytes.c_str(), bytes.size() + 1);
    }
    ~ExactText() { std::free(m_text); }
    ExactText(const ExactText&) = delete;
    ExactText& operator=(const ExactText&) = delete;

    char* get() const { return m_text; }

private:
    char* m_text;
};

// A mixed text and its code points, from python3: [hex(ord(c)) for c in text].
const char kMixed[] = "Grüße, 世界! 😀 €5 — naïve café";
const std::vector<uint32_t> kMixedCodePoints = {0x47, 0x72,    0xfc, 0xdf,   0x65, 0x2c, 0x20,   0x4e16, 0x754c, 0x21,
                                                0x20, 0x1f600, 0x20, 0x20ac, 0x35, 0x20, 0x2014, 0x20,   0x6e,   0x61,
                                                0xef, 0x76,    0x65, 0x20,   0x63, 0x61, 0x66,   0xe9};

// Sets the game's major version for one test and restores it afterwards.
class GameVersion : public testing::Test {
protected:
    void TearDown() override { g_GameMajorVersion = m_saved; }
    void Use(int32_t major) { g_GameMajorVersion = major; }

private:
    int32_t m_saved = g_GameMajorVersion;
};
} // namespace

TEST(UTF8, DecodesByFirstByteAndStopsAtTerminator)
{
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t codePoint;
        int span;
    };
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
        EXPECT_EQ(UTF8_PeekChar(text.get()), c.codePoint);
        const char* p = text.get();
        EXPECT_EQ(UTF8_ExtractChar(&p), c.codePoint);
        EXPECT_EQ(p - text.get(), c.span);
        // At the terminator the pointer stays put.
        const char* end = text.get() + c.bytes.size();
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
    while (*p != '\0')
        decoded.push_back(UTF8_ExtractChar(&p));
    EXPECT_EQ(decoded, kMixedCodePoints);
    EXPECT_EQ(p - text.get(), 43); // len(text.encode())
}

TEST(UTF8, StrlenCountsCharacters)
{
    struct Case {
        const char* name;
        std::string bytes;
        int length;
    };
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

TEST_F(GameVersion, HashToNewlineRewritesOldGameText)
{
    Use(1);
    struct Case {
        std::string in;
        std::string out;
        int count;
    };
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
        EXPECT_EQ(Text_HashToNewline(text.get()), c.count);
        EXPECT_EQ(std::string(text.get()), c.out);
    }
}

TEST_F(GameVersion, HashToNewlineOnlyCountsInNewerGames)
{
    for (int32_t major : {2, 3}) {
        SCOPED_TRACE(major);
        Use(major);
        EXPECT_TRUE(Runner_IsNewerGame());
        ExactText text("a#b\\#c\xC3\xA9");
        EXPECT_EQ(Text_HashToNewline(text.get()), 7);
        EXPECT_EQ(std::string(text.get()), "a#b\\#c\xC3\xA9");
    }
    Use(1);
    EXPECT_FALSE(Runner_IsNewerGame());
}
