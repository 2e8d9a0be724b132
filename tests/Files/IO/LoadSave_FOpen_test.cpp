/*
 * Checks file handles that read, write and seek at a position, over a named file or over a block
 * of bytes given by the caller. Named files are read from the game folder first, while written
 * ones land in the save area. A handle opened for writing is written back when it is closed, so
 * the tests inspect a file only after closing its handle. The mode string decides where the
 * position starts, whether old content is kept and whether anything is written back.
 */
#include "Files/IO/LoadSave_FOpen.h"

#include "Files/Buffer/IBuffer.h"
#include "support/FileAreas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace fs = std::filesystem;

namespace {
// A scratch save area and game folder, the current directory in the game folder.
class BufferedHandles : public testing::Test {
protected:
    void SetUp() override
    {
        m_previous = fs::current_path();
        fs::current_path(areas.game);
    }
    void TearDown() override { fs::current_path(m_previous); }

    static void Write(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file that is missing reads as an empty string, and binary mode leaves line ends untouched
    // for the CR LF checks.
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the current directory
    // has left the game folder before the areas go.
    FileAreas areas;

private:
    fs::path m_previous;
};
} // namespace

TEST_F(BufferedHandles, TextHandlesStartAfterTheByteOrderMark)
{
    Write(areas.game / "bom.txt", "\xEF\xBB\xBFok");
    LoadSaveFOpen_Handle* text = LoadSaveFOpen_Open("bom.txt", "rt");
    ASSERT_NE(text, nullptr);
    // Positions count from the start of the file, mark included, so the first character after the
    // three mark bytes is at 3 and not at 0.
    EXPECT_EQ(LoadSaveFOpen_Tell(text), 3);
    EXPECT_EQ(LoadSaveFOpen_ReadByte(text), 'o');
    LoadSaveFOpen_Close(text);
    LoadSaveFOpen_Handle* binary = LoadSaveFOpen_Open("bom.txt", "rb");
    EXPECT_EQ(LoadSaveFOpen_Tell(binary), 0);
    LoadSaveFOpen_Close(binary);
    // Two of the mark's three bytes are not a mark, so nothing is skipped and the position stays
    // at 0.
    Write(areas.game / "short.txt", "\xEF\xBB");
    LoadSaveFOpen_Handle* shortText = LoadSaveFOpen_Open("short.txt", "rt");
    EXPECT_EQ(LoadSaveFOpen_Tell(shortText), 0);
    LoadSaveFOpen_Close(shortText);
}

TEST_F(BufferedHandles, ReadsComeFromTheGameFolderFirstAndMissingFilesGiveNull)
{
    Write(areas.game / "both.txt", "game");
    Write(areas.save / "both.txt", "save");
    LoadSaveFOpen_Handle* handle = LoadSaveFOpen_Open("both.txt", "r");
    char bytes[4] = {};
    // The result counts what was there, 4 of the 8 asked for.
    EXPECT_EQ(LoadSaveFOpen_Read(bytes, 1, 8, handle), 4u);
    EXPECT_EQ(std::string(bytes, 4), "game");
    EXPECT_TRUE(LoadSaveFOpen_Close(handle));
    EXPECT_EQ(LoadSaveFOpen_Open("missing.txt", "rb"), nullptr);
    // An empty name is refused in a writing mode too, where a missing file would otherwise be
    // created.
    EXPECT_EQ(LoadSaveFOpen_Open("", "w"), nullptr);
}

TEST_F(BufferedHandles, WritingHandlesAreWrittenBackWhole)
{
    // "w": a new file of what was written, its folder made.
    LoadSaveFOpen_Handle* w = LoadSaveFOpen_Open("deep/five.bin", "wb");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(LoadSaveFOpen_Write("12345", 1, 5, w), 5u);
    EXPECT_TRUE(LoadSaveFOpen_Close(w));
    // The file is in the save area although the current directory is the game folder.
    EXPECT_EQ(Read(areas.save / "deep/five.bin"), "12345");

    // "a" without writes writes the same bytes back; with writes it appends.
    LoadSaveFOpen_Close(LoadSaveFOpen_Open("deep/five.bin", "a"));
    EXPECT_EQ(Read(areas.save / "deep/five.bin"), "12345");
    LoadSaveFOpen_Handle* a = LoadSaveFOpen_Open("deep/five.bin", "a");
    // Mode "a" starts at the end of the old content, so the two bytes follow the 5 already there.
    LoadSaveFOpen_Write("67", 1, 2, a);
    LoadSaveFOpen_Close(a);
    EXPECT_EQ(Read(areas.save / "deep/five.bin"), "1234567");

    // "rw" overwriting the start keeps the rest of the file.
    LoadSaveFOpen_Handle* rw = LoadSaveFOpen_Open("deep/five.bin", "rw");
    LoadSaveFOpen_Write("ab", 1, 2, rw);
    LoadSaveFOpen_Close(rw);
    EXPECT_EQ(Read(areas.save / "deep/five.bin"), "ab34567");

    // A handle that only read is never written back.
    LoadSaveFOpen_Handle* r = LoadSaveFOpen_Open("deep/five.bin", "rb");
    // The write's result is ignored on purpose of the check: whatever happens in the handle,
    // closing it must leave the file alone.
    LoadSaveFOpen_Write("zz", 1, 2, r);
    LoadSaveFOpen_Close(r);
    EXPECT_EQ(Read(areas.save / "deep/five.bin"), "ab34567");
}

TEST_F(BufferedHandles, WriteTextEndsLinesWithCrLf)
{
    struct Case {
        const char* text;
        const char* written;
    };
    // A LF without a CR before it gains one, and an existing CR LF is left as it is. In "\r\r\n\n"
    // the first LF already has its CR, so only the last one changes, giving "\r\r\n\r\n".
    const Case cases[] = {
        {"a\nb\r\nc", "a\r\nb\r\nc"}, {"\nx", "\r\nx"}, {"\r\r\n\n", "\r\r\n\r\n"}, {"plain", "plain"}, {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LoadSaveFOpen_Handle* handle = LoadSaveFOpen_Open("t.txt", "w");
        // The result counts the bytes after conversion: "a\nb\r\nc" is 6 characters long but 7 are
        // written.
        EXPECT_EQ(LoadSaveFOpen_WriteText(handle, c.text), std::string(c.written).size());
        LoadSaveFOpen_Close(handle);
        EXPECT_EQ(Read(areas.save / "t.txt"), c.written);
    }
}

TEST_F(BufferedHandles, BytesSeeksAndTheEnd)
{
    const std::string bytes = "\xFF\r\n";
    LoadSaveFOpen_Handle* handle = LoadSaveFOpen_OpenBytes(bytes.data(), bytes.size(), true);
    EXPECT_FALSE(LoadSaveFOpen_Eoln(handle));
    EXPECT_EQ(LoadSaveFOpen_ReadByte(handle), 255);
    EXPECT_FALSE(LoadSaveFOpen_Eof(handle)) << "a real byte 255 is no end";
    EXPECT_TRUE(LoadSaveFOpen_Eoln(handle));
    // Whence 2 counts from the end, 0 from the start and 1 from the current position.
    EXPECT_EQ(LoadSaveFOpen_Seek(handle, 0, 2), 3);
    // A read at the end gives 255 as well, the same as the real byte above, so a caller has to ask
    // Eof to tell the two apart.
    EXPECT_EQ(LoadSaveFOpen_ReadByte(handle), 255);
    EXPECT_TRUE(LoadSaveFOpen_Eof(handle));
    EXPECT_TRUE(LoadSaveFOpen_Eoln(handle));
    EXPECT_EQ(LoadSaveFOpen_Seek(handle, 1, 0), 1);
    EXPECT_EQ(LoadSaveFOpen_Seek(handle, 5, 7), 1) << "an unknown whence leaves the position";
    // From position 1 the target would be 101, which is held at the end, 3. The next seek would
    // reach -97 and is held at 0.
    EXPECT_EQ(LoadSaveFOpen_Seek(handle, 100, 1), 3) << "seeks stay inside the file";
    EXPECT_EQ(LoadSaveFOpen_Seek(handle, -100, 1), 0);
    EXPECT_EQ(LoadSaveFOpen_Seek(handle, 1000, 0), 3);
    LoadSaveFOpen_Close(handle);
}

TEST_F(BufferedHandles, NumbersAreReadFromTheFilesBytesOnly)
{
    struct Case {
        std::string bytes;
        double value;
        // Counts the characters of the number alone, while position also includes the blanks
        // skipped before it.
        int32_t consumed;
        int32_t position;
    };
    // In "\r\n-1.5e2," two blanks and six characters are passed, so the position is 8, at the
    // comma. Blanks are skipped even if no number follows, hence position 3 for three spaces. Of
    // the 5000 nines 4096 are taken, which is already beyond a double and gives infinity.
    const Case cases[] = {
        {"  42", 42, 2, 4},
        {"\r\n-1.5e2,", -150, 6, 8},
        {"   ", 0, 0, 3},
        {"x1", 0, 0, 0},
        {"123456789", 123456789, 9, 9},
        // A run of digits longer than any number is read in pieces of 4096.
        {std::string(5000, '9'), std::numeric_limits<double>::infinity(), 4096, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 10));
        // A block of exactly the text's bytes: the conversion must not look past it.
        LoadSaveFOpen_Handle* handle = LoadSaveFOpen_OpenBytes(c.bytes.data(), c.bytes.size(), false);
        // Starts at a value no case expects, so the 0 for input without a number proves that the
        // output is written then too.
        double value = -7;
        EXPECT_EQ(LoadSaveFOpen_ReadReal(handle, &value), c.consumed);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(LoadSaveFOpen_Tell(handle), c.position);
        LoadSaveFOpen_Close(handle);
    }
}
