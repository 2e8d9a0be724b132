/*
 * Checks the text helpers for URL encoding, quote removal and formatted appending to a growing
 * buffer. The encoder returns a string that the caller frees through MemoryManager, the quote
 * helper edits the caller's array, and StringBuffer holds its text until Free is called.
 */
#include "Files/Run/Run_Text.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <string>

TEST(RunText, UrlEncodingKeepsUnreservedBytesAndEscapesTheRest)
{
    // Bytes above 0x7F are escaped one by one, so the pair C3 A9 becomes %C3%A9, with upper-case
    // hex digits.
    struct Case {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"a b/\xC3\xA9", "a%20b%2F%C3%A9"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"", ""},
        {"100%?&=+\x7F\xFF", "100%25%3F%26%3D%2B%7F%FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        char* encoded = Run_UrlEncode(c.text);
        ASSERT_NE(encoded, nullptr);
        EXPECT_STREQ(encoded, c.encoded);
        MemoryManager::Free(encoded);
    }
    EXPECT_EQ(Run_UrlEncode(nullptr), nullptr);
}

TEST(RunText, QuotesBecomeBlanksInPlace)
{
    // This must be an array and not a pointer to a literal, because the quotes are overwritten.
    // The length stays the same.
    char text[] = "say \"hi\" \"\"";
    Run_ReplaceQuotes(text);
    EXPECT_STREQ(text, "say  hi    ");
    Run_ReplaceQuotes(nullptr);
}

TEST(RunText, PrintingGrowsTheBufferByHalfAgainAndKeepsItTerminated)
{
    StringBuffer buffer;
    ASSERT_TRUE(StringBuffer::Printf(&buffer, "%d-%s", 42, "x"));
    EXPECT_STREQ(buffer.text, "42-x");
    EXPECT_EQ(buffer.used, 4);
    EXPECT_EQ(buffer.capacity, 24) << "16 asked of an empty buffer, half again";

    std::string expected = "42-x";
    const std::string piece(50, 'q');
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(StringBuffer::Printf(&buffer, "%s%d", piece.c_str(), i));
        expected += piece + std::to_string(i);
        ASSERT_EQ(buffer.used, static_cast<int32_t>(expected.size()));
        // used leaves out the terminating NUL, so capacity must stay strictly larger.
        ASSERT_LT(buffer.used, buffer.capacity);
    }
    EXPECT_EQ(std::string(buffer.text), expected);

    const int32_t before = buffer.capacity;
    ASSERT_TRUE(StringBuffer::Reserve(&buffer, 10));
    // Growth starts from the old capacity here, not from used + 10.
    EXPECT_EQ(buffer.capacity, before * 3 / 2);
    EXPECT_EQ(std::string(buffer.text), expected);

    StringBuffer::Free(&buffer);
    EXPECT_EQ(buffer.text, nullptr);
    EXPECT_EQ(buffer.capacity, 0);
    EXPECT_EQ(buffer.used, 0);
}

TEST(RunText, AReserveBeyondHalfAgainTakesHalfAgainOfWhatIsNeeded)
{
    StringBuffer buffer;
    ASSERT_TRUE(StringBuffer::Printf(&buffer, "abc"));
    ASSERT_TRUE(StringBuffer::Reserve(&buffer, 1000));
    // 1003 * 3 / 2 gives 1504 in whole numbers. The need outweighs the old capacity of 24 and
    // becomes the base.
    EXPECT_EQ(buffer.capacity, (3 + 1000) * 3 / 2);
    EXPECT_STREQ(buffer.text, "abc");
    StringBuffer::Free(&buffer);
}
