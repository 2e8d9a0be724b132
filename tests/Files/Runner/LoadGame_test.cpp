/*
 * Writes small game, options and debug-symbol files to disk and checks what RunnerLoadGame makes
 * of them: its result, the console texts, the exit code and the globals that hold the loaded
 * bytes. Loading a game only locates its symbol file; Runner_ReadDebugSymbols reads it later,
 * which lets a test change the file in between. The last two tests skip the disk and hand built
 * bytes straight to DebugInfo_ProcessChunks. DebugSymbols supplies the common valid symbol file,
 * and several tests damage one word of it, so its byte layout matters to them.
 */
#include "Files/IO/IniFile.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Support/LoadSave.h"
#include "Files/Runner/GameFileWriter.h"
#include "Files/Runner/LoaderTestSupport.h"

#include "Zorvane_CommandLine.h"

#include "support/EnvOverride.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives each test a game path in a temporary tree and the helpers to fill it. A test writes its
// files, calls UseGame and then LoadGame, in that order, because LoadGame passes on whatever path
// UseGame stored.
class LoadGameTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        // The tests compare printed paths letter by letter, so links in the root are resolved
        // first. canonical needs an existing path, hence the base SetUp before it; the game file
        // itself need not exist yet.
        m_game = fs::canonical(m_root) / "games" / "data.win";
    }
    // The bundle and working directories are settings outside the fixture, so they are cleared
    // here to keep one test's folder from reaching the next.
    void TearDown() override
    {
        LoadSave_SetBundleDirectory(nullptr);
        LoadSave_SetWorkingDirectory(nullptr);
        LoaderTest::TearDown();
    }

    void WriteGame(const std::vector<uint8_t>& bytes, const fs::path& path)
    {
        WriteFile(path, bytes.data(), bytes.size());
    }
    void WriteText(const fs::path& path, const std::string& text) { WriteFile(path, text.data(), text.size()); }
    void UseGame(const fs::path& path) { m_gamePath = path.string(); }
    bool LoadGame() { return RunnerLoadGame(m_gamePath.c_str()); }
    // One FEAT chunk with a count of 1 and a single name, enough to see after LoadGameData that
    // the chunk was really processed.
    static std::vector<uint8_t> SmallGame()
    {
        GameFileWriter w;
        w.Chunk("FEAT").U32(1).Text("feature");
        return w.Build();
    }

    fs::path m_game;
    std::string m_gamePath;
    // Held as a member so that it covers the whole test: with no display, a failed load reports on
    // standard error, where the tests can capture it, and the file dialog returns nothing.
    ScopedNoDisplay m_noDisplay;
};

// A debug-symbol file: DBGI for four code entries using line tables 2, 1, 5 (there are 3) and 0
// (offset 0), SCPT for two entries and INST for one.
GameFileWriter DebugSymbols()
{
    GameFileWriter w;
    w.stringTable = false;
    ChunkBody& dbgi = w.Chunk("DBGI");
    // Body layout in bytes: the index count at 0, four indexes from 4, the table count at 20,
    // three table offsets from 24, then the tables at 36 and 44, ending at 56. Tests patch bytes
    // 0, 20 and 32 by position, so a change here must be carried over to them.
    dbgi.U32(4).U32(2).U32(1).U32(5).U32(0);
    dbgi.U32(3).U32(0).Ref(0, 36).Ref(0, 44);
    dbgi.U32(1).U32(77);         // body offset 36: one line entry
    dbgi.U32(2).U32(10).U32(20); // body offset 44: two line entries
    w.Chunk("SCPT").U32(0).U32(0);
    w.Chunk("INST").U32(1).U32(0);
    w.Chunk("XTRA").U32(9);
    return w;
}

// Copies the bytes instead of casting the pointer, since a table inside a file image need not be
// aligned for a 32-bit read.
uint32_t Word(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}
} // namespace

TEST_F(LoadGameTest, ReadsTheGameFileAndPrintsEachStep)
{
    std::vector<uint8_t> bytes = SmallGame();
    WriteGame(bytes, m_game);
    UseGame(m_game);

    ASSERT_TRUE(LoadGame());
    std::string path = m_game.string();
    std::string dir = m_game.parent_path().string();
    // The game file's folder is announced as the working directory.
    const std::string rule(73, '#');
    EXPECT_EQ(ErrorText(), "RunnerLoadGame: " + path + "\n" + rule + "\n####!!!!$$$$$$ pwd - " + dir + "/\n" + rule +
                               "\nRunnerLoadGame() - " + path + "\nKKG Game launching. Game file: " + path +
                               "\nChecking if INIFile exists at " + dir + "/options.ini\nReading File " + path +
                               "\nLoaded File " + path + "(" + std::to_string(bytes.size()) + ")\nIFF wad found\n");
    EXPECT_STREQ(Runner_GameFilePath(), path.c_str());
    ASSERT_EQ(g_GameFileSize, bytes.size());
    // The size counts the file's bytes alone; the terminating zero checked next lies one past it
    // and is not part of the file.
    EXPECT_EQ(std::vector<uint8_t>(g_pGameFile, g_pGameFile + g_GameFileSize), bytes);
    EXPECT_EQ(g_pGameFile[g_GameFileSize], 0) << "NUL-terminated past its end";
    EXPECT_EQ(g_pOptionsIni, nullptr);

    ClearConsoles();
    // A separate step: RunnerLoadGame brings the bytes into memory, and the feature name is looked
    // up once LoadGameData has gone through the chunks.
    ASSERT_TRUE(LoadGameData());
    EXPECT_TRUE(Feature_IsNamed("feature"));
}

TEST_F(LoadGameTest, OnlyFilesStartingFormOrMrofAreCalledWads)
{
    // The magic decides only whether the message is printed. All four files load, including FORX
    // and RIFF.
    const std::pair<std::string, bool> cases[] = {{"FORM", true}, {"MROF", true}, {"FORX", false}, {"RIFF", false}};
    for (const auto& [magic, wad] : cases) {
        SCOPED_TRACE(magic);
        ResetLoaderState();
        // Without this, the message from the FORM and MROF passes would still be in the text when
        // FORX and RIFF are searched for it.
        ClearConsoles();
        GameFileWriter w;
        w.magic = magic;
        w.Chunk("DAFL").U32(0);
        WriteGame(w.Build(), m_game);
        UseGame(m_game);
        ASSERT_TRUE(LoadGame());
        EXPECT_EQ(ErrorText().find("IFF wad found\n") != std::string::npos, wad);
    }
}

TEST_F(LoadGameTest, AMissingGameFileFailsWithItsMessages)
{
    // Nothing has been written at this path, so the load fails on a file that does not exist.
    UseGame(m_game);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadGame());
    std::string box = testing::internal::GetCapturedStderr();

    // The file is looked for before anything is read: the player learns which file and why on standard
    // error, the debug console has it too.
    std::string path = m_game.string();
    EXPECT_EQ(ErrorText(), "RunnerLoadGame: " + path + "\n");
    EXPECT_EQ(DebugText(), "FAILED to load File " + path + "\n");
    // Without a display there is no box: one line says why, one where the options are.
    EXPECT_EQ(box, "zorvane: cannot open the game file " + path +
                       ": it does not exist\nzorvane: \"zorvane --help\" lists the options\n");
    EXPECT_EQ(g_ExitCode, EXIT_CODE_NO_GAME);
    // The exit code is a global; it is put back to 0 so that this expected failure does not
    // outlive the test.
    g_ExitCode = 0;
    EXPECT_EQ(g_pGameFile, nullptr);
    EXPECT_EQ(g_GameFileSize, 0u);
}

TEST_F(LoadGameTest, NoGameFileAndNoDialogFails)
{
    // One capture spans both calls, so the text compared at the end is the same message twice.
    testing::internal::CaptureStderr();
    g_NoFileDialog = true;
    EXPECT_FALSE(RunnerLoadGame(nullptr));
    EXPECT_EQ(ErrorText(), "RunnerLoadGame: (null)\n");
    EXPECT_EQ(g_ExitCode, EXIT_CODE_NO_GAME);

    ClearConsoles();
    // Zeroed between the calls, so the second check proves that the empty path sets the code
    // itself.
    g_ExitCode = 0;
    g_NoFileDialog = false;
    EXPECT_FALSE(RunnerLoadGame("")) << "no display: the dialog gives nothing";
    EXPECT_EQ(ErrorText(), "RunnerLoadGame: \n");
    EXPECT_EQ(g_ExitCode, EXIT_CODE_NO_GAME);
    g_ExitCode = 0;
    const std::string told = testing::internal::GetCapturedStderr();
    const std::string once = "zorvane: no game to play: there is no \"data.win\" beside the program and no -game "
                             "FILE\nzorvane: \"zorvane --help\" lists the options\n";
    EXPECT_EQ(told, once + once);
}

// A file that is there but holds no game is refused before any chunk is read, with the reason.
TEST_F(LoadGameTest, AFileThatIsNoGameIsRefusedWithItsReason)
{
    // The length word 9 does not count the 8 header bytes, so the file announces 8 + 9 = 17 bytes
    // while it holds 8.
    WriteGame({'F', 'O', 'R', 'M', 9, 0, 0, 0}, m_game);
    UseGame(m_game);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadGame());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zorvane: " + m_game.string() +
                  " is not a game data file: its header announces 17 bytes but the file holds 8 (truncated or "
                  "damaged)\n");
    // Differs from the missing-file tests, which expect EXIT_CODE_NO_GAME: here a file was found
    // but refused.
    EXPECT_EQ(g_ExitCode, 1);
    g_ExitCode = 0;
}

TEST_F(LoadGameTest, ReadsOptionsIniBesideTheGame)
{
    WriteGame(SmallGame(), m_game);
    std::string ini = (m_game.parent_path() / "options.ini").string();
    // One key for each path to check: a plain flag, an address with a port, and a value in another
    // section. All three must have reached the globals by the time LoadGame returns.
    WriteText(ini, "[DEFAULT]\nDebug=1\ndebugIP=127.0.0.1:6999\n[Windows]\nSleepMargin=3\n");
    UseGame(m_game);

    ASSERT_TRUE(LoadGame());
    EXPECT_NE(ErrorText().find("Checking if INIFile exists at " + ini + "\nINIFile " + ini + " Exists, loading....\n"),
              std::string::npos);
    ASSERT_NE(g_pOptionsIni, nullptr);
    EXPECT_STREQ(g_pOptionsIni->ReadString("DEFAULT", "Debug", nullptr), "1");
    EXPECT_TRUE(g_DebugMode);
    EXPECT_EQ(g_IniSettings.debuggerPingPort, 6999);
    EXPECT_EQ(Timing_GetSleepMargin(), 3);
    EXPECT_EQ(DebugText(), "debugIP=127.0.0.1 Port=6999\n");

    // The parsed options file is kept after the load and goes with the game data, which also
    // clears the pointer.
    FreeGameData();
    EXPECT_EQ(g_pOptionsIni, nullptr);
}

TEST_F(LoadGameTest, ADirectoryNamedOptionsIniIsNoSettingsFile)
{
    WriteGame(SmallGame(), m_game);
    // The path exists, so a bare existence check would take it for a settings file.
    fs::create_directories(m_game.parent_path() / "options.ini");
    UseGame(m_game);
    ASSERT_TRUE(LoadGame());
    EXPECT_EQ(ErrorText().find("Exists, loading"), std::string::npos);
    EXPECT_EQ(g_pOptionsIni, nullptr);
}

TEST_F(LoadGameTest, ReadsTheDebugSymbolFileBesideTheGame)
{
    WriteGame(SmallGame(), m_game);
    std::vector<uint8_t> symbols = DebugSymbols().Build();
    WriteGame(symbols, m_game.parent_path() / "data.kkdebug");
    UseGame(m_game);

    ASSERT_TRUE(LoadGame());
    // The load only finds the file; the first need of its tables reads it.
    EXPECT_TRUE(g_CodeTables.debugPending);
    EXPECT_EQ(g_DebugInfo.data, nullptr);
    EXPECT_EQ(ErrorText().find("Process Chunk: DBGI"), std::string::npos) << ErrorText();
    Runner_ReadDebugSymbols();
    EXPECT_FALSE(g_CodeTables.debugPending);
    // The numbers are body lengths without the chunk headers. XTRA is listed like the others and
    // does not stop the read.
    EXPECT_NE(ErrorText().find("\nProcess Chunk: DBGI   56\nProcess Chunk: SCPT   8\nProcess Chunk: INST   8\n"
                               "Process Chunk: XTRA   4\n"),
              std::string::npos)
        << ErrorText();
    EXPECT_EQ(g_DebugInfo.size, symbols.size());
    // SCPT has no count of its own: 8 bytes of 4-byte words make 2 entries. INST starts with its
    // count, here 1.
    EXPECT_EQ(g_DebugInfo.sourceTexts.count, 2u);
    EXPECT_EQ(g_DebugInfo.instanceCodes.count, 1u);
    const uint8_t* table = DebugInfo_GetLineTable(0);
    ASSERT_NE(table, nullptr);
    // Code entry 0 uses line table 2, whose words are 2, 10, 20: the count first, then the
    // entries, so byte 8 holds 20. Entry 1 uses table 1 with the words 1, 77, so byte 4 holds 77.
    EXPECT_EQ(Word(table), 2u);
    EXPECT_EQ(Word(table + 8), 20u);
    table = DebugInfo_GetLineTable(1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Word(table + 4), 77u);
}

TEST_F(LoadGameTest, ADebugSymbolFileRewrittenAfterTheLoadIsIgnored)
{
    WriteGame(SmallGame(), m_game);
    const fs::path symbols = m_game.parent_path() / "data.kkdebug";
    WriteGame(DebugSymbols().Build(), symbols);
    UseGame(m_game);
    ASSERT_TRUE(LoadGame());
    // Rebuilt for other code: a different size, and a later time.
    WriteText(symbols, "a newer build");
    // Moves the time on explicitly, because two writes in quick succession may get the same
    // timestamp on a coarse file system clock.
    fs::last_write_time(symbols, fs::last_write_time(symbols) + std::chrono::seconds(5));

    Runner_ReadDebugSymbols();
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(DebugText().rfind("Debug symbol file ignored: ", 0), 0u) << DebugText();
    EXPECT_NE(DebugText().find("data.kkdebug changed after the game was loaded\n"), std::string::npos) << DebugText();
    EXPECT_EQ(g_DebugInfo.data, nullptr);
    // The pending mark is cleared although nothing was read, so a rejected file does not stay
    // waiting.
    EXPECT_FALSE(g_CodeTables.debugPending);
}

TEST_F(LoadGameTest, TheDebugSymbolNameIsCutAtTheLastDotEvenInADirectory)
{
    // "my.kkdebug" lies beside the game's folder, outside the bundle: only readable without the sandbox.
    LoadSave_SetFileSandboxDisabled(true);
    fs::path root = fs::canonical(m_root);
    // The file name has no dot, so the last dot of the whole path is the one in "my.games".
    // Cutting there leaves "my" in the root folder, which gives root/my.kkdebug.
    fs::path game = root / "my.games" / "game";
    WriteGame(SmallGame(), game);
    WriteGame(DebugSymbols().Build(), root / "my.kkdebug");
    WriteText(root / "my.games" / "game.kkdebug", "not the one");
    UseGame(game);
    ASSERT_TRUE(LoadGame());
    Runner_ReadDebugSymbols();
    EXPECT_NE(DebugInfo_GetLineTable(0), nullptr);
    // The decoy game.kkdebug holds plain text, so an empty console together with a found table
    // shows that the other file was read.
    EXPECT_EQ(DebugText(), "");
}

TEST_F(LoadGameTest, ABrokenDebugSymbolFileIsIgnoredAndTheGameStillLoads)
{
    WriteGame(SmallGame(), m_game);
    GameFileWriter symbols = DebugSymbols();
    // Overrides the length written for DBGI while its body stays the same. The chunk starts at 8
    // and its body at 16, and the file has 116 bytes, so 100 follow.
    symbols[0].lengthWord = 4096;
    WriteGame(symbols.Build(), m_game.parent_path() / "data.kkdebug");
    UseGame(m_game);

    ASSERT_TRUE(LoadGame());
    Runner_ReadDebugSymbols();
    EXPECT_EQ(DebugText(), "Debug symbol file ignored: chunk DBGI at offset 8 has a length of 4096 bytes but only "
                           "100 follow\n");
    EXPECT_EQ(g_DebugInfo.data, nullptr);
    EXPECT_EQ(DebugInfo_GetLineTable(0), nullptr);
    // A bad symbol file costs only the symbols; the game's bytes stay loaded.
    EXPECT_NE(g_pGameFile, nullptr);
}

TEST_F(LoaderTest, DebugInfoLineTableLookupsStayInTheData)
{
    GameFileWriter w = DebugSymbols();
    std::vector<uint8_t> file = w.Build();
    // The tables are used in place: debugBase is the address of this vector's data, so the buffer
    // must live as long as lookups are made.
    ASSERT_TRUE(DebugInfo_ProcessChunks(file.data(), static_cast<uint32_t>(file.size())));
    EXPECT_EQ(g_CodeTables.debugBase, file.data()) << "the code records find the tables too";
    EXPECT_EQ(g_CodeTables.debugSize, file.size());
    EXPECT_EQ(g_CodeTables.debugLineIndexCount, 4);
    EXPECT_EQ(g_CodeTables.debugLineTableCount, 3);
    EXPECT_EQ(g_CodeTables.debugTextCount, 2);
    // Points at the very start of the SCPT body, as no count word comes before the entries.
    EXPECT_EQ(g_CodeTables.debugTexts, file.data() + w.BodyOffset(1));

    struct Case {
        int32_t index;
        bool found;
    };
    const Case cases[] = {{-1, false}, {0, true}, {1, true}, {2, false} /* table 5 of 3 */, {3, false} /* offset 0 */,
                          {4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(DebugInfo_GetLineTable(c.index) != nullptr, c.found);
    }

    // A line-table offset of 0, and ones whose table runs past the end of the data.
    const std::pair<uint32_t, const char*> offsets[] = {
        {0, "offset 0"},
        {static_cast<uint32_t>(file.size()), "offset at the end"},
        {static_cast<uint32_t>(file.size() - 4), "count at the end, entries missing"},
        {0xFFFFFFFF, "offset 2^32 - 1"},
    };
    // Each pass damages a fresh copy of the file. The offsets count from the start of the file,
    // and for 0xFFFFFFFF a 32-bit sum would wrap, 0xFFFFFFFF + 4 giving 3, so a check that adds
    // first would let it through.
    for (const auto& [offset, name] : offsets) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> spoiled = file;
        std::memcpy(spoiled.data() + w.BodyOffset(0) + 32, &offset, 4); // line table 2, used by entry 0
        // This offset lands on the file's last word, where a count still fits. Writing 1 there
        // asks for one entry of 4 bytes beyond the end, the smallest table that does not fit.
        if (offset == file.size() - 4) {
            uint32_t count = 1;
            std::memcpy(spoiled.data() + offset, &count, 4);
        }
        // Processing still succeeds, because a single bad table offset is judged at lookup. Entry
        // 1 uses another table and must keep working.
        ASSERT_TRUE(DebugInfo_ProcessChunks(spoiled.data(), static_cast<uint32_t>(spoiled.size())));
        EXPECT_EQ(DebugInfo_GetLineTable(0), nullptr);
        EXPECT_NE(DebugInfo_GetLineTable(1), nullptr);
    }
}

TEST_F(LoaderTest, BrokenDebugSymbolTablesKeepNothing)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*spoil)(GameFileWriter&);
        std::string message;
    };
    // The counts are just plain overruns: 200 indexes need 804 bytes, 9 tables end at 24 + 36 = 60
    // of 56 bytes, and 2 INST entries need 12 of 8. The SCPT case adds one byte, so 9 is no
    // multiple of 4.
    const Case cases[] = {
        {"DBGI index count beyond its chunk", [](GameFileWriter& w) { w[0].bytes[0] = 200; },
         "chunk DBGI of 56 bytes does not hold its table"},
        {"DBGI table count beyond its chunk", [](GameFileWriter& w) { w[0].bytes[20] = 9; },
         "chunk DBGI of 56 bytes does not hold its table"},
        {"SCPT of a partial word", [](GameFileWriter& w) { w[1].U8(0); },
         "chunk SCPT of 9 bytes does not hold its table"},
        {"INST count beyond its chunk", [](GameFileWriter& w) { w[2].bytes[0] = 2; },
         "chunk INST of 8 bytes does not hold its table"},
        {"container length word", [](GameFileWriter& w) { w.lengthWord = 1; },
         "the length word 1 does not match the file size 116"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The console text is compared as a whole, so the message of the case before must be gone.
        ClearConsoles();
        GameFileWriter w = DebugSymbols();
        c.spoil(w);
        std::vector<uint8_t> file = w.Build();
        EXPECT_FALSE(DebugInfo_ProcessChunks(file.data(), static_cast<uint32_t>(file.size())));
        EXPECT_EQ(DebugText(), "Debug symbol file ignored: " + c.message + "\n");
        EXPECT_EQ(g_DebugInfo.data, nullptr);
        EXPECT_EQ(g_CodeTables.debugBase, nullptr);
        // Nothing may be kept even when an early chunk was good: in the INST case DBGI and SCPT
        // are intact, yet the counts and pointers must still be empty.
        EXPECT_EQ(g_CodeTables.debugLineIndexCount, 0);
        EXPECT_EQ(DebugInfo_GetLineTable(0), nullptr);
    }
}
