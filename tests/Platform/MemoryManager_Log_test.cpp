#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string FromHex(const char* hex)
{
    std::string bytes;
    for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return bytes;
}

std::string Record(const char* tag, const std::string& text)
{
    uint32_t length = static_cast<uint32_t>(text.size());
    return std::string(tag, 4) + std::string(reinterpret_cast<const char*>(&length), 4) + text;
}

// A name no other test has used, so that ids handed out elsewhere in the process do not matter.
std::string FreshName(const char* what)
{
    static int counter = 0;
    return std::string("zv name ") + what + " " + std::to_string(getpid()) + " " + std::to_string(++counter);
}

class AllocationLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_path =
            (std::filesystem::temp_directory_path() / ("zv_alloc_log_" + std::to_string(getpid()) + "_" +
                                                       testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string();
        std::filesystem::remove(m_path);
    }
    void TearDown() override
    {
        MemoryManager::SetLogFile(nullptr, 0);
        std::filesystem::remove(m_path);
    }
    std::string m_path;
};
} // namespace

TEST_F(AllocationLogTest, NothingIsWrittenWhileNoLogIsOpen)
{
    // As in the running engine, which never opens the log.
    std::string name = FreshName("closed");
    MemoryManager::LogEvent("SwitchRoom to %s", "rm_intro");
    uint32_t id = MemoryManager::LogName(name.c_str());
    EXPECT_NE(id, 0xFFFFFFFFu); // the name still takes an id
    EXPECT_EQ(MemoryManager::FindNameId(name.c_str()), id);
    EXPECT_FALSE(std::filesystem::exists(m_path));

    // A name entered while the log was closed is known, so opening the log later writes no record of it.
    MemoryManager::SetLogFile(m_path.c_str(), 0);
    EXPECT_EQ(MemoryManager::LogName(name.c_str()), id);
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST_F(AllocationLogTest, RecordsAreAppendedAsTagLengthAndBytes)
{
    MemoryManager::SetLogFile(m_path.c_str(), 0);
    MemoryManager::LogEvent("SwitchRoom to %s", "rm_intro");
    MemoryManager::LogEvent("frame %d", 7);
    // Bytes from python3: b"EVNT" + struct.pack("<I", len(text)) + text, for both events.
    EXPECT_EQ(ReadFile(m_path), FromHex("45564e5416000000537769746368526f6f6d20746f20726d5f696e74726f"
                                        "45564e54070000006672616d652037"));

    std::string name = FreshName("log");
    EXPECT_EQ(MemoryManager::FindNameId(name.c_str()), 0xFFFFFFFFu);
    uint32_t id = MemoryManager::LogName(name.c_str());
    EXPECT_EQ(MemoryManager::LogName(name.c_str()), id); // known: no second record
    EXPECT_EQ(MemoryManager::FindNameId(name.c_str()), id);
    EXPECT_EQ(ReadFile(m_path).substr(45), Record("NAME", name));

    MemoryManager::SetLogFile(nullptr, 0);
    MemoryManager::LogEvent("after");
    EXPECT_EQ(ReadFile(m_path).size(), 45 + 8 + name.size());

    // Event texts are cut to the 512-byte buffer, terminator included.
    std::string longText(600, 'y');
    MemoryManager::SetLogFile(m_path.c_str(), 0);
    MemoryManager::LogEvent("%s", longText.c_str());
    EXPECT_EQ(ReadFile(m_path).substr(45 + 8 + name.size()), Record("EVNT", longText.substr(0, 511)));
}

TEST_F(AllocationLogTest, BufferedRecordsReachTheFileWhenTheBufferIsFull)
{
    MemoryManager::SetLogFile(m_path.c_str(), 32);
    MemoryManager::LogEvent("abc"); // 11 bytes: held
    EXPECT_EQ(ReadFile(m_path).size(), 0u);
    MemoryManager::LogEvent("0123456789abcdef"); // 24 bytes: 35 would pass 32, so the first goes out
    EXPECT_EQ(ReadFile(m_path).size(), 11u);
    MemoryManager::LogEvent("%s", std::string(40, 'x').c_str()); // 48 bytes: larger than the buffer
    EXPECT_EQ(ReadFile(m_path).size(), 83u);
    MemoryManager::SetLogFile(nullptr, 0);
    // Bytes from python3, as above.
    EXPECT_EQ(ReadFile(m_path), FromHex("45564e5403000000616263"
                                        "45564e541000000030313233343536373839616263646566"
                                        "45564e5428000000787878787878787878787878787878787878787878787878787878787878"
                                        "78787878787878787878"));
}

TEST(MemoryManagerNames, IdsAreHandedOutInTurn)
{
    std::string a = FreshName("a");
    std::string b = FreshName("b");
    uint32_t first = 0, second = 0, again = 0;
    EXPECT_TRUE(MemoryManager::GetNameId(a.c_str(), &first));
    EXPECT_TRUE(MemoryManager::GetNameId(b.c_str(), &second));
    EXPECT_FALSE(MemoryManager::GetNameId(a.c_str(), &again));
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(again, first);
    EXPECT_EQ(MemoryManager::FindNameId(a.c_str()), first);
    EXPECT_EQ(MemoryManager::FindNameId(FreshName("c").c_str()), 0xFFFFFFFFu);
    EXPECT_EQ(MemoryManager::FindNameId(nullptr), 0xFFFFFFFFu);
    EXPECT_FALSE(MemoryManager::GetNameId(nullptr, &again));
    EXPECT_EQ(again, 0xFFFFFFFFu);
}

TEST(MemoryManagerNames, ManyNamesKeepTheirIds)
{
    // Enough names to make the map grow several times.
    std::string base = FreshName("many");
    std::vector<uint32_t> ids;
    for (int i = 0; i < 300; ++i) {
        uint32_t id;
        ASSERT_TRUE(MemoryManager::GetNameId((base + std::to_string(i)).c_str(), &id));
        ids.push_back(id);
    }
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(MemoryManager::FindNameId((base + std::to_string(i)).c_str()), ids[i]);
        if (i > 0) {
            EXPECT_EQ(ids[i], ids[i - 1] + 1);
        }
    }
}

TEST(MemoryManagerNames, TheNameIsCopied)
{
    std::string name = FreshName("copied");
    std::string probe = name;
    uint32_t id;
    ASSERT_TRUE(MemoryManager::GetNameId(name.data(), &id));
    name.assign(name.size(), 'z'); // the caller's text changes afterwards
    EXPECT_EQ(MemoryManager::FindNameId(probe.c_str()), id);
}
