/*
 * Starts real child programs through the launch and shell-open calls and checks what reaches them,
 * and how an argument text is split. The launching tests mostly write a small Python script into
 * the scratch directory, run it in "work dir" and compare the report it leaves there with the
 * directory and arguments expected. A file "hold" keeps the script from finishing until the test,
 * or the pump called during a waiting launch, removes it. PATH and the message pump belong to the
 * whole process, so PATH is restored and the pump cleared after use.
 */
#include "Host/Os/Process.h"
#include "Host/Os/MessagePump.h"

#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {
// A program that writes its working directory and its arguments (after its own name) to
// "report.txt" in its working directory, one per line. While a file "hold" is in that directory
// it waits (at most two minutes), so a test decides when it may finish.
const char* kReportScript = "#!/usr/bin/python3\n"
                            "import os, sys, time\n"
                            "for _ in range(12000):\n"
                            "    if not os.path.exists('hold'):\n"
                            "        break\n"
                            "    time.sleep(0.01)\n"
                            "with open('report.tmp', 'w', encoding='utf-8') as f:\n"
                            "    f.write('\\n'.join([os.getcwd()] + sys.argv[1:]))\n"
                            "os.rename('report.tmp', 'report.txt')\n";

// The message pump of the waiting launch: counts its calls and lets the program finish, so the
// program cannot end before the wait has pumped at least once.
int g_pumps = 0;
// The pump takes no arguments, so the path it removes is left here before the launch.
std::string g_holdToRelease;
void CountPumpAndRelease()
{
    ++g_pumps;
    // Later pumps find the file gone already, and remove then simply returns false.
    std::filesystem::remove(g_holdToRelease);
}

class Process : public ScratchDirectory {
protected:
    void SetUp() override
    {
        // The base makes root, and Path builds on root, so it has to run first.
        ScratchDirectory::SetUp();
        fs::create_directories(Path("bin"));
        fs::create_directories(Path("work dir"));
    }

    // Writes an executable script.
    void WriteProgram(const std::string& path, const char* text)
    {
        WriteFile(path, text);
        // A stream creates files without the right to execute, which the script needs to be run by
        // its own path.
        chmod(path.c_str(), 0755);
    }

    // Waits for a report the launched program writes; the bound is generous, not a timing test.
    std::vector<std::string> AwaitReport(const std::string& path)
    {
        // 12000 rounds of 10 ms are two minutes, as long as the script itself waits at most. The
        // script renames a finished report.tmp to report.txt, so once the name exists its content
        // is whole.
        for (int i = 0; i < 12000 && !fs::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> lines;
        std::string text = ReadFile(path);
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        // The script writes no newline at the end, so the last argument is what follows the last
        // one found: "dir\na" gives "dir" in the loop and "a" here. A report that never came gives
        // one empty string, which fails the comparison.
        lines.push_back(text.substr(start));
        return lines;
    }
};

// Puts a directory in front of PATH for one test.
class PathPrefix {
public:
    explicit PathPrefix(const std::string& directory, bool only = false)
    {
        if (const char* path = std::getenv("PATH"))
            saved = path;
        // With only set, the directory is the whole search path and the system's own programs are
        // out of reach.
        std::string value = only ? directory : directory + ":" + saved.value_or("");
        setenv("PATH", value.c_str(), 1);
    }
    ~PathPrefix()
    {
        if (saved)
            setenv("PATH", saved->c_str(), 1);
        else
            unsetenv("PATH");
    }

private:
    // Empty when PATH was not set at all, so that the destructor unsets it again instead of
    // leaving an empty one. It is a copy, since setenv may invalidate what getenv returned.
    std::optional<std::string> saved;
};
} // namespace

// Double quotes group and are dropped, even in the middle of an argument, and an empty pair still
// makes an empty argument. A group left open runs to the end of the text; single quotes and shell
// signs are plain characters.
TEST(ProcessArguments, SplitAtBlanksWithQuotedGroups)
{
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"one", {"one"}},
        {"  one \t two  ", {"one", "two"}},
        {"\"two words\" next", {"two words", "next"}},
        {"pre\"fix and\"post", {"prefix andpost"}},
        {"\"\" empty", {"", "empty"}},
        {"\"unterminated group", {"unterminated group"}},
        {"$(id) ; | && > * 'x y'", {"$(id)", ";", "|", "&&", ">", "*", "'x", "y'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(host::SplitArguments(c.text), c.expected);
    }
    EXPECT_TRUE(host::SplitArguments(nullptr).empty());
}

TEST_F(Process, ArgumentsReachTheProgramVerbatim)
{
    std::string program = Path("bin/report.py");
    WriteProgram(program, kReportScript);
    // Backslashes in the program and directory paths, as games write them.
    std::string backslashed = program;
    std::string directory = Path("work dir");
    for (std::string* s : {&backslashed, &directory})
        for (char& c : *s)
            if (c == '/')
                c = '\\';

    // With "hold" in place before the launch, a wait that never pumped would last until the script
    // gave up and would leave g_pumps at 0.
    g_pumps = 0;
    g_holdToRelease = Path("work dir/hold");
    WriteFile(g_holdToRelease, "");
    host::SetMessagePump(CountPumpAndRelease);
    bool started =
        ProcessLaunch(backslashed.c_str(), "$(touch pwned) `touch pwned2` ; | && >out * \"two words\" 'single' ü",
                      directory.c_str(), true);
    // Cleared before the assertions, because a failed ASSERT leaves the test at once and the pump
    // would stay set for later ones.
    host::SetMessagePump(nullptr);
    ASSERT_TRUE(started);
    ASSERT_TRUE(fs::exists(Path("work dir/report.txt"))) << "waiting returns after the program ended";
    EXPECT_GE(g_pumps, 1) << "messages are pumped while waiting";

    // The script reports its directory through getcwd, which has links resolved, hence the
    // canonical path.
    std::vector<std::string> expected = {fs::canonical(Path("work dir")).string(),
                                         "$(touch",
                                         "pwned)",
                                         "`touch",
                                         "pwned2`",
                                         ";",
                                         "|",
                                         "&&",
                                         ">out",
                                         "*",
                                         "two words",
                                         "'single'",
                                         "ü"};
    EXPECT_EQ(AwaitReport(Path("work dir/report.txt")), expected);
    // A shell reading the text would have run touch and opened "out", in the program's directory
    // or in the test's own.
    for (const char* stray : {"pwned", "pwned2", "out"}) {
        EXPECT_FALSE(fs::exists(Path("work dir/") + stray)) << stray;
        EXPECT_FALSE(fs::exists(stray)) << stray;
    }
}

TEST_F(Process, LaunchWithoutWaitingReturnsAtOnce)
{
    WriteProgram(Path("bin/report.py"), kReportScript);
    WriteFile(Path("work dir/hold"), "");
    ASSERT_TRUE(ProcessLaunch(Path("bin/report.py").c_str(), "a", Path("work dir").c_str(), false));
    // A launch that waited would come back only after the script gave up on "hold" and wrote its
    // report.
    EXPECT_FALSE(fs::exists(Path("work dir/report.txt"))) << "the program is still held";
    fs::remove(Path("work dir/hold"));
    std::vector<std::string> expected = {fs::canonical(Path("work dir")).string(), "a"};
    EXPECT_EQ(AwaitReport(Path("work dir/report.txt")), expected);
}

TEST_F(Process, LaunchFailuresAreReported)
{
    WriteProgram(Path("bin/report.py"), kReportScript);
    EXPECT_FALSE(ProcessLaunch(Path("bin/missing").c_str(), "", nullptr, true));
    EXPECT_FALSE(ProcessLaunch("zv-no-such-program-anywhere", "x", nullptr, true));
    // The program exists here, so only the missing directory can make the launch fail.
    EXPECT_FALSE(ProcessLaunch(Path("bin/report.py").c_str(), "", Path("no such dir").c_str(), true));
    EXPECT_FALSE(ProcessLaunch("", "", nullptr, false));
    EXPECT_FALSE(ProcessLaunch(nullptr, "", nullptr, false));
}

TEST_F(Process, ShellOpenHandsTheTargetOverAsOneArgument)
{
    // A stand-in handler found first on PATH that reports what it was given.
    WriteProgram(Path("bin/xdg-open"), kReportScript);
    PathPrefix path(Path("bin"));
    // A backslash path arrives with slashes, and a target starting with a dash gets "./" in front
    // so that the handler does not take it for an option. Web and mail addresses pass unchanged.
    struct Case {
        const char* target;
        std::string expected;
    } cases[] = {
        {"my file; rm -rf ~ $(id) `id` | x.txt", "my file; rm -rf ~ $(id) `id` | x.txt"},
        {"https://example.com/a?b=1&c=2;d", "https://example.com/a?b=1&c=2;d"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"sub\\doc.txt", "sub/doc.txt"},
        {"--help", "./--help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // Otherwise AwaitReport would find the report of the round before and return at once.
        fs::remove(Path("work dir/report.txt"));
        ASSERT_TRUE(ShellOpen(c.target, "ignored parameters", Path("work dir").c_str()));
        std::vector<std::string> expected = {fs::canonical(Path("work dir")).string(), c.expected};
        EXPECT_EQ(AwaitReport(Path("work dir/report.txt")), expected);
    }
}

TEST_F(Process, ShellOpenWithoutAHandlerFails)
{
    // Nothing was written into "bin", so with it as the whole PATH there is no handler to find.
    PathPrefix path(Path("bin"), true);
    EXPECT_FALSE(ShellOpen("file.txt", nullptr, nullptr));
    EXPECT_FALSE(ShellOpen("", nullptr, nullptr));
    EXPECT_FALSE(ShellOpen(nullptr, nullptr, nullptr));
}
