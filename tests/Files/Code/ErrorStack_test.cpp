// Call stacks in printed error reports: at most 20 innermost and 20 outermost levels with a line
// counting those between, and the whole report in the debug output file when levels were left out.
#include "ErrorsTestSupport.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_ErrorStack.h"
#include "Files/Run/Run_Main.h"
#include "support/ChildProcess.h"

#include <filesystem>

using namespace errtest;

namespace {
// The upper end is left out: Levels(21, 41) gives the twenty lines "level 21" to "level 40".
std::string Levels(int32_t from, int32_t to)
{
    std::string text;
    for (int32_t i = from; i < to; ++i)
        text += "level " + std::to_string(i) + "\n";
    return text;
}

// An exception struct whose stack has `count` entries "level 0" (innermost) to "level count-1".
RValue ExceptionWithStack(int32_t count)
{
    // The array and its strings come from the tracked allocator, not from new or std::string. Only
    // the array itself is freed in this function, after the struct has been made.
    char** lines = static_cast<char**>(MemoryManager::Alloc(sizeof(char*) * size_t(count), __FILE__, __LINE__, true));
    for (int32_t i = 0; i < count; ++i)
        lines[i] = KKStrDup(("level " + std::to_string(i)).c_str());
    RValue result = Undefined();
    KKCreateExceptionStruct(&result, nullptr, nullptr, "deep", "the long text\n", "zvl_Script_a", 3, lines, count);
    MemoryManager::Free(lines);
    return result;
}

// The line printed above and below the long text of an exception.
const std::string kRow(92, '#');

struct StackCase {
    int32_t count;
    std::string printedStack; // the stack lines that reach the console
};
// The bound is 20 + 20 levels, so 40 pass unchanged. With 41, levels 0 to 19 and 21 to 40 remain
// and one is counted; with 5000, levels 20 to 4979 go, which makes 4,960.
const StackCase kStackCases[] = {
    {1, Levels(0, 1)},
    {40, Levels(0, 40)},
    {41, Levels(0, 20) + "... and 1 more frame\n" + Levels(21, 41)},
    {42, Levels(0, 20) + "... and 2 more frames\n" + Levels(22, 42)},
    {5000, Levels(0, 20) + "... and 4,960 more frames\n" + Levels(4980, 5000)},
};

class ErrorStack : public ErrorsTest {
protected:
    // Showing an error with the abort flag changes the pending room, and the tests redirect the
    // debug output, so both are saved. Dialogs are turned off so that errors are only printed.
    void SetUp() override
    {
        ErrorsTest::SetUp();
        m_savedSettings = g_ConsoleSettings;
        m_savedPending = Run_PendingRoom;
        g_ShowErrorDialogs = false;
    }
    void TearDown() override
    {
        g_ConsoleSettings = m_savedSettings;
        Run_PendingRoom = m_savedPending;
        ErrorsTest::TearDown();
    }

private:
    ConsoleSettings m_savedSettings{};
    int32_t m_savedPending = -1;
};
} // namespace

// The text comes without a line break; the cut stack adds one after it. One is the singular case,
// and a comma is due from 1000 on.
TEST_F(ErrorStack, LeftOutLineCountsWithThousandsSeparators)
{
    const std::pair<int32_t, const char*> cases[] = {
        {1, "... and 1 more frame"},
        {2, "... and 2 more frames"},
        {999, "... and 999 more frames"},
        {1000, "... and 1,000 more frames"},
        {4980, "... and 4,980 more frames"},
        {99961, "... and 99,961 more frames"},
        {1234567, "... and 1,234,567 more frames"},
    };
    for (const auto& [count, line] : cases)
        EXPECT_EQ(Error_LeftOutLine(count), line);
}

TEST_F(ErrorStack, CallStackTextKeepsBothEndsOfALongStack)
{
    for (const StackCase& c : kStackCases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(Error_CutStackText(Levels(0, c.count).c_str()), c.printedStack);
    }
    // A last level without its line break counts as a level and stays as it is.
    const std::string unterminated = Levels(0, 44) + "level 44";
    // There are 45 levels here, the last one unterminated. Forty stay, so levels 20 to 24 are the
    // 5 counted, and the outer part runs from 25 to 44.
    EXPECT_EQ(Error_CutStackText(unterminated.c_str()),
              Levels(0, 20) + "... and 5 more frames\n" + Levels(25, 44) + "level 44");
    EXPECT_EQ(Error_CutStackText(""), "");
    EXPECT_EQ(Error_CutStackText(nullptr), "");
}

TEST_F(ErrorStack, PrintedExceptionCutsItsStackAtTheBound)
{
    for (const StackCase& c : kStackCases) {
        SCOPED_TRACE(c.count);
        RValue exception = ExceptionWithStack(c.count);
        TErrStreamConsole printed;
        // The return value tells the caller that levels were left out, which is the case from 41
        // on.
        EXPECT_EQ(KKWriteException(&printed, &exception), c.count > 40);
        EXPECT_EQ(printed.m_pText, kRow + "\nthe long text\n" + kRow + "\n" + c.printedStack);
        TErrStreamConsole whole;
        // With the third argument true nothing is cut, and so the result is false whatever the
        // count.
        EXPECT_FALSE(KKWriteException(&whole, &exception, true));
        EXPECT_EQ(whole.m_pText, kRow + "\nthe long text\n" + kRow + "\n" + Levels(0, c.count));
        RValue_SetUndefined(&exception);
    }
}

TEST_F(ErrorStack, ShownExceptionPutsTheWholeStackInTheDebugOutputFile)
{
    TempDir temp;
    const std::filesystem::path log = temp.Path() / "debug.log";
    const std::string logPath = log.string();
    struct Case {
        const char* name;
        int32_t count;
        bool debugOutput;
        bool logged;
    } cases[] = {
        {"far over the bound", 5000, true, true},
        {"one over the bound", 41, true, true},
        {"at the bound: the console has it all", 40, true, false},
        {"no debug output file", 5000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A log left by the row before would spoil both the comparison and the check that no file
        // exists.
        std::filesystem::remove(log);
        // The setting holds a bare pointer, so logPath must outlive the calls that print.
        g_ConsoleSettings.debugOutputFile = logPath.c_str();
        g_ConsoleSettings.debugOutputEnabled = c.debugOutput;
        // The row before ended in an abort, which would keep this row's error from being shown.
        g_ErrorAborted = false;
        RValue exception = ExceptionWithStack(c.count);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Error_ShowException(&exception, true);
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        const std::string printed = kRow + "\nthe long text\n" + kRow + "\n";
        const StackCase* expected = nullptr;
        for (const StackCase& s : kStackCases)
            if (s.count == c.count)
                expected = &s;
        // Stops before the pointer is used if a row has a count that kStackCases lacks.
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(console, "ERROR!!! :: " + printed + expected->printedStack + "\n");
        if (c.logged)
            EXPECT_EQ(ReadText(log), "ERROR!!! :: " + printed + Levels(0, c.count) + "\n");
        else
            EXPECT_FALSE(std::filesystem::exists(log));
        RValue_SetUndefined(&exception);
    }

    // A game already being aborted neither shows a later error nor logs it.
    std::filesystem::remove(log);
    // The abort flag is deliberately not reset after the last row. Logging was off in that row, so
    // it is turned on here; otherwise a missing file would prove nothing.
    g_ConsoleSettings.debugOutputEnabled = true;
    RValue exception = ExceptionWithStack(5000);
    testing::internal::CaptureStdout();
    Error_ShowException(&exception, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(std::filesystem::exists(log));
    RValue_SetUndefined(&exception);
}
