/*
 * Checks how a stream reaches the disk through the two path callbacks in g_StreamFileAreas. The
 * fixture points them at a save and a game folder under a temporary root, and the tests place or
 * read files there directly to compare with what SaveToFile and LoadFromFile did. The root and the
 * replaced areas are shared state, so SetUp and TearDown must run around each test.
 */
#include "Files/Support/Support_Stream.h"
#include "StreamTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
// A save area and a game folder in a fresh temporary directory, installed as the stream's file
// areas for the life of the fixture. A name containing ".." is refused, as the real areas do for a
// name that leaves them.
class StreamFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X characters in place, so the path needs a writable array.
        char root[] = "/tmp/zv_stream_XXXXXX";
        ASSERT_NE(mkdtemp(root), nullptr);
        s_root = root;
        std::filesystem::create_directory(s_root + "/save");
        std::filesystem::create_directory(s_root + "/game");
        m_saved = g_StreamFileAreas;
        g_StreamFileAreas = {SavePath, BundlePath};
    }
    void TearDown() override
    {
        g_StreamFileAreas = m_saved;
        std::filesystem::remove_all(s_root);
    }

    // A refused name becomes an empty path, which the stream is expected to treat as a failure to
    // open.
    static void Resolve(char* out, size_t size, const char* name, const char* area)
    {
        std::string path = std::strstr(name, "..") != nullptr ? "" : s_root + area + name;
        std::snprintf(out, size, "%s", path.c_str());
    }
    static void SavePath(char* out, size_t size, const char* name) { Resolve(out, size, name, "/save/"); }
    static void BundlePath(char* out, size_t size, const char* name) { Resolve(out, size, name, "/game/"); }

    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before a test loads it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Static because the path callbacks are static too and have no fixture object to ask.
    static inline std::string s_root;
    StreamFileAreas m_saved;
};
} // namespace

TEST_F(StreamFiles, SaveWritesIntoTheSaveArea)
{
    auto stream = FromHex("0102030405");
    ASSERT_TRUE(stream->SaveToFile("data.bin"));
    EXPECT_EQ(ReadFile(s_root + "/save/data.bin"), std::string("\x01\x02\x03\x04\x05"));
    EXPECT_FALSE(std::filesystem::exists(s_root + "/game/data.bin"));
    // Joined as it stands, this name would land beside the save folder, at the path tested below.
    EXPECT_FALSE(stream->SaveToFile("../escape.bin"));
    EXPECT_FALSE(stream->SaveToFile(nullptr));
    EXPECT_FALSE(std::filesystem::exists(s_root + "/escape.bin"));
}

TEST_F(StreamFiles, LoadSkipsLeadingBytesAndPrefersTheSaveArea)
{
    WriteFile(s_root + "/game/both.bin", "game");
    WriteFile(s_root + "/save/both.bin", "\x01\x02\x03\x04\x05");
    WriteFile(s_root + "/game/only.bin", "\x0A\x0B");

    struct Case {
        const char* name;
        int64_t skip;
        bool loads;
        std::vector<uint8_t> bytes; // when it loads
    };
    // both.bin holds five bytes in the save area: skipping 5 loads an empty stream, while 6 or -1
    // fails. The file behind the last name does exist, so only the resolver's refusal can make it
    // fail.
    const Case cases[] = {
        {"both.bin", 0, true, {1, 2, 3, 4, 5}}, {"both.bin", 2, true, {3, 4, 5}},   {"both.bin", 5, true, {}},
        {"only.bin", 1, true, {0x0B}},          {"both.bin", 6, false, {}},         {"both.bin", -1, false, {}},
        {"missing.bin", 0, false, {}},          {"../game/only.bin", 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " skip " << c.skip);
        // Old bytes and a position other than 0 make a kept stream distinguishable from a reset
        // one.
        auto loaded = FromHex("EEEE");
        ASSERT_TRUE(loaded->SetPosition(1));
        EXPECT_EQ(loaded->LoadFromFile(c.name, c.skip), c.loads);
        if (c.loads) {
            EXPECT_EQ(Bytes(*loaded), c.bytes);
            EXPECT_EQ(loaded->GetPosition(), 0);
        } else {
            EXPECT_EQ(Bytes(*loaded), (std::vector<uint8_t>{0xEE, 0xEE})); // failures keep the data
            EXPECT_EQ(loaded->GetPosition(), 1);
        }
    }
}

TEST_F(StreamFiles, NothingOpensWithoutFileAreas)
{
    WriteFile(s_root + "/save/data.bin", "abc");
    g_StreamFileAreas = {};
    CStream stream(0);
    EXPECT_FALSE(stream.LoadFromFile("data.bin", 0));
    stream.WriteInteger(1);
    EXPECT_FALSE(stream.SaveToFile("data.bin"));
    EXPECT_EQ(ReadFile(s_root + "/save/data.bin"), "abc");
}
