/*
 * Exercises the ten-entry high-score table: how additions are ordered, access by position, the
 * bytes of the saved file and the refusal of damaged data. The fixture gives each test an empty
 * temporary save directory and a table that has been reset and loaded. Tests change the table
 * through the HighScore functions and compare a snapshot of it with expected rows, or compare the
 * file with bytes that FileBytes builds independently of the real writer. The table, its changed
 * flag and the save directory are process-wide, so tests depend on the fixture's set-up and
 * clean-up order.
 */
#include "Files/IO/IO_HighScore.h"
#include "Files/Support/LoadSave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Owns a copy of the name, so a snapshot stays valid after the table is reset or reloaded.
struct Row {
    std::string name; // "(none)" for an entry without a name
    int32_t value;
};

// Copies the whole table through the public getters, which count from 1. A null name becomes
// "(none)", so an unnamed entry can be told from one with an empty name.
std::vector<Row> Table()
{
    std::vector<Row> rows;
    for (int32_t n = 1; n <= HIGHSCORE_COUNT; ++n) {
        const char* name = HighScore_GetName(n);
        rows.push_back({name != nullptr ? name : "(none)", HighScore_GetValue(n)});
    }
    return rows;
}

std::vector<Row> Defaults()
{
    return std::vector<Row>(HIGHSCORE_COUNT, Row{"<nobody>", 0});
}

// Comparing two vectors of rows needs this operator, and it has to sit in the namespace of Row to
// be found from inside the standard library.
bool operator==(const Row& a, const Row& b)
{
    return a.name == b.name && a.value == b.value;
}

// GoogleTest finds this by argument-dependent lookup and prints a row as ann=100 when a comparison
// fails.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name << "=" << row.value;
}

// File bytes: "HISC", the size, then the records as given.
struct FileBytes {
    // The four zero bytes after the magic are a place for the size, which Done fills in once all
    // records are there.
    std::vector<uint8_t> data{'H', 'I', 'S', 'C', 0, 0, 0, 0};

    // Appends the lowest byte first whatever the host's byte order: 30 becomes 1E 00 00 00.
    FileBytes& U32(uint32_t v)
    {
        for (int shift = 0; shift < 32; shift += 8)
            data.push_back(static_cast<uint8_t>(v >> shift));
        return *this;
    }
    // Writes the name length, the name, padding up to a multiple of 4 and the value. The header is
    // 8 bytes long, so aligning the whole data also aligns each record. "a" takes 4 + 1 + 3 + 4 =
    // 12 bytes, "abcd" needs no padding and also takes 12, "abcde" takes 16.
    FileBytes& Entry(const std::string& name, int32_t value)
    {
        U32(static_cast<uint32_t>(name.size()));
        data.insert(data.end(), name.begin(), name.end());
        while (data.size() % 4 != 0)
            data.push_back(0xF0);
        return U32(static_cast<uint32_t>(value));
    }
    // The stored size counts the header too, so a file without records says 8.
    std::vector<uint8_t> Done()
    {
        const auto size = static_cast<uint32_t>(data.size());
        for (int i = 0; i < 4; ++i)
            data[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
        return data;
    }
};

class HighScoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into its argument, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/zv_score_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        LoadSave_SetSaveDirectory(root.c_str());
        // The save directory is set first, so the load looks in the new, empty directory. Reset
        // does not lower the changed flag; a load does, even a failing one, as the damaged-file
        // test shows.
        HighScore_Reset();
        HighScore_Load();
    }
    void TearDown() override
    {
        HighScore_Free();
        LoadSave_SetSaveDirectory(nullptr);
        std::error_code ignored;
        // The overload with an error code does not throw, so a failed removal cannot turn a
        // passing test into a failing one.
        fs::remove_all(root, ignored);
    }

    fs::path File() const { return root / "hiscore.dat"; }
    void WriteFile(const std::vector<uint8_t>& bytes) const
    {
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before the caller loads it. An older file is truncated.
        std::ofstream(File(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> ReadFile() const
    {
        std::ifstream in(File(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path root;
};
} // namespace

TEST_F(HighScoreTest, ResetTableHoldsTenNobodies)
{
    EXPECT_EQ(Table(), Defaults());
    EXPECT_FALSE(HighScore_Changed());
    EXPECT_EQ(HighScore_LastAdded(), -1);
}

TEST_F(HighScoreTest, AdditionsKeepTheTableOrdered)
{
    struct Case {
        const char* name;
        int32_t value;
        int32_t position; // expected last-added position after the call
    };
    // The additions build on each other. When the unnamed 60 arrives the table reads dee 250, ann
    // 100, cy 100, fay 50, so it goes in at position 3 and pushes fay to 4.
    const Case cases[] = {
        {"ann", 100, 0},  // first; the last default drops out
        {"bob", 0, 0},    // no value is below 0: nothing added
        {"cy", 100, 1},   // equal values go after the ones there
        {"dee", 250, 0},  //
        {"eve", -5, 0},   // below every value: nothing added
        {"fay", 50, 3},   //
        {nullptr, 60, 3}, // an entry without a name
    };
    for (const Case& c : cases)
        HighScore_Add(c.name, c.value);
    // Positions reported here count from 0, unlike those taken by the getters and by
    // HighScore_Set.
    EXPECT_EQ(HighScore_LastAdded(), 3);
    EXPECT_TRUE(HighScore_Changed());
    const std::vector<Row> expected = {{"dee", 250},    {"ann", 100},    {"cy", 100},     {"(none)", 60},
                                       {"fay", 50},     {"<nobody>", 0}, {"<nobody>", 0}, {"<nobody>", 0},
                                       {"<nobody>", 0}, {"<nobody>", 0}};
    EXPECT_EQ(Table(), expected);

    // The reset brings back the table of a fresh start, the changed flag apart.
    HighScore_Reset();
    EXPECT_EQ(HighScore_LastAdded(), -1);
    EXPECT_TRUE(HighScore_Changed());
    // A value of 0 does not beat the defaults, which are also 0, so it is refused and the
    // last-added position stays at -1.
    HighScore_Add("low", 0);
    EXPECT_EQ(Table(), Defaults());
    EXPECT_EQ(HighScore_LastAdded(), -1) << "nothing was added";
}

TEST_F(HighScoreTest, SetAndGetCountFromOne)
{
    // Positions 1 and 10 are the two ends of the valid range; 0 and 11 lie just outside and are
    // ignored. Set does not sort: the value 1 stays in last place below entries of 0.
    HighScore_Set(1, "top", 9);
    HighScore_Set(10, nullptr, 1);
    HighScore_Set(0, "none", 5);
    HighScore_Set(11, "none", 5);
    const char* name = nullptr;
    int32_t value = 0;
    EXPECT_TRUE(HighScore_Get(1, &name, &value));
    EXPECT_STREQ(name, "top");
    EXPECT_EQ(value, 9);
    EXPECT_TRUE(HighScore_Get(10, &name, &value));
    EXPECT_STREQ(name, "");
    EXPECT_EQ(value, 1);
    // The variables still hold "" and 1 from the call before, so this shows that a failing Get
    // overwrites both outputs.
    EXPECT_FALSE(HighScore_Get(11, &name, &value));
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(HighScore_GetName(0), nullptr);
    EXPECT_FALSE(HighScore_Changed()) << "setting an entry is not an addition";
}

TEST_F(HighScoreTest, FileLayoutPadsNamesWithF0)
{
    HighScore_Add("a", 30);
    HighScore_Add("abcd", 20);
    HighScore_Add("abcde", 10);
    HighScore_Add(nullptr, 5);
    HighScore_Save();
    EXPECT_FALSE(HighScore_Changed());
    FileBytes expected;
    // The entry without a name is written as length 0 and value 0, so its 5 is not stored and the
    // reload below gives 0. Name lengths 1, 4 and 5 cover padding of 3, 0 and 3 bytes. The whole
    // file has 8 + 12 + 12 + 16 + 8 + 6 * 16 = 152 bytes.
    expected.Entry("a", 30).Entry("abcd", 20).Entry("abcde", 10).U32(0).U32(0);
    for (int i = 0; i < 6; ++i)
        expected.Entry("<nobody>", 0);
    EXPECT_EQ(ReadFile(), expected.Done());

    // Without this reset the rows still in memory would hide a load that did nothing.
    HighScore_Reset();
    HighScore_Load();
    EXPECT_EQ(Table(), (std::vector<Row>{{"a", 30},
                                         {"abcd", 20},
                                         {"abcde", 10},
                                         {"(none)", 0},
                                         {"<nobody>", 0},
                                         {"<nobody>", 0},
                                         {"<nobody>", 0},
                                         {"<nobody>", 0},
                                         {"<nobody>", 0},
                                         {"<nobody>", 0}}));
}

TEST_F(HighScoreTest, ClearAloneDoesNotRewriteTheFile)
{
    HighScore_Add("kept", 70);
    HighScore_Save();
    const std::vector<uint8_t> original = ReadFile();

    HighScore_Reset();
    HighScore_Load();
    // Clearing does not count as a change, so the save that follows writes nothing and the old
    // score survives on disk.
    HighScore_Clear();
    HighScore_Save();
    EXPECT_EQ(ReadFile(), original);

    struct Case {
        bool addBeforeClear;
        std::vector<Row> saved;
    };
    std::vector<Row> afterClearThenAdd = Defaults();
    afterClearThenAdd.insert(afterClearThenAdd.begin(), Row{"new", 5});
    afterClearThenAdd.pop_back();
    // An addition on either side of the clear raises the flag, so this time the save rewrites the
    // file. Added before, "new" is wiped and only defaults are stored; added after, it is the one
    // score left.
    const Case cases[] = {{true, Defaults()}, {false, afterClearThenAdd}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addBeforeClear);
        // Each round ends by rewriting the file, so the next one must start from the original
        // bytes again.
        WriteFile(original);
        HighScore_Reset();
        HighScore_Load();
        if (c.addBeforeClear)
            HighScore_Add("new", 5);
        HighScore_Clear();
        if (!c.addBeforeClear)
            HighScore_Add("new", 5);
        HighScore_Save();
        HighScore_Reset();
        HighScore_Load();
        EXPECT_EQ(Table(), c.saved);
    }
}

TEST_F(HighScoreTest, DamagedFilesLeaveTheTableAsItWas)
{
    FileBytes valid;
    valid.Entry("first", 99);
    for (int i = 0; i < 9; ++i)
        valid.Entry("x", 1);
    // Ten records: 8 + 16 + 9 * 12 = 132 bytes. The size fits in the low byte at index 4, so the
    // variants below can alter it there without a carry: 133 claims a byte that is not present,
    // 128 cuts into the last record.
    const std::vector<uint8_t> good = valid.Done();

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> foreign = good;
    foreign[0] = 'h';
    std::vector<uint8_t> sizeTooLarge = good;
    sizeTooLarge[4] += 1;
    std::vector<uint8_t> sizeTooSmall = good;
    sizeTooSmall[4] -= 4;
    FileBytes longName;
    longName.Entry(std::string(257, 'n'), 1);
    FileBytes hugeName;
    // Adding 4 to this length in 32 bits would wrap round to 3, so a careless bounds check would
    // let it pass.
    hugeName.U32(0xFFFFFFFF);
    const Case cases[] = {
        {"empty", {}},
        {"magic only", {'H', 'I', 'S', 'C'}},
        {"foreign magic", foreign},
        {"stored size past the data", sizeTooLarge},
        {"records past the stored size", sizeTooSmall},
        {"name above 256 bytes", longName.Done()},
        {"huge name length", hugeName.Done()},
        {"no records", FileBytes().Done()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.bytes);
        HighScore_Reset();
        // A score that is not a default makes a partial overwrite or a silent reset visible, and
        // it raises the flag that the failing load is expected to lower.
        HighScore_Add("held", 3);
        const std::vector<Row> held = Table();
        HighScore_Load();
        EXPECT_EQ(Table(), held);
        EXPECT_FALSE(HighScore_Changed());
    }
    // Tries each prefix from 0 to 131 bytes. Many of them contain complete records, yet none may
    // reach the table: a load takes all ten entries or nothing.
    for (size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        HighScore_Reset();
        EXPECT_FALSE(HighScore_LoadBytes(good.data(), length));
        EXPECT_EQ(Table(), Defaults());
    }
    std::vector<uint8_t> trailing = good;
    // The header still says 132, so the five bytes after that are ignored instead of making the
    // data invalid.
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
    EXPECT_TRUE(HighScore_LoadBytes(trailing.data(), trailing.size()));
    EXPECT_EQ(Table()[0], (Row{"first", 99}));
}

TEST_F(HighScoreTest, LongNamesAreStoredCutToWhatTheReaderTakes)
{
    // 255 ASCII bytes, then a two-byte character that would straddle the 256-byte limit.
    const std::string name = std::string(255, 'z') + "\xC3\xA9" + "tail";
    // The name has 261 bytes. A plain cut at 256 would keep the first half of the two-byte
    // character, so the writer steps back to 255.
    HighScore_Add(name.c_str(), 8);
    // Exactly 256 bytes is the longest name the reader accepts, and it must come back uncut.
    HighScore_Add(std::string(256, 'y').c_str(), 7);
    HighScore_Save();
    HighScore_Reset();
    HighScore_Load();
    EXPECT_EQ(Table()[0], (Row{std::string(255, 'z'), 8}));
    EXPECT_EQ(Table()[1], (Row{std::string(256, 'y'), 7}));
    EXPECT_EQ(Table()[2], (Row{"<nobody>", 0}));
}

TEST_F(HighScoreTest, UnwritableSaveAreaIsSilentAndClearsTheFlag)
{
    HighScore_Add("lost", 1);
    // The flag is up, so the save does try to write, but there is no directory to write to. The
    // flag goes down all the same.
    LoadSave_SetSaveDirectory(nullptr);
    HighScore_Save();
    EXPECT_FALSE(HighScore_Changed());
    EXPECT_FALSE(fs::exists(File()));
}
