/*
 * Checks how language tables are loaded from a game file's "LANG" chunk and how the current
 * language is chosen and reported. Build makes a complete game file, and a LangFile lets a test
 * change single words of the chunk or cut it short before Load. The chunk refers to its texts by
 * offsets from the start of the file, so the loader is given both the chunk body and the whole
 * file. Results are held in globals, which the fixture frees after each test. Errors arrive as
 * console text in s_console.
 */
#include "Files/Base/Console.h"
#include "Files/Language/Language_Manager.h"
#include "Platform/MemoryManager.h"
#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_General.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {
// Global because the console callback is a plain function that gets nothing but the text.
std::string s_console;

void CaptureConsole(const char* text)
{
    s_console += text;
}

// A game file whose "LANG" chunk comes last, after the string table, so that the file can be cut
// right at the end of the chunk's body.
struct LangFile {
    std::vector<uint8_t> bytes;
    // An offset rather than a pointer, so a copied LangFile refers to its own bytes and can be
    // damaged without touching the original.
    uint32_t bodyAt = 0;
    uint32_t length = 0;

    uint8_t* Body() { return bytes.data() + bodyAt; }
    // Word 1 is the language count and word 2 the entry count. The keys follow from word 3, then
    // for each language its name, region and strings. With three entries the keys are words 3 to
    // 5, the first language 6 to 10 and the second 11 to 15.
    uint32_t Word(uint32_t index) const
    {
        uint32_t value;
        std::memcpy(&value, bytes.data() + bodyAt + 4 * index, 4);
        return value;
    }
    void SetWord(uint32_t index, uint32_t value) { std::memcpy(bytes.data() + bodyAt + 4 * index, &value, 4); }
    bool Load() { return Language_Load(Body(), length, bytes.data(), static_cast<uint32_t>(bytes.size())); }
};

LangFile Build(const LanguageTable& table)
{
    GameFileBuilder builder;
    // The string table has to be written before the languages, or LANG would not end the file and
    // the cutting tests would not work.
    builder.StringChunk();
    WriteLanguages(builder, table);
    BuiltGameFile file = builder.Finish();
    const ChunkLayout* chunk = file.Find("LANG");
    EXPECT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->offset + 8 + chunk->length, file.bytes.size()) << "LANG is expected last";
    // The 8 bytes skipped are the chunk's header; offset points at it, while length counts the
    // body alone.
    return LangFile{file.bytes, chunk->offset + 8, chunk->length};
}

// Two languages of three entries, with a missing key and a missing region.
LanguageTable TwoLanguages()
{
    LanguageTable table;
    table.keys = {"greeting", std::nullopt, "farewell"};
    table.languages = {
        {"English", "GB", {"Hello", "Yes", "Goodbye"}},
        {"Deutsch", std::nullopt, {"Hallo", std::nullopt, "Tschuess"}},
    };
    return table;
}

// Lets null pointers be compared and printed, since building a std::string from null is not
// allowed.
std::string Text(const char* text)
{
    return text != nullptr ? text : "<null>";
}

// The one empty state expected after Language_Free, after a failed load and after a load with a
// zero count.
void ExpectNoLanguages()
{
    EXPECT_EQ(g_LanguageCount, 0);
    EXPECT_EQ(g_LanguageEntryCount, 0);
    EXPECT_EQ(g_Languages, nullptr);
    EXPECT_EQ(g_LanguageKeys, nullptr);
    EXPECT_EQ(g_CurrentLanguage, -1);
}

// Console text is captured into room reserved up front, so that heap block counts taken around a
// load see only the tables' own blocks.
class LanguageTables : public testing::Test {
protected:
    void SetUp() override
    {
        s_console.clear();
        s_console.reserve(1 << 16);
        g_ConsoleSettings.forwardToDebugger = CaptureConsole;
    }
    void TearDown() override
    {
        Language_Free();
        // Unhooked so that console output of later tests does not reach the capture.
        g_ConsoleSettings.forwardToDebugger = nullptr;
    }

    // A load that fails must leave no block behind.
    static void ExpectFailedLoad(LangFile& file)
    {
        // Cleared so that a caller searching for a message sees the output of this load and not of
        // an earlier one.
        s_console.clear();
        const uint32_t blocks = MemoryManager::HeapBlockCount();
        EXPECT_FALSE(file.Load());
        EXPECT_EQ(MemoryManager::HeapBlockCount(), blocks) << "tables leaked";
        ExpectNoLanguages();
    }
};
} // namespace

TEST_F(LanguageTables, LoadsKeysLanguagesAndStrings)
{
    LangFile file = Build(TwoLanguages());
    // Three header words, three keys and two records of name, region and three strings make 16
    // words, or 64 bytes, the size quoted in the error messages further down.
    ASSERT_EQ(file.length, 4u * (3 + 3 + 2 * 5));
    const uint32_t blocks = MemoryManager::HeapBlockCount();
    ASSERT_TRUE(file.Load());
    EXPECT_EQ(s_console, "");

    EXPECT_EQ(g_LanguageCount, 2);
    EXPECT_EQ(g_LanguageEntryCount, 3);
    // A successful load selects the first language by itself.
    EXPECT_EQ(g_CurrentLanguage, 0);
    EXPECT_EQ(Text(g_LanguageKeys[0]), "greeting");
    EXPECT_EQ(g_LanguageKeys[1], nullptr);
    EXPECT_EQ(Text(g_LanguageKeys[2]), "farewell");
    EXPECT_EQ(Text(g_Languages[0].name), "English");
    EXPECT_EQ(Text(g_Languages[0].region), "GB");
    EXPECT_EQ(Text(g_Languages[1].name), "Deutsch");
    EXPECT_EQ(g_Languages[1].region, nullptr);
    const char* expected[2][3] = {{"Hello", "Yes", "Goodbye"}, {"Hallo", "<null>", "Tschuess"}};
    for (int l = 0; l < 2; ++l)
        for (int e = 0; e < 3; ++e)
            EXPECT_EQ(Text(g_Languages[l].strings[e]), expected[l][e]) << l << "," << e;

    // The texts are the file's own bytes, not copies; the second language's third string is the
    // word at 3 + 3 + 5 + 4.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(g_Languages[1].strings[2]), file.bytes.data() + file.Word(15));

    Language_Free();
    ExpectNoLanguages();
    EXPECT_EQ(MemoryManager::HeapBlockCount(), blocks);
}

TEST_F(LanguageTables, NoLanguagesOrNoEntriesLeaveNoneSelected)
{
    const struct {
        const char* what;
        uint32_t languages, entries;
    } cases[] = {{"no languages", 0, 3}, {"no entries", 2, 0}, {"neither", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LangFile file = Build(TwoLanguages());
        // Real tables are loaded first, so the load with a zero count must also clear what was
        // there before.
        ASSERT_TRUE(file.Load());
        file.SetWord(1, c.languages);
        file.SetWord(2, c.entries);
        // A count of zero is valid input: the load succeeds and prints nothing, but leaves no
        // tables and no current language.
        EXPECT_TRUE(file.Load());
        ExpectNoLanguages();
    }
    EXPECT_EQ(s_console, "");
}

TEST_F(LanguageTables, ReloadReplacesTheTables)
{
    LangFile first = Build(TwoLanguages());
    LanguageTable table;
    table.keys = {"only"};
    table.languages = {{"Francais", "FR", {"seul"}}};
    LangFile second = Build(table);

    const uint32_t blocks = MemoryManager::HeapBlockCount();
    ASSERT_TRUE(first.Load());
    EXPECT_EQ(MemoryManager::HeapBlockCount(), blocks + 4); // languages, keys, two string tables
    // Language_Free is not called in between, so the load itself has to release the four old
    // blocks. One language then needs the language and key tables and one string table.
    ASSERT_TRUE(second.Load());
    EXPECT_EQ(MemoryManager::HeapBlockCount(), blocks + 3); // the first load's tables went
    EXPECT_EQ(g_LanguageCount, 1);
    EXPECT_EQ(Text(g_Languages[0].strings[0]), "seul");

    Language_Free();
    ExpectNoLanguages();
    EXPECT_EQ(MemoryManager::HeapBlockCount(), blocks);
}

TEST_F(LanguageTables, EveryCutOfTheChunkIsALoadError)
{
    const LangFile whole = Build(TwoLanguages());
    // The full length is left out, as that would load. Since the bytes end exactly where the cut
    // body does, a read past it would leave the heap block.
    for (uint32_t cut = 0; cut < whole.length; ++cut) {
        SCOPED_TRACE("body of " + std::to_string(cut) + " bytes");
        // The file ends with the cut body, in a block of exactly that size.
        LangFile file{std::vector<uint8_t>(whole.bytes.begin(), whole.bytes.begin() + whole.bodyAt + cut), whole.bodyAt,
                      cut};
        ExpectFailedLoad(file);
        EXPECT_NE(s_console.find("Error on load: LANG: "), std::string::npos) << s_console;
    }
}

TEST_F(LanguageTables, LyingWordsAreLoadErrors)
{
    const LangFile whole = Build(TwoLanguages());
    const uint32_t size = static_cast<uint32_t>(whole.bytes.size());
    // Offset of a text that runs to the end of the file without its NUL.
    const uint32_t unterminated = size - 2;
    // The counts are checked against the 16 words of the body. 14 entries need 3 + 14 = 17 words
    // before any language, so the entries are blamed. 4 entries need 7, which fits, but two
    // records of 6 words bring it to 19, so the languages are blamed.
    const struct {
        const char* what;
        uint32_t word;
        // 0x3FFFFFFE entries plus the 3 header words are 0x40000001 words; times 4 that wraps to 4
        // in 32 bits, which would look as if it fitted.
        uint32_t value;
        // Just a part of the output, so that offsets which depend on the built file need not be
        // spelled out.
        const char* message;
    } cases[] = {
        {"languages past the chunk", 1, 3, "3 languages do not fit a chunk of 64 bytes"},
        {"huge language count", 1, 0xFFFFFFFF, "languages do not fit"},
        {"entries past the chunk", 2, 14, "14 entries do not fit a chunk of 64 bytes"},
        {"huge entry count", 2, 0xFFFFFFFF, "entries do not fit"},
        {"counts whose product wraps", 2, 0x3FFFFFFE, "entries do not fit"},
        {"more entries than the records hold", 2, 4, "2 languages do not fit"},
        {"key past the file", 3, size, "the key of entry 0 (offset"},
        {"key far past the file", 5, 0xFFFFFFFF, "the key of entry 2 (offset 4294967295)"},
        {"key without its NUL", 4, unterminated, "the key of entry 1 (offset"},
        {"name past the file", 6, size + 100, "the name of language 0"},
        {"region without its NUL", 12, unterminated, "the region of language 1"},
        {"string past the file", 15, size, "a string of language 1"},
        {"string without its NUL", 8, unterminated, "a string of language 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LangFile file = whole;
        // LANG ends the file, so these two bytes are also the last two of word 15. With both
        // nonzero, a text that starts at size - 2 meets no NUL before the end.
        file.bytes[size - 1] = 'x'; // the file's last text loses its NUL
        file.bytes[size - 2] = 'y';
        // Must follow the two byte changes, because the case for word 15 overwrites them with its
        // own value.
        file.SetWord(c.word, c.value);
        ExpectFailedLoad(file);
        EXPECT_NE(s_console.find(c.message), std::string::npos) << s_console;
    }
}

TEST_F(LanguageTables, ChunkOutsideTheFileIsALoadError)
{
    LangFile file = Build(TwoLanguages());
    uint8_t* data = file.bytes.data();
    const uint32_t size = static_cast<uint32_t>(file.bytes.size());
    // One byte more than the file holds after the body's start; the next call gets the same
    // mismatch by stating the file one byte too short.
    EXPECT_FALSE(Language_Load(file.Body(), file.length + 1, data, size));
    EXPECT_FALSE(Language_Load(file.Body(), file.length, data, size - 1));
    // The range given as the file stops exactly where the body begins, so not one byte of the body
    // is inside it.
    EXPECT_FALSE(Language_Load(file.Body(), file.length, data + 4, size - 4 - file.length)); // body past the end
    EXPECT_FALSE(Language_Load(data, 0xFFFFFFFF, data, size));
    EXPECT_FALSE(Language_Load(nullptr, 0, data, size));
    EXPECT_FALSE(Language_Load(file.Body(), file.length, nullptr, size));
    ExpectNoLanguages();
    // The unchanged arguments still load, so the refusals above came from the arguments and not
    // from the file.
    EXPECT_TRUE(file.Load());
}

TEST_F(LanguageTables, SetCurrentPrefersNameAndRegionThenAnEmptyRegion)
{
    LanguageTable table;
    table.keys = {"k"};
    // The order matters: "en" without a region comes after two others, so finding it shows that an
    // empty region is preferred to the first match by name.
    table.languages = {
        {"en", "US", {"0"}},
        {"en", "GB", {"1"}},
        {"fr", "FR", {"2"}},
        {"en", "", {"3"}},
        {"de", "DE", {"4"}},
        {"de", "AT", {"5"}},
        {std::nullopt, std::nullopt, {"6"}},
    };
    LangFile file = Build(table);
    ASSERT_TRUE(file.Load());

    const struct {
        const char* name;
        const char* region;
        // Differs from 0 wherever 0 is expected, so that falling back to the first language cannot
        // be mistaken for no change.
        int32_t before;
        int32_t after;
    } cases[] = {
        {"en", "GB", 0, 1}, {"en", "US", 2, 0},    {"fr", "FR", 0, 2},    {"en", "AU", 0, 3}, {"en", "", 0, 3},
        {"de", "CH", 0, 4}, {"de", "AT", 0, 5},    {"it", "IT", 2, 0},    {"EN", "GB", 2, 0}, {"", "", 0, 6},
        {"", "XX", 0, 6},   {nullptr, "GB", 2, 2}, {"en", nullptr, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Text(c.name) + "/" + Text(c.region));
        g_CurrentLanguage = c.before;
        // "en"/"AU" has no exact match and takes the empty region at 3. "de"/"CH" has no empty
        // region either and takes the first "de", 4. An unknown name, or "EN" in the wrong case,
        // gives 0. A null name or region in the file matches an empty one, hence 6, while a null
        // argument leaves the selection at 2.
        Language_SetCurrent(c.name, c.region);
        EXPECT_EQ(g_CurrentLanguage, c.after);
    }
}

TEST_F(LanguageTables, SetCurrentWithoutLanguagesChangesNothing)
{
    Language_SetCurrent("en", "GB");
    EXPECT_EQ(g_CurrentLanguage, -1);
}

TEST_F(LanguageTables, CurrentInfoIsACopyOrNulls)
{
    // Deliberately not null, so the checks prove that both outputs are written even when no
    // language is loaded.
    char* name = reinterpret_cast<char*>(1);
    char* region = reinterpret_cast<char*>(1);
    Language_GetCurrentInfo(&name, &region);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(region, nullptr);

    LangFile file = Build(TwoLanguages());
    ASSERT_TRUE(file.Load());
    Language_GetCurrentInfo(&name, &region);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "English");
    EXPECT_STREQ(region, "GB");
    // Compares addresses: the caller gets its own copy, which it must release, and not a pointer
    // into the file's bytes.
    EXPECT_NE(name, g_Languages[0].name);
    MemoryManager::Free(name);
    MemoryManager::Free(region);

    // No Deutsch entry has the region AT, so the one whose region is null is taken.
    Language_SetCurrent("Deutsch", "AT");
    EXPECT_EQ(g_CurrentLanguage, 1);
    Language_GetCurrentInfo(&name, &region);
    EXPECT_STREQ(name, "Deutsch");
    EXPECT_EQ(region, nullptr); // the file gives no region
    MemoryManager::Free(name);

    // The index is checked on both sides; 2 is the first one past the two loaded languages.
    for (int32_t outside : {-1, 2, 100}) {
        g_CurrentLanguage = outside;
        Language_GetCurrentInfo(&name, &region);
        EXPECT_EQ(name, nullptr) << outside;
        EXPECT_EQ(region, nullptr) << outside;
    }
}
