/*
 * Calls the text, binary, file, directory, filename, environment and ini builtins by name and
 * checks their results, raised errors, console lines and effects on disk. Two folders under
 * areas.root frame the tests: names are looked up in areas.save and areas.game, while changes go
 * to areas.save and the game's own files stay as they were. Text and binary opens return ids from
 * separate tables, which later calls pass back until the close. Text and ini content reaches the
 * disk on close or FileFunctions_CloseAll, so tests read the file after one of these. The read
 * limit and the sandbox switch are global and are restored inside the test that changes them.
 */
#include "File_Builtins_Fixtures.h"
#include "support/EnvOverride.h"
#include "support/FamilyBuiltins.h"

#include "Files/Support/LoadSave.h"

#include <unistd.h>

namespace {
// Opens a text file for writing, writes the pieces (a string, or "\n" for file_text_writeln) and
// closes it.
void WriteTextFile(const char* name, const Texts& pieces)
{
    const double id = CallBuiltin("file_text_open_write", {name}).Number();
    // Valid ids start at 1 and a refused open gives -1. The ASSERT leaves only this helper, not
    // the calling test.
    ASSERT_GT(id, 0.0);
    for (const std::string& piece : pieces) {
        // Only a piece that is exactly "\n" becomes a file_text_writeln call. A longer piece with
        // line breaks in it goes to file_text_write_string whole, which is how its line-end
        // conversion gets tested.
        if (piece == "\n")
            CallBuiltin("file_text_writeln", {id});
        else
            CallBuiltin("file_text_write_string", {id, piece.c_str()});
    }
    EXPECT_TRUE(CallBuiltin("file_text_close", {id}).errors.empty());
}
} // namespace

TEST_F(FileBuiltins, RegistersTheFamilyInItsOrderWithTheCounts)
{
    ExpectRegisteredInOrderWithTheirCounts(FileFamilyBuiltins());
    // Equal counts mean that nothing besides this family is registered while the fixture runs.
    EXPECT_EQ(g_BuiltinFunctions.count, static_cast<int32_t>(FileFamilyBuiltins().size()));
}

TEST_F(FileBuiltins, TextFilesWriteCrLfAndReadLineByLine)
{
    WriteTextFile("notes/a.txt", {"abc", "\n", "one\ntwo\r\nthree"});
    // A lone \n inside a written string becomes \r\n, while an existing \r\n is kept and not
    // turned into \r\r\n.
    EXPECT_EQ(ReadText(areas.save / "notes/a.txt"), "abc\r\none\r\ntwo\r\nthree");

    const double id = CallBuiltin("file_text_open_read", {"notes/a.txt"}).Number();
    ASSERT_GT(id, 0.0);
    // file_text_read_string stops in front of the line end and leaves it there. That is why eoln
    // answers 1 next and the following readln returns just "\r\n".
    EXPECT_EQ(CallBuiltin("file_text_read_string", {id}).Text(), "abc");
    EXPECT_EQ(CallBuiltin("file_text_eoln", {id}).Number(), 1.0);
    EXPECT_EQ(CallBuiltin("file_text_readln", {id}).Text(), "\r\n");
    EXPECT_EQ(CallBuiltin("file_text_readln", {id}).Text(), "one\r\n");
    EXPECT_EQ(CallBuiltin("file_text_read_string", {id}).Text(), "two");
    // Steps over the line end left after "two", so that the next read starts at "three".
    CallBuiltin("file_text_readln", {id});
    EXPECT_EQ(CallBuiltin("file_text_read_string", {id}).Text(), "three");
    // The last line has no line end, so both eof and eoln hold once its bytes are used up, and
    // further reads give empty text.
    EXPECT_EQ(CallBuiltin("file_text_eof", {id}).Number(), 1.0);
    EXPECT_EQ(CallBuiltin("file_text_eoln", {id}).Number(), 1.0);
    EXPECT_EQ(CallBuiltin("file_text_readln", {id}).Text(), "");
    EXPECT_EQ(CallBuiltin("file_text_read_string", {id}).Text(), "");
    CallBuiltin("file_text_close", {id});
}

TEST_F(FileBuiltins, TextReadsSkipTheByteOrderMarkAndKeepByte255)
{
    // The first three bytes are the UTF-8 byte-order mark. Byte 255 equals EOF when held in a
    // signed char, so a reader that mixes the two would stop after "hi".
    WriteText(areas.game / "bom.txt", "\xEF\xBB\xBFhi\xFFthere 12.5 x");
    const double id = CallBuiltin("file_text_open_read", {"bom.txt"}).Number();
    ASSERT_GT(id, 0.0);
    EXPECT_EQ(CallBuiltin("file_text_read_string", {id}).Text(), "hi\xFFthere 12.5 x");
    CallBuiltin("file_text_close", {id});

    // A byte-order mark inside a text is ordinary bytes.
    const double inside = CallBuiltin("file_text_open_from_string", {"a\xEF\xBB\xBF"}).Number();
    // No line end is added when the text has none.
    EXPECT_EQ(CallBuiltin("file_text_readln", {inside}).Text(), "a\xEF\xBB\xBF");
    CallBuiltin("file_text_close", {inside});
}

// Handles and ini files hold a file whole, so a file past the limit is refused, and never written
// over; within it a long line comes back whole.
TEST_F(FileBuiltins, FilesPastTheReadLimitAreRefusedAndKept)
{
    const int64_t saved = g_FileReadLimitBytes;
    // Lowered so that small files reach it: fits.txt has 4000 + 2 + 3 = 4005 bytes and stays
    // within 4096, while large.txt has 5000.
    g_FileReadLimitBytes = 4096;
    const std::string fits = std::string(4000, 'x') + "\r\nend";
    const std::string large = std::string(5000, 'y');
    WriteText(areas.save / "fits.txt", fits);
    WriteText(areas.save / "large.txt", large);
    // Placed in the game folder, so that a copy appearing in the save area would prove that the
    // refused ini was written.
    WriteText(areas.game / "large.ini", "[s]\r\nk=\"" + large + "\"\r\n");

    const double id = CallBuiltin("file_text_open_read", {"fits.txt"}).Number();
    ASSERT_GT(id, 0.0);
    EXPECT_EQ(CallBuiltin("file_text_read_string", {id}).Text(), std::string(4000, 'x'));
    EXPECT_EQ(CallBuiltin("file_text_readln", {id}).Text(), "\r\n");
    EXPECT_EQ(CallBuiltin("file_text_readln", {id}).Text(), "end");
    CallBuiltin("file_text_close", {id});

    const struct {
        const char* function;
        std::vector<BuiltinArg> args;
    } refused[] = {
        {"file_text_open_read", {"large.txt"}},
        {"file_text_open_append", {"large.txt"}},
        {"file_bin_open", {"large.txt", 2}},
        {"file_bin_open", {"large.txt", 0}},
    };
    // Append and mode 2 matter most here: both load the old content and write it back later, so
    // going on with a partial load would destroy the file.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.function);
        BuiltinCall call = CallBuiltin(c.function, c.args);
        EXPECT_EQ(call.Number(), -1.0);
        // The line names the file where it was found.
        EXPECT_NE(std::find_if(call.console.begin(), call.console.end(),
                               [](const std::string& line) {
                                   return line.starts_with("File ") &&
                                          line.ends_with(
                                              "/large.txt is larger than the 4096 bytes a game may read whole");
                               }),
                  call.console.end());
    }

    BuiltinCall open = CallBuiltin("ini_open", {"large.ini"});
    // Unlike the handles above, the ini message carries the name as it was passed.
    EXPECT_NE(std::find(open.console.begin(), open.console.end(),
                        "File large.ini is larger than the 4096 bytes a game may read whole"),
              open.console.end());
    // The key does exist in the file, so getting the default shows that nothing was loaded. The
    // write and close that follow check that a refused ini also produces no output.
    EXPECT_EQ(CallBuiltin("ini_read_string", {"s", "k", "none"}).Text(), "none");
    CallBuiltin("ini_write_string", {"s", "k", "short"});
    CallBuiltin("ini_close");
    g_FileReadLimitBytes = saved;
    EXPECT_FALSE(fs::exists(areas.save / "large.ini")) << "the refused ini is not written";
    // Still the full 5000 bytes after the refused append and the refused mode 2 open.
    EXPECT_EQ(ReadText(areas.save / "large.txt"), large);
}

TEST_F(FileBuiltins, TextNumbersReadAndWrite)
{
    const double out = CallBuiltin("file_text_open_write", {"n.txt"}).Number();
    CallBuiltin("file_text_write_real", {out, 1.5});
    CallBuiltin("file_text_write_real", {out, -2});
    CallBuiltin("file_text_close", {out});
    // Each number is followed by one space, and a whole number is written without decimals.
    EXPECT_EQ(ReadText(areas.save / "n.txt"), "1.5 -2 ");

    // The last number ends the file: nothing past its bytes is read.
    WriteText(areas.save / "m.txt", "  7\r\n\t-0.25e1 word 42");
    const double in = CallBuiltin("file_text_open_read", {"m.txt"}).Number();
    // Leading blanks are skipped before a number, line ends and tabs included, so the second read
    // crosses \r\n\t to reach -0.25e1, which is -2.5.
    EXPECT_EQ(CallBuiltin("file_text_read_real", {in}).Number(), 7.0);
    EXPECT_EQ(CallBuiltin("file_text_read_real", {in}).Number(), -2.5);
    // "word" is no number: the read answers 0 and uses up the space but none of the letters, so
    // the string read below still gets "word 42".
    EXPECT_EQ(CallBuiltin("file_text_read_real", {in}).Number(), 0.0);
    EXPECT_EQ(CallBuiltin("file_text_read_string", {in}).Text(), "word 42");
    CallBuiltin("file_text_close", {in});

    const double last = CallBuiltin("file_text_open_from_string", {"3 4"}).Number();
    EXPECT_EQ(CallBuiltin("file_text_read_real", {last}).Number(), 3.0);
    EXPECT_EQ(CallBuiltin("file_text_read_real", {last}).Number(), 4.0);
    // The final digit is also the final byte; reading it must leave the position at the end and
    // not beyond.
    EXPECT_EQ(CallBuiltin("file_text_eof", {last}).Number(), 1.0);
    CallBuiltin("file_text_close", {last});
}

TEST_F(FileBuiltins, TheThirtySecondOpenFileIsRefusedInEachTable)
{
    WriteText(areas.game / "r.txt", "x");
    // Ids are handed out from 1 upwards, so 31 opens of the same file fill the table; one file may
    // be open many times.
    for (int i = 1; i <= 31; ++i)
        ASSERT_EQ(CallBuiltin("file_text_open_read", {"r.txt"}).Number(), i);
    BuiltinCall text = CallBuiltin("file_text_open_read", {"r.txt"});
    EXPECT_EQ(text.errors, Texts{"Cannot open another file (maximum exceeded)."});
    // The binary table is apart.
    for (int i = 1; i <= 31; ++i)
        ASSERT_EQ(CallBuiltin("file_bin_open", {"r.txt", 0}).Number(), i);
    EXPECT_EQ(CallBuiltin("file_bin_open", {"r.txt", 0}).errors, Texts{"Cannot open another file (maximum exceeded)."});
    // With 31 ids in use, closing 7 leaves it as the sole free one, so the next open must reuse
    // it. Strings opened as text share this table with files.
    CallBuiltin("file_text_close", {7});
    EXPECT_EQ(CallBuiltin("file_text_open_from_string", {"y"}).Number(), 7.0);
}

TEST_F(FileBuiltins, MisuseRaisesTheFamilysErrors)
{
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        const char* error;
    };
    // An id that is open, but for reading, so the write cases below fail because of the mode and
    // not because the id is unknown.
    const double reading = CallBuiltin("file_text_open_from_string", {"abc"}).Number();
    // Ids 0 and 32 lie just outside the range 1 to 31, while 5 and 3 are inside it but not open.
    // -1 is what a refused open returns, so it can easily reach these calls.
    const Case cases[] = {
        {"file_text_close", {0}, "Trying to close text file that has not been opened."},
        {"file_text_close", {32}, "Trying to close text file that has not been opened."},
        {"file_text_read_string", {5}, "File is not opened for reading."},
        {"file_text_write_string", {reading, "x"}, "File not opened for writing."},
        {"file_text_writeln", {reading}, "File not opened for writing."},
        {"file_bin_close", {3}, "Trying to close unopened file."},
        {"file_bin_rewrite", {3}, "Trying to rewrite unopened file."},
        {"file_bin_size", {3}, "File is not opened."},
        {"file_bin_read_byte", {-1}, "File is not opened."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole list, so a second error raised by the same call would fail the case
        // too.
        EXPECT_EQ(CallBuiltin(c.name, c.args).errors, Texts{c.error});
    }
    // An id in range that is not open closes quietly.
    EXPECT_TRUE(CallBuiltin("file_text_close", {9}).errors.empty());
    // A number in place of the string is reported on the console and answered with -1, the same
    // value as a refused open.
    BuiltinCall wrong = CallBuiltin("file_text_open_from_string", {3});
    EXPECT_EQ(wrong.Number(), -1.0);
    EXPECT_TRUE(Mentions(wrong.console, "ERROR!!! :: wrong type for filename"));
}

TEST_F(FileBuiltins, AppendCopiesTheGamesFileIntoTheSaveArea)
{
    WriteText(areas.game / "log/start.txt", "first");
    // The game's content is loaded into the handle, and the close writes old and new text together
    // to the same relative path in the save area.
    const double id = CallBuiltin("file_text_open_append", {"log/start.txt"}).Number();
    ASSERT_GT(id, 0.0);
    CallBuiltin("file_text_write_string", {id, ", second"});
    CallBuiltin("file_text_close", {id});
    EXPECT_EQ(ReadText(areas.save / "log/start.txt"), "first, second");
    EXPECT_EQ(ReadText(areas.game / "log/start.txt"), "first");

    // Appending to the save area's copy, and to a file that is nowhere yet.
    WriteTextFile("fresh.txt", {"a"});
    // This file exists in the save area only, so the append continues from "a" there.
    const double more = CallBuiltin("file_text_open_append", {"fresh.txt"}).Number();
    CallBuiltin("file_text_write_string", {more, "b"});
    CallBuiltin("file_text_close", {more});
    EXPECT_EQ(ReadText(areas.save / "fresh.txt"), "ab");
}

TEST_F(FileBuiltins, NamesStayInsideTheTwoAreas)
{
    // It lies in the parent of both areas, so "../outside.txt" names it from either one. Its
    // content is checked at the end to show that no write reached it.
    WriteText(areas.root / "outside.txt", "secret");
    WriteText(areas.game / "in game.txt", "game");
    struct Case {
        std::string name;
        bool opens;
    };
    // Absolute paths are accepted when they lead into an area. "sub/../../outside.txt" needs its
    // parent steps worked out first, since it does not begin with one, and a backslash counts as a
    // separator.
    const Case reads[] = {
        {"in game.txt", true},
        {(areas.game / "in game.txt").string(), true},
        {"../outside.txt", false},
        {"..\\outside.txt", false},
        {"sub/../../outside.txt", false},
        {(areas.root / "outside.txt").string(), false},
        {"/etc/passwd", false},
    };
    for (const Case& c : reads) {
        SCOPED_TRACE(c.name);
        const double id = CallBuiltin("file_text_open_read", {c.name.c_str()}).Number();
        EXPECT_EQ(id > 0, c.opens);
        // After a refused open this closes -1, which only raises an error that the loop does not
        // look at.
        CallBuiltin("file_text_close", {id});
    }
    // Writes land in the save area, "\\" separating too; escapes are refused.
    const Case writes[] = {
        {"dir\\deep\\w.txt", true},
        {(areas.save / "abs.txt").string(), true},
        {"../escape.txt", false},
        {(areas.root / "outside.txt").string(), false},
        {(areas.root.string() + "/save2/x.txt"), false},
    };
    // The save2 path begins with the same characters as the save folder's path, so a plain prefix
    // comparison would let it through; the match has to end at a separator.
    for (const Case& c : writes) {
        SCOPED_TRACE(c.name);
        const double id = CallBuiltin("file_text_open_write", {c.name.c_str()}).Number();
        EXPECT_EQ(id > 0, c.opens);
        if (id > 0)
            CallBuiltin("file_text_write_string", {id, "w"});
        CallBuiltin("file_text_close", {id});
    }
    EXPECT_EQ(ReadText(areas.save / "dir/deep/w.txt"), "w");
    EXPECT_EQ(ReadText(areas.root / "outside.txt"), "secret");
    EXPECT_FALSE(fs::exists(areas.root / "save2"));
    EXPECT_FALSE(fs::exists(areas.root / "escape.txt"));

    // A link inside the save area that leads out is no way out.
    fs::create_directory_symlink(areas.root, areas.save / "link");
    // The name itself stays inside the save area, so the refusal depends on resolving the link
    // before the check. Reading, writing and mode 2 are each tried.
    EXPECT_EQ(CallBuiltin("file_text_open_read", {"link/outside.txt"}).Number(), -1.0);
    EXPECT_EQ(CallBuiltin("file_text_open_write", {"link/outside.txt"}).Number(), -1.0);
    EXPECT_EQ(CallBuiltin("file_bin_open", {"link/outside.txt", 2}).Number(), -1.0);
    EXPECT_EQ(ReadText(areas.root / "outside.txt"), "secret");
}

TEST_F(FileBuiltins, TextFilesOpenForWritingAreWrittenAtShutdown)
{
    const double id = CallBuiltin("file_text_open_write", {"unclosed.txt"}).Number();
    CallBuiltin("file_text_write_string", {id, "kept"});
    const double bin = CallBuiltin("file_bin_open", {"unclosed.bin", 1}).Number();
    CallBuiltin("file_bin_write_byte", {bin, 65});
    // The text is held in the handle until it is closed, so no file exists yet.
    EXPECT_FALSE(fs::exists(areas.save / "unclosed.txt"));
    // Closes both tables: the text handle's content and the binary handle's byte 65, which is "A",
    // must both be on disk afterwards.
    FileFunctions_CloseAll();
    EXPECT_EQ(ReadText(areas.save / "unclosed.txt"), "kept");
    EXPECT_EQ(ReadText(areas.save / "unclosed.bin"), "A");
}

TEST_F(FileBuiltins, BinaryFilesByMode)
{
    WriteText(areas.save / "data.bin", "0123456789");
    // Mode 1 starts a new, empty file.
    const double fresh = CallBuiltin("file_bin_open", {"data.bin", 1}).Number();
    // The ten digits are gone as soon as mode 1 opens the file.
    EXPECT_EQ(CallBuiltin("file_bin_size", {fresh}).Number(), 0.0);
    // Values are cut to their low eight bits: 300 is 0x12C and is stored as 0x2C, and -1 is stored
    // as 0xFF.
    CallBuiltin("file_bin_write_byte", {fresh, 300});
    CallBuiltin("file_bin_write_byte", {fresh, -1});
    EXPECT_EQ(CallBuiltin("file_bin_size", {fresh}).Number(), 2.0);
    // Mode 1 is for writing only. A read answers 0, which could also be a real byte, so the error
    // is what tells the two apart.
    BuiltinCall noRead = CallBuiltin("file_bin_read_byte", {fresh});
    EXPECT_EQ(noRead.Number(), 0.0);
    EXPECT_EQ(noRead.errors, Texts{"Error reading byte."});
    CallBuiltin("file_bin_close", {fresh});
    EXPECT_EQ(ReadText(areas.save / "data.bin"), "\x2C\xFF");

    // Mode 2 reads and writes; the bytes after the last write are kept.
    WriteText(areas.save / "data.bin", "0123456789");
    const double both = CallBuiltin("file_bin_open", {"data.bin", 2}).Number();
    EXPECT_EQ(CallBuiltin("file_bin_read_byte", {both}).Number(), '0');
    // The read moved the position to 1; the seek sets it to 4 and the write advances it to 5.
    CallBuiltin("file_bin_seek", {both, 4});
    CallBuiltin("file_bin_write_byte", {both, 'x'});
    EXPECT_EQ(CallBuiltin("file_bin_position", {both}).Number(), 5.0);
    // Seeks stay inside the file.
    CallBuiltin("file_bin_seek", {both, 1e12});
    // The file has ten bytes, so 1e12, which does not fit in 32 bits, lands on 10, and the
    // negative seek below lands on 0.
    EXPECT_EQ(CallBuiltin("file_bin_position", {both}).Number(), 10.0);
    CallBuiltin("file_bin_seek", {both, -5});
    EXPECT_EQ(CallBuiltin("file_bin_position", {both}).Number(), 0.0);
    // The end itself is a valid position, where a write would extend the file, but there is no
    // byte to read.
    CallBuiltin("file_bin_seek", {both, 10});
    EXPECT_EQ(CallBuiltin("file_bin_read_byte", {both}).errors, Texts{"Error reading byte."});
    CallBuiltin("file_bin_close", {both});
    EXPECT_EQ(ReadText(areas.save / "data.bin"), "0123x56789");

    // Mode 0 reads only, and a game's own file opened with mode 2 is written into the save area.
    WriteText(areas.game / "own.bin", "ab");
    const double own = CallBuiltin("file_bin_open", {"own.bin", 2}).Number();
    // Position 2 is the end of "ab", so the write adds a third byte to the content taken from the
    // game's file.
    CallBuiltin("file_bin_seek", {own, 2});
    CallBuiltin("file_bin_write_byte", {own, 'c'});
    CallBuiltin("file_bin_close", {own});
    EXPECT_EQ(ReadText(areas.game / "own.bin"), "ab");
    EXPECT_EQ(ReadText(areas.save / "own.bin"), "abc");
    const double readOnly = CallBuiltin("file_bin_open", {"own.bin", 0}).Number();
    // The handle is read-only, so this write must leave the file alone, as the check after the
    // close shows.
    CallBuiltin("file_bin_write_byte", {readOnly, 'z'});
    CallBuiltin("file_bin_close", {readOnly});
    EXPECT_EQ(ReadText(areas.save / "own.bin"), "abc");

    // Rewrite writes back, then starts the file empty.
    const double again = CallBuiltin("file_bin_open", {"own.bin", 2}).Number();
    CallBuiltin("file_bin_rewrite", {again});
    // Rewriting keeps the handle open under the same id, with the old "abc" dropped, so the one
    // byte written next is the whole file.
    EXPECT_EQ(CallBuiltin("file_bin_size", {again}).Number(), 0.0);
    CallBuiltin("file_bin_write_byte", {again, 'q'});
    CallBuiltin("file_bin_close", {again});
    EXPECT_EQ(ReadText(areas.save / "own.bin"), "q");

    BuiltinCall missing = CallBuiltin("file_bin_open", {"none.bin", 0});
    EXPECT_EQ(missing.Number(), -1.0);
    EXPECT_TRUE(Mentions(missing.console, "Error opening binary file none.bin"));
}

TEST_F(FileBuiltins, FilesByName)
{
    WriteText(areas.game / "g.txt", "game");
    WriteText(areas.save / "s.txt", "save");
    EXPECT_EQ(CallBuiltin("file_exists", {"g.txt"}).Number(), 1.0);
    EXPECT_EQ(CallBuiltin("file_exists", {"s.txt"}).Number(), 1.0);
    EXPECT_EQ(CallBuiltin("file_exists", {"nothing.txt"}).Number(), 0.0);
    // Parent steps are allowed as long as the worked-out path ends inside an area, which makes
    // this differ from the case below.
    EXPECT_EQ(CallBuiltin("file_exists", {"../save/s.txt"}).Number(), 1.0) << "a path into the save area";
    EXPECT_EQ(CallBuiltin("file_exists", {"../outside.txt"}).Number(), 0.0);

    // Deleting only ever touches the save area.
    EXPECT_EQ(CallBuiltin("file_delete", {"g.txt"}).Number(), 0.0);
    EXPECT_TRUE(fs::exists(areas.game / "g.txt"));

    // file_copy answers 0 for success and -1 for failure, unlike file_rename and file_delete,
    // which answer 1 for success. Folders missing from the destination path are created.
    EXPECT_EQ(CallBuiltin("file_copy", {"g.txt", "copies/g2.txt"}).Number(), 0.0);
    EXPECT_EQ(ReadText(areas.save / "copies/g2.txt"), "game");
    // A copy onto itself keeps the content.
    EXPECT_EQ(CallBuiltin("file_copy", {"s.txt", "s.txt"}).Number(), 0.0);
    // Emptying the destination before the source has been read would lose the content here.
    EXPECT_EQ(ReadText(areas.save / "s.txt"), "save");
    BuiltinCall noSource = CallBuiltin("file_copy", {"nothing.txt", "x.txt"});
    EXPECT_EQ(noSource.Number(), -1.0);
    EXPECT_TRUE(Mentions(noSource.console, "Unable to open source file nothing.txt"));
    BuiltinCall noDestination = CallBuiltin("file_copy", {"s.txt", "/etc/copied.txt"});
    EXPECT_EQ(noDestination.Number(), -1.0);
    EXPECT_TRUE(Mentions(noDestination.console, "Unable to open destination file /etc/copied.txt"));

    EXPECT_EQ(CallBuiltin("file_rename", {"s.txt", "t.txt"}).Number(), 1.0);
    EXPECT_EQ(ReadText(areas.save / "t.txt"), "save");
    // An existing file is not replaced: the call answers 0 and t.txt stays, which the delete below
    // relies on.
    EXPECT_EQ(CallBuiltin("file_rename", {"t.txt", "copies/g2.txt"}).Number(), 0.0) << "the new name is taken";
    // A source missing from the save area gives undefined, which keeps this case apart from the 0
    // of a taken name.
    EXPECT_EQ(CallBuiltin("file_rename", {"g.txt", "h.txt"}).Kind(), KIND_UNDEFINED) << "not in the save area";
    EXPECT_EQ(CallBuiltin("file_delete", {"t.txt"}).Number(), 1.0);
    EXPECT_FALSE(fs::exists(areas.save / "t.txt"));

    // The answer is the file's attributes limited to the mask. 0x37 contains both 32 and 16, so a
    // file shows 32 and a folder 16. With the mask 16 a file gives 0, the same as a missing one.
    EXPECT_EQ(CallBuiltin("file_attributes", {"g.txt", 0x37}).Number(), 32.0);
    EXPECT_EQ(CallBuiltin("file_attributes", {"copies", 0x37}).Number(), 16.0);
    EXPECT_EQ(CallBuiltin("file_attributes", {"g.txt", 16}).Number(), 0.0);
    EXPECT_EQ(CallBuiltin("file_attributes", {"nothing.txt", 0x37}).Number(), 0.0);
}

TEST_F(FileBuiltins, DirectoriesAreMadeAndRemovedInTheSaveAreaOnly)
{
    // Both separators work in one name, and missing parents are created along the way.
    EXPECT_EQ(CallBuiltin("directory_create", {"a\\b/c"}).Number(), 1.0);
    EXPECT_TRUE(fs::is_directory(areas.save / "a/b/c"));
    fs::create_directories(areas.game / "levels");
    EXPECT_EQ(CallBuiltin("directory_exists", {"a/b"}).Number(), 1.0);
    EXPECT_EQ(CallBuiltin("directory_exists", {"levels"}).Number(), 1.0);
    EXPECT_EQ(CallBuiltin("directory_exists", {"nowhere"}).Number(), 0.0);
    EXPECT_EQ(CallBuiltin("directory_create", {"/etc/zv_nope"}).Number(), 0.0);

    WriteText(areas.save / "a/b/c/f.txt", "x");
    // The folder is removed with everything below it, down to a/b/c/f.txt.
    CallBuiltin("directory_destroy", {"a"});
    EXPECT_FALSE(fs::exists(areas.save / "a"));
    // The name exists only in the game folder, where removal does not reach.
    CallBuiltin("directory_destroy", {"levels"});
    EXPECT_TRUE(fs::exists(areas.game / "levels"));

    // A link in the save area is removed, never followed.
    fs::create_directories(areas.root / "precious");
    WriteText(areas.root / "precious/keep.txt", "keep");
    fs::create_directories(areas.save / "holder");
    fs::create_directory_symlink(areas.root / "precious", areas.save / "holder/link");
    // Removal goes through the whole folder, so it meets the link on the way. It must delete the
    // link itself and leave keep.txt behind it alone.
    CallBuiltin("directory_destroy", {"holder"});
    EXPECT_FALSE(fs::exists(areas.save / "holder"));
    EXPECT_EQ(ReadText(areas.root / "precious/keep.txt"), "keep");
    // Here the link is the argument itself and not something found inside a folder.
    fs::create_directory_symlink(areas.root / "precious", areas.save / "direct");
    CallBuiltin("directory_destroy", {"direct"});
    EXPECT_EQ(ReadText(areas.root / "precious/keep.txt"), "keep");

    // With the sandbox off a folder outside the two areas is still never removed.
    LoadSave_SetFileSandboxDisabled(true);
    BuiltinCall outside = CallBuiltin("directory_destroy", {(areas.root / "precious").c_str()});
    // The switch outlasts the call, so it is turned back before the checks.
    LoadSave_SetFileSandboxDisabled(false);
    EXPECT_EQ(ReadText(areas.root / "precious/keep.txt"), "keep");
    EXPECT_TRUE(Mentions(outside.console, "only a folder inside the save area is removed"));
}

TEST_F(FileBuiltins, FileNamesTakenApart)
{
    struct Case {
        const char* function;
        const char* path;
        const char* expected;
    };
    // Both separators count, whatever the platform. filename_path keeps the last separator and
    // filename_dir drops it. Only the last dot starts an extension, and a dot in a folder name
    // does not: "dir.d/noext" has none.
    const Case cases[] = {
        {"filename_name", "C:\\games\\a\\b.txt", "b.txt"},
        {"filename_name", "dir/file", "file"},
        {"filename_name", "plain", "plain"},
        {"filename_path", "C:\\games\\a\\b.txt", "C:\\games\\a\\"},
        {"filename_path", "dir/sub/file.png", "dir/sub/"},
        {"filename_path", "", ""},
        {"filename_dir", "C:\\games\\a\\b.txt", "C:\\games\\a"},
        {"filename_dir", "dir/sub/file.png", "dir/sub"},
        {"filename_drive", "C:\\games\\a\\b.txt", "C:"},
        {"filename_drive", "/home/b.txt", ""},
        {"filename_ext", "archive.tar.gz", ".gz"},
        {"filename_ext", "noext", ""},
        {"filename_ext", "dir.d/noext", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + c.path);
        EXPECT_EQ(CallBuiltin(c.function, {c.path}).Text(), c.expected);
    }
    struct Change {
        const char* path;
        const char* extension;
        const char* expected;
    };
    // The dot in the new extension is optional, and an empty extension removes the old one with
    // its dot. For "dir.d/pic" the new one is appended, because cutting at the folder's dot would
    // give "dir.jpg".
    const Change changes[] = {
        {"pic.png", ".jpg", "pic.jpg"},
        {"pic", "jpg", "pic.jpg"},
        {"pic.png", "", "pic"},
        {"pic", ".jpg", "pic.jpg"},
        {"dir.d/pic", ".jpg", "dir.d/pic.jpg"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CallBuiltin("filename_change_ext", {c.path, c.extension}).Text(), c.expected);
    }
    // A bare name is looked up: its folder in the save area, else beside the game.
    WriteText(areas.save / "saved.txt", "x");
    WriteText(areas.game / "shipped.txt", "x");
    EXPECT_EQ(CallBuiltin("filename_path", {"saved.txt"}).Text(), areas.save.string() + "/");
    EXPECT_EQ(CallBuiltin("filename_dir", {"shipped.txt"}).Text(), areas.game.string());
    // A bare name found in neither area has no folder to report.
    EXPECT_EQ(CallBuiltin("filename_dir", {"unknown.txt"}).Text(), "");
    // filename_dir and filename_path raise an error for null, whereas filename_name below just
    // answers with empty text.
    EXPECT_EQ(CallBuiltin("filename_dir", {nullptr}).errors, Texts{"null string passed to filename_dir"});
    EXPECT_EQ(CallBuiltin("filename_path", {nullptr}).errors, Texts{"null string passed to filename_path"});
    EXPECT_EQ(CallBuiltin("filename_name", {nullptr}).Text(), "");
}

TEST_F(FileBuiltins, EnvironmentAndParameters)
{
    EnvOverride env;
    env.Set("ZV_FILE_TEST", "value é");
    env.Set("ZV_FILE_UNSET", nullptr);
    EXPECT_EQ(CallBuiltin("environment_get_variable", {"ZV_FILE_TEST"}).Text(), "value é");
    EXPECT_EQ(CallBuiltin("environment_get_variable", {"ZV_FILE_UNSET"}).Text(), "");
    // The count depends on how the test program was started, so the checks use the two indexes
    // just outside the range: -1 and the count itself.
    const double count = CallBuiltin("parameter_count").Number();
    EXPECT_EQ(CallBuiltin("parameter_string", {-1}).Text(), "");
    EXPECT_EQ(CallBuiltin("parameter_string", {count}).Text(), "");
}

TEST_F(FileBuiltins, IniFilesRoundTrip)
{
    // Closing with no ini open answers empty text. The calls after it each raise an error, worded
    // by whether they read, write or delete.
    EXPECT_EQ(CallBuiltin("ini_close").Text(), "");
    EXPECT_EQ(CallBuiltin("ini_read_string", {"s", "k", "d"}).errors, Texts{"Trying to read from undefined INI file"});
    BuiltinCall noRead = CallBuiltin("ini_read_real", {"s", "k", 4});
    // The default still comes back along with the error.
    EXPECT_EQ(noRead.Number(), 4.0);
    EXPECT_EQ(noRead.errors, Texts{"Trying to read from undefined INI file"});
    EXPECT_EQ(CallBuiltin("ini_write_real", {"s", "k", 1}).errors, Texts{"Trying to write to undefined INI file"});
    EXPECT_EQ(CallBuiltin("ini_key_delete", {"s", "k"}).errors, Texts{"Trying to change undefined INI file"});

    CallBuiltin("ini_open", {"cfg/settings.ini"});
    CallBuiltin("ini_write_real", {"audio", "volume", 1.5});
    CallBuiltin("ini_write_real", {"audio", "huge", 1e300});
    CallBuiltin("ini_write_string", {"player", "name", "Ada"});
    CallBuiltin("ini_write_string", {"player", "word", "abc"});
    // Reals are stored as text with six decimals, so 1.5 reads back as "1.500000".
    EXPECT_EQ(CallBuiltin("ini_read_string", {"audio", "volume", ""}).Text(), "1.500000");
    // A value that exists but is no number reads as 0; the default 9 is used only when the key is
    // missing.
    EXPECT_EQ(CallBuiltin("ini_read_real", {"player", "word", 9}).Number(), 0.0);
    EXPECT_EQ(CallBuiltin("ini_read_real", {"player", "none", 9}).Number(), 9.0);
    // A default that is a number is turned into text.
    EXPECT_EQ(CallBuiltin("ini_read_string", {"player", "none", 12}).Text(), "12");
    // An empty name keeps the ini open.
    CallBuiltin("ini_open", {""});
    EXPECT_EQ(CallBuiltin("ini_key_exists", {"player", "name"}).Number(), 1.0);
    CallBuiltin("ini_key_delete", {"player", "word"});
    EXPECT_EQ(CallBuiltin("ini_key_exists", {"player", "word"}).Number(), 0.0);
    // Section names are matched with their case.
    EXPECT_EQ(CallBuiltin("ini_key_exists", {"Player", "name"}).Number(), 0.0);
    // ini_close returns the complete text, and the same bytes must be in the file.
    const std::string text = CallBuiltin("ini_close").Text();
    EXPECT_EQ(ReadText(areas.save / "cfg/settings.ini"), text);
    EXPECT_NE(text.find("volume=\"1.500000\"\r\n"), std::string::npos) << text;
    // 1e300 with six decimals: 301 digits, the point and six zeros, kept whole.
    const size_t huge = text.find("huge=\"1");
    ASSERT_NE(huge, std::string::npos);
    // The search text before the digits, huge=", has 6 characters, so the point must stand 6 + 301
    // places after the match. A value cut to a fixed length would fail here.
    EXPECT_EQ(text.find(".000000\"", huge), huge + 6 + 301);

    CallBuiltin("ini_open", {"cfg/settings.ini"});
    // The quotes around values are removed on reading, so the number survives the trip through the
    // file.
    EXPECT_EQ(CallBuiltin("ini_read_real", {"audio", "volume", 0}).Number(), 1.5);
    EXPECT_EQ(CallBuiltin("ini_read_real", {"audio", "huge", 0}).Number(), 1e300);
    EXPECT_EQ(CallBuiltin("ini_section_exists", {"audio"}).Number(), 1.0);
    CallBuiltin("ini_section_delete", {"audio"});
    EXPECT_EQ(CallBuiltin("ini_section_exists", {"audio"}).Number(), 0.0);
    // Opening another writes the changed one first.
    WriteText(areas.game / "shipped.ini", "[a]\r\nb=\"c\"\r\n");
    CallBuiltin("ini_open", {"shipped.ini"});
    // The deletion was still only in memory; opening shipped.ini is what wrote it out.
    EXPECT_EQ(ReadText(areas.save / "cfg/settings.ini").find("audio"), std::string::npos);
    EXPECT_EQ(CallBuiltin("ini_read_string", {"a", "b", ""}).Text(), "c");
    CallBuiltin("ini_write_string", {"a", "b", "d"});
    CallBuiltin("ini_close");
    // The changed ini went to the save area, so the game's own copy keeps its old value.
    EXPECT_EQ(ReadText(areas.game / "shipped.ini"), "[a]\r\nb=\"c\"\r\n");
    EXPECT_NE(ReadText(areas.save / "shipped.ini").find("b=\"d\""), std::string::npos);

    // An ini from a string writes nothing.
    CallBuiltin("ini_open_from_string", {"[x]\ny=1\n"});
    CallBuiltin("ini_write_string", {"x", "z", "2"});
    const std::string fromString = CallBuiltin("ini_close").Text();
    // The value y=1 came in without quotes and with a bare \n, yet the returned text quotes it
    // like the rest.
    EXPECT_NE(fromString.find("z=\"2\""), std::string::npos);
    EXPECT_NE(fromString.find("y=\"1\""), std::string::npos);
}

TEST_F(FileBuiltins, IniLeftOpenIsWrittenAtShutdown)
{
    // No file of this name exists yet; opening it still works and starts an empty ini.
    CallBuiltin("ini_open", {"open.ini"});
    CallBuiltin("ini_write_string", {"s", "k", "v"});
    // Shutdown saves a changed ini as ini_close would, next to the open text and binary handles.
    FileFunctions_CloseAll();
    EXPECT_NE(ReadText(areas.save / "open.ini").find("k=\"v\""), std::string::npos);
}
