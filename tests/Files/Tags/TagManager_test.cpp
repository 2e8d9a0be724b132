/*
 * Loads a small tag table from a chunk built in memory, then checks how tags are looked up, added,
 * removed, joined as text and dumped. The Tags fixture gives its tests the same three names and
 * two tagged assets, and its helpers turn the manager's lists into values that are easy to
 * compare. CTagManager is reached through static calls, so its table outlives a single test: the
 * fixture releases it in TearDown, and the two tests without the fixture call Release themselves.
 */
#include "Files/Tags/TagManager.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinHarness.h"
#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_Room.h"
#include "support/GameFileReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// A table loaded from a TAGS chunk: names a, b, c; sprite 2 has (a, b), object 5 has (c).
class Tags : public ::testing::Test {
protected:
    void SetUp() override
    {
        GameFileBuilder b;
        // The asset key holds the type from bit 24 up and the index below it: (1 << 24) | 2 is
        // index 2 of type 1, and plain 5 is index 5 of type 0. The inner lists are positions in
        // the name list, so {0, 1} means a and b.
        WriteTags(b, {"a", "b", "c"}, {{(1u << 24) | 2u, {0, 1}}, {5u, {2}}});
        b.StringChunk();
        bytes = b.Finish().bytes;
        const GameFileReader reader(bytes);
        const GameFileReader::Chunk& chunk = reader.Get("TAGS");
        Form_BeginLoad(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ASSERT_TRUE(CTagManager::LoadFromChunk(
            {bytes.data(), static_cast<uint32_t>(bytes.size()), bytes.data() + chunk.body, chunk.length}));
    }
    void TearDown() override
    {
        CTagManager::Release();
        Form_BeginLoad(nullptr, 0);
    }

    std::vector<std::string> TagsOf(int32_t index, int32_t type)
    {
        // An asset with no list and one with an emptied list both come back as an empty vector; a
        // test that must tell them apart calls GetTags itself.
        std::vector<std::string> names;
        if (const TagList* list = CTagManager::GetTags(index, type))
            for (int32_t i = 0; i < list->count; ++i)
                names.push_back(list->names[i]);
        return names;
    }

    bool Has(int32_t index, int32_t type, std::vector<const char*> names, bool all)
    {
        return CTagManager::HasTags(index, type, names.data(), static_cast<int32_t>(names.size()), all);
    }

    std::vector<uint8_t> bytes;
};

TEST_F(Tags, TheChunkGivesEachAssetItsTags)
{
    EXPECT_EQ(TagsOf(2, 1), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(TagsOf(5, 0), (std::vector<std::string>{"c"}));
    EXPECT_EQ(CTagManager::GetTags(5, 1), nullptr);
}

TEST_F(Tags, AddingStoresNewNamesOnceAndSkipsRepeats)
{
    std::vector<const char*> names = {"x", "x", ""};
    // True means that at least one tag was added: the second x and the empty name are dropped, so
    // one tag remains of three.
    EXPECT_TRUE(CTagManager::AddTags(7, 1, names.data(), 3));
    EXPECT_EQ(TagsOf(7, 1), (std::vector<std::string>{"x"}));
    names = {"x"};
    EXPECT_FALSE(CTagManager::AddTags(7, 1, names.data(), 1));
    // Case matters: "A" is another tag.
    names = {"A"};
    EXPECT_TRUE(CTagManager::AddTags(2, 1, names.data(), 1));
    EXPECT_EQ(TagsOf(2, 1), (std::vector<std::string>{"a", "b", "A"}));
    EXPECT_FALSE(CTagManager::AddTags(-1, 1, names.data(), 1));
}

TEST_F(Tags, RemovingMovesTheLastTagIntoTheGap)
{
    std::vector<const char*> names = {"c"};
    CTagManager::AddTags(2, 1, names.data(), 1);
    names = {"a"};
    EXPECT_TRUE(CTagManager::RemoveTags(2, 1, names.data(), 1));
    // The list was a, b, c; taking out slot 0 puts c there and shortens the list to two, so the
    // order is not kept.
    EXPECT_EQ(TagsOf(2, 1), (std::vector<std::string>{"c", "b"}));
    names = {"nothing"};
    EXPECT_FALSE(CTagManager::RemoveTags(2, 1, names.data(), 1));
    EXPECT_FALSE(CTagManager::ClearTags(9, 1));
    EXPECT_TRUE(CTagManager::ClearTags(2, 1));
    EXPECT_TRUE(TagsOf(2, 1).empty());
    // Still true on an emptied list: the result tells whether the asset has an entry, which asset
    // 9 above does not, rather than whether a tag went away.
    EXPECT_TRUE(CTagManager::ClearTags(2, 1));
}

TEST_F(Tags, HasAllOrAnyFollowsTheKnownNames)
{
    EXPECT_TRUE(Has(2, 1, {"a", "b"}, true));
    EXPECT_FALSE(Has(2, 1, {"a", "unknown"}, true));
    EXPECT_TRUE(Has(2, 1, {"unknown", "b"}, false));
    EXPECT_FALSE(Has(2, 1, {"c"}, false));
    // With no names to look for, "all" holds trivially and "any" fails; asset 3 has no list at
    // all, so even "all" is false for it.
    EXPECT_TRUE(Has(2, 1, {}, true));
    EXPECT_FALSE(Has(2, 1, {}, false));
    EXPECT_FALSE(Has(3, 1, {}, true));
}

TEST_F(Tags, AssetsAreFoundByTagAndType)
{
    std::vector<const char*> names = {"c", "a"};
    int32_t count = 0;
    // Type -1 matches assets of every type. The array comes from MemoryManager and is the caller's
    // to free, and its order is left open, hence the two accepted orders.
    int32_t* any = CTagManager::GetAssetIDsByTags(names.data(), -1, 2, &count);
    ASSERT_EQ(count, 2);
    EXPECT_TRUE((any[0] == 2 && any[1] == 5) || (any[0] == 5 && any[1] == 2));
    MemoryManager::Free(any);
    names = {"c", "a"};
    int32_t* sprites = CTagManager::GetAssetIDsByTags(names.data(), 1, 2, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(sprites[0], 2);
    MemoryManager::Free(sprites);
    names = {"unknown"};
    EXPECT_EQ(CTagManager::GetAssetIDsByTags(names.data(), -1, 1, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(Tags, JoinedNamesAreCutToTheBufferAndAlwaysEnded)
{
    char buffer[CTagManager::TAG_TEXT_BYTES];
    std::memset(buffer, 'x', sizeof buffer);
    CTagManager::JoinTags(CTagManager::GetTags(2, 1), buffer);
    EXPECT_STREQ(buffer, "a,b");
    CTagManager::JoinTags(nullptr, buffer);
    EXPECT_STREQ(buffer, "");

    // 30 names of 100 characters: 3029 characters joined, cut to 2047.
    std::vector<std::string> longNames;
    for (char c = 'A'; c < 'A' + 30; ++c)
        longNames.push_back(std::string(100, c));
    std::vector<const char*> texts;
    for (const std::string& name : longNames)
        texts.push_back(name.c_str());
    ASSERT_TRUE(CTagManager::AddTags(9, 1, texts.data(), static_cast<int32_t>(texts.size())));
    std::memset(buffer, 'x', sizeof buffer);
    CTagManager::JoinTags(CTagManager::GetTags(9, 1), buffer);
    std::string expected;
    for (const std::string& name : longNames)
        expected += (expected.empty() ? "" : ",") + name;
    // The cut falls inside the 21st name: 20 names with their commas take 2020 characters, which
    // leaves 27 letters of U.
    EXPECT_EQ(std::string(buffer), expected.substr(0, sizeof buffer - 1));
}

TEST_F(Tags, TheDumpListsEveryNameThenEveryAssetsTags)
{
    const std::vector<std::string> lines = ConsoleOf([] { CTagManager::DumpTags(); });
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "--- all tag names ----");
    EXPECT_EQ(lines[4], "--- all asset tags ----");
    const TagList* sprite = CTagManager::GetTags(2, 1);
    const TagList* object = CTagManager::GetTags(5, 0);
    std::vector<std::string> names;
    for (const char* name : {sprite->names[0], sprite->names[1], object->names[0]}) {
        char line[64];
        // A name line shows the low 32 bits of the text's address in hex. Taking the addresses
        // from the tag lists also checks that the lists point at the table's own strings instead
        // of copies.
        std::snprintf(line, sizeof line, "%x: %s", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name)), name);
        names.push_back(line);
    }
    std::vector<std::string> dumpedNames(lines.begin() + 1, lines.begin() + 4);
    std::sort(names.begin(), names.end());
    std::sort(dumpedNames.begin(), dumpedNames.end());
    EXPECT_EQ(dumpedNames, names);
    std::vector<std::string> assets(lines.begin() + 5, lines.end());
    std::sort(assets.begin(), assets.end());
    EXPECT_EQ(assets, (std::vector<std::string>{"1000002:a,b", "5:c"}));
}

TEST(TagsDump, AnEmptyTableShowsOnlyTheHeadings)
{
    CTagManager::Release();
    EXPECT_EQ(ConsoleOf([] { CTagManager::DumpTags(); }),
              (std::vector<std::string>{"--- all tag names ----", "--- all asset tags ----"}));
}

TEST(TagsChunk, AnotherVersionLeavesTheTableEmptyAndLyingOffsetsFail)
{
    GameFileBuilder b;
    WriteTags(b, {"a"}, {{1u, {0}}}, 2);
    b.StringChunk();
    std::vector<uint8_t> bytes = b.Finish().bytes;
    const GameFileReader reader(bytes);
    const GameFileReader::Chunk& chunk = reader.Get("TAGS");
    Form_BeginLoad(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::vector<std::string> errors, console;
    {
        BuiltinCapture capture(&errors, &console);
        EXPECT_FALSE(CTagManager::LoadFromChunk(
            {bytes.data(), static_cast<uint32_t>(bytes.size()), bytes.data() + chunk.body, chunk.length}));
    }
    EXPECT_EQ(console, (std::vector<std::string>{"unknown TAGS_VERSION:2 expected:1"}));
    EXPECT_EQ(CTagManager::GetTags(1, 0), nullptr);

    // Version 1 with the first name offset pointing past the end of the data.
    uint32_t version = 1;
    // The version is the first word of the chunk body; bytes is patched in place, so the chunk
    // position found earlier still holds.
    std::memcpy(bytes.data() + chunk.body, &version, 4);
    const uint32_t past = static_cast<uint32_t>(bytes.size()) + 100;
    std::memcpy(bytes.data() + chunk.body + 8, &past, 4);
    Form_BeginLoad(bytes.data(), static_cast<uint32_t>(bytes.size()));
    {
        BuiltinCapture capture(&errors, &console);
        EXPECT_FALSE(CTagManager::LoadFromChunk(
            {bytes.data(), static_cast<uint32_t>(bytes.size()), bytes.data() + chunk.body, chunk.length}));
    }
    // LoadFromChunk returns false in both cases; for the bad offset the load as a whole must also
    // be marked as failed.
    EXPECT_TRUE(Form_LoadFailed());
    CTagManager::Release();
    Form_BeginLoad(nullptr, 0);
}
} // namespace
