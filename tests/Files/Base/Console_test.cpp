/*
 * Checks where text goes once it is handed to the consoles, the Spine error hook or the message
 * box, and how text is converted between narrow and wide characters. Console tests share
 * g_ConsoleSettings: a test picks the log files, the game mode and the forwarding hook, writes
 * through a console, then compares captured standard output, log files and forwarded text. The
 * fixture saves those settings and restores them, because they are global. The message box tests
 * save and restore the installed box in the same way.
 */
#include "Files/Base/Console.h"

#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Binary mode keeps carriage returns as written. A missing file gives the same empty text as an
// empty one, so tests that care check for existence separately.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Global because the debugger hook is a plain function pointer and cannot carry an object.
std::vector<std::string> g_forwarded;
void Forward(const char* text)
{
    g_forwarded.emplace_back(text);
}

// Fresh settings and an empty temporary folder for the log files; everything is put back after.
class ConsoleTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_saved = g_ConsoleSettings;
        g_ConsoleSettings = ConsoleSettings{};
        // As "-verbose": both consoles print; the default is tested on its own.
        g_ConsoleSettings.showDiagnostics = true;
        g_forwarded.clear();
        std::string pattern = (std::filesystem::temp_directory_path() / "zv_console_XXXXXX").string();
        // mkdtemp replaces the X's in place, which is why it gets the string's own writable
        // characters; afterwards pattern holds the real folder name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        // Kept as members because the settings hold bare character pointers, which must stay valid
        // while a test writes.
        m_outputPath = (m_dir / "output.log").string();
        m_debugPath = (m_dir / "debug.log").string();
    }

    void TearDown() override
    {
        // The settings go back first, so they no longer name files in the folder that is about to
        // be removed.
        g_ConsoleSettings = m_saved;
        std::filesystem::remove_all(m_dir);
    }

    void EnableBothFiles()
    {
        // A log needs both its path and its enabled flag; tests clear one flag to switch a file
        // off.
        g_ConsoleSettings.outputFile = m_outputPath.c_str();
        g_ConsoleSettings.outputEnabled = true;
        g_ConsoleSettings.debugOutputFile = m_debugPath.c_str();
        g_ConsoleSettings.debugOutputEnabled = true;
    }

    std::filesystem::path m_dir;
    std::string m_outputPath;
    std::string m_debugPath;

private:
    ConsoleSettings m_saved;
};

} // namespace

TEST_F(ConsoleTest, EachConsoleAppendsExactlyItsTextToItsOwnFile)
{
    EnableBothFiles();
    testing::internal::CaptureStdout();
    OutputConsole.Output("score %d%%\n", 50);
    OutputConsole.Output("%s", "100% done");
    // The percent sign in the argument must come through untouched. If the finished text were used
    // as a format again, its %s would ask for an argument that does not exist.
    DebugConsole.Output("debug %s\n", "50%s");
    std::string printed = testing::internal::GetCapturedStdout();

    // Two calls end up in one file with nothing added between them, so the log is appended to and
    // not rewritten.
    EXPECT_EQ(ReadFile(m_outputPath), "score 50%\n100% done");
    EXPECT_EQ(ReadFile(m_debugPath), "debug 50%s\n");
    EXPECT_EQ(printed, "score 50%\n100% donedebug 50%s\n");
}

// By default a person sees the game's output console; the debug console's text still reaches its
// file and the debugger link.
TEST_F(ConsoleTest, TheDebugConsolePrintsOnlyWhenAskedButAlwaysReachesItsFileAndTheDebugger)
{
    EnableBothFiles();
    g_ConsoleSettings.forwardToDebugger = Forward;
    for (bool newer : {false, true}) {
        for (bool shown : {false, true}) {
            SCOPED_TRACE(std::string(newer ? "newer game" : "older game") + (shown ? ", shown" : ", default"));
            g_ConsoleSettings.newerGameMode = newer;
            g_ConsoleSettings.showDiagnostics = shown;
            g_forwarded.clear();
            // The log is appended to, so the previous round's line would otherwise still be in it.
            std::filesystem::remove(m_debugPath);
            testing::internal::CaptureStdout();
            OutputConsole.Output("game line\n");
            DebugConsole.Output("Setting scheduler resolution to %d\n", 1);
            const std::string printed = testing::internal::GetCapturedStdout();

            // Only showDiagnostics decides this; the game mode makes no difference.
            EXPECT_EQ(printed, shown ? "game line\nSetting scheduler resolution to 1\n" : "game line\n");
            EXPECT_EQ(ReadFile(m_debugPath), "Setting scheduler resolution to 1\n");
            // Both consoles feed the same hook, in the order of the calls.
            EXPECT_EQ(g_forwarded, (std::vector<std::string>{"game line\n", "Setting scheduler resolution to 1\n"}));
        }
    }
}

TEST_F(ConsoleTest, DisabledFileIsNotWritten)
{
    EnableBothFiles();
    // The path stays set, so the flag alone must stop the writing.
    g_ConsoleSettings.outputEnabled = false;
    testing::internal::CaptureStdout();
    OutputConsole.Output("not logged\n");
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(std::filesystem::exists(m_outputPath));
    // The debug file is enabled but nothing was sent to its console: a log file comes into being
    // with its first text, not when it is enabled.
    EXPECT_FALSE(std::filesystem::exists(m_debugPath));
}

TEST_F(ConsoleTest, LongTextIsCutEverywhereButTheDirectPrint)
{
    EnableBothFiles();
    g_ConsoleSettings.outputDebugString = true;
    g_ConsoleSettings.forwardToDebugger = Forward;
    // The limit is 4095 characters. 'b' is character 4095 and 'c' is 4096, so a cut one place too
    // early loses the 'b' and one too late lets the 'c' through.
    const std::string text = std::string(4094, 'a') + "bc" + std::string(904, 'd');
    ASSERT_EQ(text.size(), 5000u);
    const std::string cut = text.substr(0, 4095);

    for (bool newer : {false, true}) {
        SCOPED_TRACE(newer ? "newer game" : "older game");
        g_ConsoleSettings.newerGameMode = newer;
        g_forwarded.clear();
        std::filesystem::remove(m_outputPath);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        OutputConsole.Output("%s", text.c_str());
        std::string printed = testing::internal::GetCapturedStdout();
        std::string debugCopy = testing::internal::GetCapturedStderr();

        // The older mode prints the formatted text directly and keeps all 5000 characters; the
        // newer mode prints the cut copy.
        EXPECT_EQ(printed, newer ? cut : text);
        // With outputDebugString set, a further copy goes to standard error.
        EXPECT_EQ(debugCopy, cut);
        EXPECT_EQ(ReadFile(m_outputPath), cut);
        // Long text arrives as one shortened call, not as several pieces.
        ASSERT_EQ(g_forwarded.size(), 1u);
        EXPECT_EQ(g_forwarded[0], cut);
    }
}

// A carriage return and line feed in either order count as one line end, while a lone one of
// either stays. Pairs are taken from the left: "\n\r\n" is a pair followed by a lone line feed and
// prints as two line feeds, and "\r\n\r" keeps its last carriage return.
TEST_F(ConsoleTest, NewerGameModeJoinsLineEndsOnStandardOutputOnly)
{
    EnableBothFiles();
    g_ConsoleSettings.newerGameMode = true;
    struct Case {
        const char* text;
        const char* printed;
    } cases[] = {
        {"a\r\nb\n\rc", "a\nb\nc"}, {"lone\rcr", "lone\rcr"}, {"lone\nlf", "lone\nlf"},
        {"\r\n\r", "\n\r"},         {"\n\r\n", "\n\n"},       {"end\r\n", "end\n"},
    };
    // The log grows over all cases and holds the text as it was given, so the expected content is
    // the plain sum of the inputs.
    std::string logged;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testing::internal::CaptureStdout();
        DebugConsole.Output("%s", c.text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        logged += c.text;
    }
    EXPECT_EQ(ReadFile(m_debugPath), logged);
}

TEST_F(ConsoleTest, NullFormatWritesNothingAnywhere)
{
    EnableBothFiles();
    g_ConsoleSettings.outputDebugString = true;
    g_ConsoleSettings.forwardToDebugger = Forward;
    const char* none = nullptr;
    // The two modes print in different ways, so the null format is tried in both.
    for (bool newer : {false, true}) {
        g_ConsoleSettings.newerGameMode = newer;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
// A null format is the case under test.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
        OutputConsole.Output(none);
        DebugConsole.Output(none);
#pragma GCC diagnostic pop
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_TRUE(g_forwarded.empty());
    // Not even an empty log file may be left behind.
    EXPECT_FALSE(std::filesystem::exists(m_outputPath));
    EXPECT_FALSE(std::filesystem::exists(m_debugPath));
}

TEST_F(ConsoleTest, UnopenableLogFileIsSkipped)
{
    // The parent folder does not exist and is not created, so opening the log fails; printing must
    // go on regardless.
    std::string missing = (m_dir / "no-such-folder" / "out.log").string();
    g_ConsoleSettings.outputFile = missing.c_str();
    g_ConsoleSettings.outputEnabled = true;
    testing::internal::CaptureStdout();
    OutputConsole.Output("still printed %d\n", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "still printed 1\n");
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(ConsoleTest, BackslashesInTheLogNameSeparateFolders)
{
    // The folder has to exist beforehand, since a log that cannot be opened is skipped.
    std::filesystem::create_directory(m_dir / "logs");
    // On POSIX systems a backslash is an ordinary character in file names, so without conversion
    // the text would not reach logs/out.log and the read below would come back empty.
    std::string windowsStyle = m_dir.string() + "\\logs\\out.log";
    g_ConsoleSettings.outputFile = windowsStyle.c_str();
    g_ConsoleSettings.outputEnabled = true;
    testing::internal::CaptureStdout();
    OutputConsole.Output("line\n");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFile(m_dir / "logs" / "out.log"), "line\n");
}

TEST_F(ConsoleTest, ErrorConsoleStartsAsADummy)
{
    ASSERT_NE(ErrorConsole, nullptr);
    EXPECT_NE(ErrorConsole, &OutputConsole);
    EXPECT_NE(ErrorConsole, &DebugConsole);
    EnableBothFiles();
    testing::internal::CaptureStdout();
    ErrorConsole->Output("swallowed %d\n", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The dummy reports itself as available although it drops its text, so this call does not tell
    // whether anything will be shown.
    EXPECT_TRUE(ErrorConsole->IsAvailable());
    EXPECT_FALSE(std::filesystem::exists(m_outputPath));
    EXPECT_FALSE(std::filesystem::exists(m_debugPath));
}

TEST_F(ConsoleTest, SpineErrorsAreLoggedKeptAndCounted)
{
    EnableBothFiles();
    // The counter runs on for the whole process, so the test compares with its value at the start.
    int32_t before = g_SpineErrorCount;
    testing::internal::CaptureStdout();
    Spine_ErrorHook("bone \"arm\" not found");
    // The prefix is added for the log only; the text kept in g_SpineErrorText is the bare message.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Spine Error:bone \"arm\" not found\n");
    EXPECT_STREQ(g_SpineErrorText, "bone \"arm\" not found");
    EXPECT_EQ(g_SpineErrorCount, before + 1);
    EXPECT_EQ(ReadFile(m_debugPath), "Spine Error:bone \"arm\" not found\n");

    const std::string longText(2000, 'e');
    testing::internal::CaptureStdout();
    Spine_ErrorHook(longText.c_str());
    testing::internal::GetCapturedStdout();
    // A new error replaces the kept one and is cut to 1023 characters; the count still rises by
    // one.
    EXPECT_EQ(std::string(g_SpineErrorText), longText.substr(0, 1023));
    EXPECT_EQ(g_SpineErrorCount, before + 2);
}

namespace {
std::vector<std::string> g_boxTexts;
int RecordBox(const char* text)
{
    g_boxTexts.emplace_back(text);
    // Differs from the 1 that Message_Box returns when no box is installed, so the result shows
    // who answered.
    return 7;
}
} // namespace

TEST(MessageBox, BeforeABoxIsInstalledTheTextGoesToStandardError)
{
    const MessageBoxShow saved = Message_GetBoxShow();
    Message_SetBoxShow(nullptr);
    // Multi-byte UTF-8 characters, which must reach standard error byte for byte.
    const char* text = "Fehler: \xE2\x80\x9E"
                       "spiel.win\xE2\x80\x9C \xE6\x97\xA5\xE6\x9C\xAC \xE2\x9C\x93";
    testing::internal::CaptureStderr();
    EXPECT_EQ(Message_Box(text), 1);
    EXPECT_EQ(Message_Box(nullptr), 1);
    // The null call adds no text of its own; the two calls together leave the message and two line
    // ends.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(text) + "\n\n");
    Message_SetBoxShow(saved);
}

// Bytes from 0x80 up are widened as negative numbers, so 0x80 becomes 0xFF80 and not 0x0080. These
// are not the code points of the text.
TEST(TextConversion, AsciiToWideSignExtendsEachByte)
{
    const char text[] = "A\x7F\x80\xC3\xA9\xFF";
    const std::u16string expected = {0x0041, 0x007F, 0xFF80, 0xFFC3, 0xFFA9, 0xFFFF};
    char16_t* wide = Text_AsciiToWide(text);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide), expected);
    // Two bytes for each character plus a two-byte terminator: 2 * 6 + 2 = 14.
    EXPECT_EQ(MemoryManager::GetSize(wide), 2 * expected.size() + 2);
    // The converted text belongs to the caller and goes back to MemoryManager.
    MemoryManager::Free(wide);

    // Empty text still gives a block that must be freed, holding just the terminator; only null
    // gives null.
    char16_t* empty = Text_AsciiToWide("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    MemoryManager::Free(empty);
    EXPECT_EQ(Text_AsciiToWide(nullptr), nullptr);
}

// The upper byte is dropped without any check, so 0x1234 becomes 0x34. This undoes the sign
// extension of the other direction, as 0xFF80 turns back into 0x80.
TEST(TextConversion, WideToAsciiKeepsTheLowByte)
{
    struct Case {
        std::u16string wide;
        std::string narrow;
    } cases[] = {
        {u"plain", "plain"},
        {{0x0041, 0x00E9, 0x1234, 0xFF80, 0xFFFF}, "A\xE9\x34\x80\xFF"},
        {u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.narrow);
        char* narrow = Text_WideToAscii(c.wide.c_str());
        ASSERT_NE(narrow, nullptr);
        EXPECT_EQ(std::string(narrow), c.narrow);
        EXPECT_EQ(MemoryManager::GetSize(narrow), c.wide.size() + 1);
        MemoryManager::Free(narrow);
    }
    EXPECT_EQ(Text_WideToAscii(nullptr), nullptr);

    // Widening then narrowing gives back every byte.
    std::string all;
    // Starts at 1 because a zero byte would end the text.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    char16_t* wide = Text_AsciiToWide(all.c_str());
    char* back = Text_WideToAscii(wide);
    EXPECT_EQ(std::string(back), all);
    MemoryManager::Free(wide);
    MemoryManager::Free(back);
}

TEST(MessageBox, AnInstalledBoxShowsTheTextAndGivesItsResult)
{
    const MessageBoxShow saved = Message_GetBoxShow();
    g_boxTexts.clear();
    Message_SetBoxShow(RecordBox);
    // Captured to show that an installed box replaces the standard error output instead of adding
    // to it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Message_Box("Out of memory"), 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_boxTexts, std::vector<std::string>{"Out of memory"});
    Message_SetBoxShow(saved);
}
