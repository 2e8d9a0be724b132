/*
 * Runs the CSV loader from bytes on disk to finished grids. The fixture points the file layer at a
 * temporary bundle and save folder; a test writes a file there, loads it by name and gets a grid
 * id, or -1 on failure. The id is looked up in the shared grid array and the cells are turned into
 * text for comparison. Live grid counts and heap block counts taken around the calls show whether
 * a failed or finished load left anything behind.
 */
#include "Files/Code/Code_Value.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/Support/Support_CSV.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
using Row = std::vector<std::optional<std::string>>; // nullopt: the cell kept the number 0

// Counts filled slots only, because the array length also covers ids that hold no grid.
int32_t LiveGrids()
{
    int32_t count = 0;
    CDS_Grid** grids = GetDsGridArray(&count);
    int32_t live = 0;
    for (int32_t id = 0; id < count; ++id)
        live += grids[id] != nullptr;
    return live;
}

// Gives null both for an id outside the array and for an empty slot, so callers need a single
// check.
CDS_Grid* Grid(int32_t id)
{
    int32_t count = 0;
    CDS_Grid** grids = GetDsGridArray(&count);
    return id >= 0 && id < count ? grids[id] : nullptr;
}

// Every cell as text, "<0>" for the number 0 and "<other>" for anything else.
std::vector<std::vector<std::string>> Cells(const CDS_Grid& grid)
{
    std::vector<std::vector<std::string>> rows(grid.height);
    for (int32_t y = 0; y < grid.height; ++y)
        for (int32_t x = 0; x < grid.width; ++x) {
            // Cells lie row by row: with width 3, x = 1 and y = 2 give index 7. Widening y first
            // keeps the product from overflowing 32 bits.
            const RValue& cell = grid.cells[int64_t{y} * grid.width + x];
            if (RValue_Kind(cell) == KIND_STRING)
                rows[y].emplace_back(cell.pRefString->m_pText);
            else if (RValue_Kind(cell) == KIND_NUMBER && cell.val == 0.0)
                rows[y].emplace_back("<0>");
            else
                rows[y].emplace_back("<other>");
        }
    return rows;
}

// Uses the same "<0>" mark as Cells, so a cell never filled stays distinct from an empty string. A
// text cell reading "<0>" would look like the number 0, so no case should use that text.
std::vector<std::vector<std::string>> Expected(const std::vector<Row>& rows)
{
    std::vector<std::vector<std::string>> out;
    for (const Row& row : rows) {
        out.emplace_back();
        for (const auto& cell : row)
            out.back().push_back(cell ? *cell : "<0>");
    }
    return out;
}

// A save area and a bundle in a temporary folder; grids made by a test are destroyed after it.
class CsvFiles : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zv_csv_XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array;
        // afterwards it holds the real folder name.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = fs::canonical(pattern);
        fs::create_directories(root / "bundle");
        fs::create_directories(root / "save");
        // Must be read before the working directory moves into the bundle, since TearDown goes
        // back to it.
        previousDirectory = fs::current_path();
        fs::current_path(root / "bundle");
        LoadSave_SetBundleDirectory((root / "bundle").c_str());
        LoadSave_SetSaveDirectory((root / "save").c_str());
        liveBefore = LiveGrids();
    }

    // Empties every slot, including grids that were alive before the test. The working directory
    // is restored before the folder tree is removed, so the process is not left standing in a
    // deleted folder.
    void TearDown() override
    {
        int32_t count = 0;
        CDS_Grid** grids = GetDsGridArray(&count);
        for (int32_t id = 0; id < count; ++id)
            if (grids[id] != nullptr)
                DestroyDsGrid(id);
        fs::current_path(previousDirectory);
        LoadSave_SetBundleDirectory(nullptr);
        LoadSave_SetSaveDirectory(nullptr);
        fs::remove_all(root);
    }

    void Write(const char* area, const std::string& name, const std::string& bytes)
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a load reads it. Binary mode and the string's own length keep line ends and NUL bytes as
        // given.
        std::ofstream(root / area / name, std::ios::binary) << bytes;
    }

    fs::path root, previousDirectory;
    // Baseline for the failure tests: a refused load must bring the live count back to this
    // number.
    int32_t liveBefore = 0;
};

// The first row sets the expected width, so a case needs at least one row, and shorter rows must
// be padded with nullopt to that width.
struct CsvCase {
    const char* what;
    std::string text;
    std::vector<Row> rows;
};
} // namespace

TEST_F(CsvFiles, TextsGiveTheirGrids)
{
    // The first line fixes the width: in "a,,b\n,\n" it is 3, so the second row has two empty
    // strings and then an untouched 0. A quote closes only before a comma or the line end, so
    // "a"b,c is the single field ab,c. The NUL case passes its length of 10, as the string would
    // otherwise be cut at the NUL before reaching the file.
    const CsvCase cases[] = {
        {"CR LF ends", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"LF ends, no final end", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"CR ends", "a\rb\rc\r", {{"a"}, {"b"}, {"c"}}},
        {"LF CR ends", "a\n\rb", {{"a"}, {"b"}}},
        {"blank lines and runs", "a\n\n\nb\r\n\r\n\rc\n\n", {{"a"}, {"b"}, {"c"}}},
        {"leading line ends", "\r\n\nx,y\n", {{"x", "y"}}},
        {"one field, no line end", "solo", {{"solo"}}},
        {"spaces make a line", "  \nq", {{"  "}, {"q"}}},
        {"numbers stay text", "12,-3.5,1e3", {{"12", "-3.5", "1e3"}}},
        {"empty fields", "a,,b\n,\n", {{"a", "", "b"}, {"", "", std::nullopt}}},
        {"only commas", ",", {{"", ""}}},
        {"longer row loses its tail", "a,b,c\n1,2,3,4\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
        {"shorter row keeps zeros",
         "a,b,c\nd,e\nf",
         {{"a", "b", "c"}, {"d", "e", std::nullopt}, {"f", std::nullopt, std::nullopt}}},
        {"comma in quotes", "\"x,y\",z\n", {{"x,y", "z"}}},
        {"quoted last field", "a,\"b,c\"", {{"a", "b,c"}}},
        {"doubled quote in quotes", "\"say \"\"hi\"\"\",b", {{"say \"hi\"", "b"}}},
        {"doubled quote outside quotes", "a\"\"b,c", {{"a\"b", "c"}}},
        {"empty quoted field", "\"\",x", {{"", "x"}}},
        {"quoted empty line", "\"\"", {{""}}},
        {"quote opens only at a field start", "ab\"c,d\"e", {{"abc", "d\"e"}}},
        {"lone quote is dropped", "a\",b", {{"a", "b"}}},
        {"unclosed quote runs to the line end", "\"a,b\nc,d", {{"a,b"}, {"c"}}},
        {"quote not before a comma stays open", "\"a\"b,c\nx", {{"ab,c"}, {"x"}}},
        {"later rows are cut to the first row's width", "a\n\"b,c\",d", {{"a"}, {"b,c"}}},
        {"quotes in later rows", "k,v\n\"1,2\",\"3\"\"4\"", {{"k", "v"}, {"1,2", "3\"4"}}},
        {"UTF-8 passes through", "\xc3\xa9t\xc3\xa9,\xe2\x82\xac", {{"\xc3\xa9t\xc3\xa9", "\xe2\x82\xac"}}},
        {"NUL ends the text", std::string("a,b\nc\0d,e\n", 10), {{"a", "b"}, {"c", std::nullopt}}},
    };
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one file name. Opening the stream truncates the file, so a short text
        // keeps no tail of a longer one before it.
        Write("bundle", "table.csv", c.text);
        const int32_t id = CSV_Load("table.csv");
        ASSERT_GE(id, 0);
        const CDS_Grid* grid = Grid(id);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->width, static_cast<int32_t>(c.rows[0].size()));
        EXPECT_EQ(grid->height, static_cast<int32_t>(c.rows.size()));
        EXPECT_EQ(Cells(*grid), Expected(c.rows));
        // Freed inside the loop so that no case depends on grids left by an earlier one.
        EXPECT_TRUE(DestroyDsGrid(id));
    }
}

TEST_F(CsvFiles, BadFilesGiveMinusOneAndLeaveNothing)
{
    const struct {
        const char* what;
        const char* name;
        std::optional<std::string> text; // none: no file
    } cases[] = {
        {"missing file", "missing.csv", std::nullopt},
        {"empty file", "empty.csv", ""},
        {"only line ends", "ends.csv", "\r\n\n\r\r"},
        {"NUL first", "nul.csv", std::string("\0a,b", 4)},
        {"name outside both areas", "../../outside.csv", std::nullopt},
        {"empty name", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty string still creates a file of zero bytes, while nullopt creates none; the two
        // are separate failures.
        if (c.text)
            Write("save", c.name, *c.text);
        EXPECT_EQ(CSV_Load(c.name), -1);
        // Measured on a second load: the file layer may keep things made on its first use.
        const uint32_t blocks = MemoryManager::HeapBlockCount();
        EXPECT_EQ(CSV_Load(c.name), -1);
        EXPECT_EQ(MemoryManager::HeapBlockCount(), blocks);
        EXPECT_EQ(LiveGrids(), liveBefore);
    }
    EXPECT_EQ(CSV_Load(nullptr), -1);
}

// The two files named both.csv differ in content, so the cells tell which area was read. The
// second name exists only in the bundle and shows the fallback.
TEST_F(CsvFiles, SaveAreaComesBeforeTheBundle)
{
    Write("bundle", "both.csv", "from,bundle");
    Write("save", "both.csv", "from save");
    Write("bundle", "only.csv", "bundle only");

    const int32_t both = CSV_Load("both.csv");
    ASSERT_GE(both, 0);
    EXPECT_EQ(Cells(*Grid(both)), Expected({{"from save"}}));

    const int32_t only = CSV_Load("only.csv");
    ASSERT_GE(only, 0);
    // The first grid is still alive, so the second load may not take its id.
    EXPECT_NE(only, both);
    EXPECT_EQ(Cells(*Grid(only)), Expected({{"bundle only"}}));
}

TEST_F(CsvFiles, GridsTakeFreeIdsAndNothingLeaks)
{
    Write("save", "t.csv", "a,b\nc,d\n");
    const int32_t first = CSV_Load("t.csv");
    const int32_t second = CSV_Load("t.csv");
    ASSERT_GE(first, 0);
    EXPECT_NE(first, second);
    ASSERT_TRUE(DestroyDsGrid(first));
    // The slot just emptied is taken again while the second grid keeps its own.
    EXPECT_EQ(CSV_Load("t.csv"), first);
    ASSERT_TRUE(DestroyDsGrid(first));
    ASSERT_TRUE(DestroyDsGrid(second));

    // Once the grid table exists, a load and destroy pair leaves the heap as it was.
    const uint32_t blocks = MemoryManager::HeapBlockCount();
    const int32_t id = CSV_Load("t.csv");
    ASSERT_GE(id, 0);
    ASSERT_TRUE(DestroyDsGrid(id));
    EXPECT_EQ(MemoryManager::HeapBlockCount(), blocks);
}

TEST_F(CsvFiles, GridTooLargeForItsCellsIsRefused)
{
    // 65536 columns on the first line and 32768 lines: 2^31 cells, past the cell index range.
    std::string text(65535, ',');
    text += '\n';
    // Starts at 1 because the comma line is already the first of the 32768. Its 65535 commas make
    // 65536 empty fields; one column fewer would give 2147450880 cells, which still fits in
    // int32_t.
    for (int i = 1; i < 32768; ++i)
        text += "x\n";
    Write("save", "wide.csv", text);
    // Taken after the file is written, so the counts differ only if the refused load keeps a
    // block.
    const uint32_t blocks = MemoryManager::HeapBlockCount();
    EXPECT_EQ(CSV_Load("wide.csv"), -1);
    EXPECT_EQ(LiveGrids(), liveBefore);
    EXPECT_EQ(MemoryManager::HeapBlockCount(), blocks);
}

// Runs without the fixture, so it touches no files and has to destroy its own grids.
TEST(CsvFillGrid, FailsWithoutLinesOrALiveGrid)
{
    char line[] = "a,b";
    char* starts[] = {line};
    EXPECT_FALSE(CSV_FillGrid(nullptr, 1, 2, 0));
    EXPECT_FALSE(CSV_FillGrid(starts, 1, 2, -1));
    // Relies on no live grid having id 1000 at this point.
    EXPECT_FALSE(CSV_FillGrid(starts, 1, 2, 1000));

    const int32_t id = CreateDsGrid(2, 1);
    ASSERT_TRUE(DestroyDsGrid(id));
    // Nothing is created after the destroy, so the id still names an empty slot.
    EXPECT_FALSE(CSV_FillGrid(starts, 1, 2, id)); // a destroyed grid

    const int32_t live = CreateDsGrid(1, 1);
    ASSERT_TRUE(CSV_FillGrid(starts, 1, 2, live));
    EXPECT_EQ(Cells(*Grid(live)), Expected({{"a"}})); // "b" lies past the width
    EXPECT_TRUE(DestroyDsGrid(live));
}
