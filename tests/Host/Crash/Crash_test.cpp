/*
 * Crashes a forked child on purpose and checks from the parent what the crash handlers leave
 * behind: the exit code, the printed text and the ".dmp" report. Every crash test goes through
 * RunChild, which applies the settings in the child, runs the given action there and hands back
 * the wait status and the output. Reports are then looked up in the scratch folder and their
 * sections compared as text. A sanitizer build skips all of these tests, and the last test checks
 * instead that the handlers refuse to install there.
 */
#include "Host/Crash/CrashHandler.h"
#include "Host/Os/ScratchDirectory.h"
#include "Platform/Sanitizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <uuid/uuid.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
// The pointer itself is volatile, so the compiler has to load it and cannot conclude that it is
// null and drop or replace the store. The attribute keeps the undefined-behaviour checks from
// stepping in before the real fault.
__attribute__((noinline, no_sanitize("undefined"))) void DereferenceNull()
{
    volatile int* volatile pointer = nullptr;
    *pointer = 1;
}

// Depth counts up from 0 and so does not meet -1. Being volatile, the value is read again at each
// level, which keeps the recursion from being seen as endless.
volatile int s_recursionLimit = -1;

// Recurses until the stack runs out; the limit is never met, which the compiler cannot know.
__attribute__((noinline)) int Recurse(int depth)
{
    if (depth == s_recursionLimit)
        return 0;
    // Each level uses at least these 512 bytes, so 16384 levels already fill 8 MiB. Volatile keeps
    // the array from being optimised away.
    volatile char frame[512];
    frame[depth % sizeof frame] = static_cast<char>(depth);
    // The addition after the call keeps it from being a tail call, which could be turned into a
    // loop that uses no more stack.
    return Recurse(depth + 1) + frame[0];
}

void OverflowStack()
{
    Recurse(0);
}

void RaiseSegv()
{
    std::raise(SIGSEGV);
}

void Abort()
{
    std::abort();
}

// What the interpreter would tell: its call stack and the failing function, percent signs and all.
size_t ScriptReporter(char* out, size_t size)
{
    // In the format "%%s" produces a literal "%s". If the handler used this text as a format
    // string itself, the output would no longer match. The returned length leaves out the
    // terminating zero.
    return static_cast<size_t>(
        std::snprintf(out, size, "zvl_Script_step (line 3) 100%%s\nFailing function is\nzvl_Script_boom\n"));
}

struct ChildSettings {
    std::string dumpDirectory; // empty: none
    std::string saveDirectory; // empty: none
    bool fullDumps = false;
    bool reporter = false;
};

// The status is the raw value from waitpid and has to be taken apart with WIFEXITED and
// WEXITSTATUS.
struct ChildResult {
    int status = 0;
    std::string output;
};

// The crash reports found in a folder.
std::vector<fs::path> Reports(const fs::path& folder)
{
    std::vector<fs::path> found;
    // With an error code the iterator does not throw on a folder that is missing; the list stays
    // empty and the caller's count check fails in the ordinary way.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        if (entry.path().extension() == ".dmp")
            found.push_back(entry.path());
    return found;
}

// The pattern asks for a lower-case random UUID: the third group starts with 4, the version, and
// the fourth with 8, 9, a or b, the variant. uuid_parse answers 0 for a name it can read.
bool IsFreshUuidName(const fs::path& report)
{
    static const std::regex kName("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.dmp");
    uuid_t parsed;
    return std::regex_match(report.filename().string(), kName) && uuid_parse(report.stem().c_str(), parsed) == 0;
}

// Each case runs in a child process that installs the handlers and then does what it is given;
// its standard output goes to a file of the scratch folder.
class CrashHandling : public ScratchDirectory {
protected:
    void SetUp() override
    {
        // The skip returns before the base class sets anything up, and the test body is then not
        // run.
        if (kSanitizedBuild)
            GTEST_SKIP() << "a sanitizer build installs no crash handler";
        ScratchDirectory::SetUp();
    }

    ChildResult RunChild(const ChildSettings& settings, void (*action)())
    {
        std::string outputPath = Path("child-output.txt");
        // Text still buffered at the fork would exist in both processes, and the child could write
        // it a second time.
        std::fflush(stdout);
        pid_t child = fork();
        if (child == 0) {
            // Output is redirected at the descriptor and before the handlers are installed, so
            // whatever they print to standard output lands in the file.
            int fd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, STDOUT_FILENO);
            close(fd);
            if (!host::InstallCrashHandlers(settings.dumpDirectory.empty() ? nullptr : settings.dumpDirectory.c_str(),
                                            settings.fullDumps))
                _exit(40);
            host::SetCrashSaveDirectory(settings.saveDirectory.empty() ? nullptr : settings.saveDirectory.c_str());
            host::SetCrashScriptReporter(settings.reporter ? ScriptReporter : nullptr);
            action();
            // Code 41 means that the action returned instead of ending the process, and 40 above
            // that the handlers were not installed. _exit leaves without running the test
            // program's own exit handlers or flushing its buffers in the child.
            _exit(41);
        }
        ChildResult result;
        // Waiting first makes sure the child has finished writing before its output is read.
        EXPECT_EQ(waitpid(child, &result.status, 0), child);
        result.output = ReadFile(outputPath);
        fs::remove(outputPath);
        return result;
    }
};

TEST_F(CrashHandling, CrashingChildWritesOneReportAndExitsWithTheCrashCode)
{
    struct Case {
        const char* name;
        void (*crash)();
        int signal;
        const char* signalLine;
    };
    const Case cases[] = {
        {"null dereference", DereferenceNull, SIGSEGV, "signal: 11 SIGSEGV\n"},
        {"raised SIGSEGV", RaiseSegv, SIGSEGV, "signal: 11 SIGSEGV\n"},
        {"stack overflow", OverflowStack, SIGSEGV, "signal: 11 SIGSEGV\n"},
        {"abort", Abort, SIGABRT, "signal: 6 SIGABRT\n"},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case ties the single report found in it to that crash.
        fs::path folder = root / c.name;
        fs::create_directory(folder);
        ChildResult result = RunChild({folder.string(), "", false, false}, c.crash);
        // The handler has to end the process through an exit. A child killed by the signal itself
        // fails here, and the message names that signal.
        ASSERT_TRUE(WIFEXITED(result.status)) << "ended by signal " << WTERMSIG(result.status);
        EXPECT_EQ(WEXITSTATUS(result.status), host::CrashExitCode(c.signal));

        std::vector<fs::path> reports = Reports(folder);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(IsFreshUuidName(reports[0])) << reports[0];
        names.push_back(reports[0].filename().string());

        std::string report = ReadFile(reports[0].string());
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. The uuid inside the report must be the one in its file name.
        EXPECT_EQ(report.rfind("ZVCRASH 1\nuuid: " + reports[0].stem().string() + "\ndump: small\n", 0), 0u);
        EXPECT_NE(report.find(c.signalLine), std::string::npos);
        EXPECT_NE(report.find("pid: "), std::string::npos);
        // The two headings follow each other directly because no script reporter is set, which
        // leaves the script section empty.
        EXPECT_NE(report.find("[script]\n[backtrace]\n"), std::string::npos);
        EXPECT_EQ(report.find("[maps]"), std::string::npos);
        EXPECT_TRUE(report.ends_with("[end]\n"));

        char code[16];
        // The signal is printed as eight hex digits: SIGSEGV, 11, gives "0000000b" and SIGABRT, 6,
        // gives "00000006".
        std::snprintf(code, sizeof code, "%08x", c.signal);
        // No script ran: no script frame is printed.
        EXPECT_NE(result.output.find("\nException detected during headless!\nCreateMiniDump called...\n"),
                  std::string::npos)
            << result.output;
        EXPECT_NE(result.output.find("Minidump created.\n"), std::string::npos);
        EXPECT_NE(result.output.find("Minidump filepath is " + reports[0].string() + ".\n"), std::string::npos);
        EXPECT_NE(result.output.find(std::string("Exception happened code=") + code), std::string::npos);
    }
    // Every report has a name of its own.
    std::sort(names.begin(), names.end());
    // Equal names stand side by side after sorting, so std::unique returns the end only if there
    // are no duplicates.
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

TEST_F(CrashHandling, NullDereferenceReportsTheFaultingAddress)
{
    // This needs a real fault, because a SIGSEGV sent with raise carries no faulting address.
    ChildResult result = RunChild({root.string(), "", false, false}, DereferenceNull);
    std::vector<fs::path> reports = Reports(root);
    ASSERT_EQ(reports.size(), 1u);
    std::string report = ReadFile(reports[0].string());
    EXPECT_NE(report.find("\ncode: 1\naddress: 0x0\n"), std::string::npos) << report; // SEGV_MAPERR at 0
    EXPECT_NE(result.output.find("Exception happened code=0000000b address=0x0\n"), std::string::npos);
}

TEST_F(CrashHandling, ReportGoesToTheChosenFolder)
{
    struct Case {
        const char* name;
        std::string dumpDirectory;
        std::string saveDirectory;
        fs::path expectedFolder;
    };
    const Case cases[] = {
        {"dump directory with trailing separator", Path("dumps") + "/", Path("save"), root / "dumps"},
        {"dump directory with backslash", Path("back") + "\\", "", root / "back"},
        {"missing dump directory is made", Path("made"), "", root / "made"},
        {"every missing level is made", Path("deep/er/still"), "", root / "deep" / "er" / "still"},
        {"save directory without dump directory", "", Path("save/Game/"), root / "save" / "Game"},
    };
    // Only these three folders exist beforehand. "made", "deep/er/still" and "save/Game" are left
    // for the handler to create.
    fs::create_directories(root / "dumps");
    fs::create_directories(root / "back");
    fs::create_directories(root / "save");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildResult result = RunChild({c.dumpDirectory, c.saveDirectory, false, false}, RaiseSegv);
        EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == host::CrashExitCode(SIGSEGV));
        std::vector<fs::path> reports = Reports(c.expectedFolder);
        ASSERT_EQ(reports.size(), 1u);
        // No doubled separator in the printed path.
        EXPECT_NE(result.output.find("Minidump filepath is " + reports[0].string() + ".\n"), std::string::npos)
            << result.output;
        fs::remove(reports[0]);
    }
    // The first case names both folders, and the dump directory has to win. Reports looks at one
    // level only, so what was written to "save/Game" would not count here.
    EXPECT_TRUE(Reports(root / "save").empty());
}

TEST_F(CrashHandling, ScriptReportIsPrintedLiterallyAndStored)
{
    ChildResult result = RunChild({root.string(), "", true, true}, RaiseSegv);
    EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == host::CrashExitCode(SIGSEGV));
    const std::string script = "zvl_Script_step (line 3) 100%s\nFailing function is\nzvl_Script_boom\n";
    EXPECT_NE(result.output.find("ZVL stack frame is!\n" + script), std::string::npos) << result.output;
    std::vector<fs::path> reports = Reports(root);
    ASSERT_EQ(reports.size(), 1u);
    std::string report = ReadFile(reports[0].string());
    EXPECT_NE(report.find("dump: full\n"), std::string::npos);
    EXPECT_NE(report.find("[script]\n" + script + "[backtrace]\n"), std::string::npos);
    // A full report carries the memory map.
    EXPECT_NE(report.find("[maps]\n"), std::string::npos);
    // This is the name Linux gives the main thread's stack in a process's memory map.
    EXPECT_NE(report.find("[stack]"), std::string::npos);
}

TEST_F(CrashHandling, UnwritableFolderStillEndsWithTheCrashCode)
{
    // A plain file takes the place of the folder, so creating a report beneath it fails with
    // ENOTDIR, and the crash code must come out all the same.
    WriteFile(Path("not-a-folder"), "file");
    ChildResult result = RunChild({Path("not-a-folder"), "", false, false}, RaiseSegv);
    EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == host::CrashExitCode(SIGSEGV));
    EXPECT_NE(result.output.find("CreateFile " + Path("not-a-folder") + "/"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(" failed. Error: 20 \n"), std::string::npos); // ENOTDIR
    EXPECT_EQ(result.output.find("Minidump created."), std::string::npos);
}

TEST_F(CrashHandling, DumpWithoutAFaultHasNoSignalLines)
{
    // The action calls the dump function directly and turns its answer into the exit code, 0 for
    // success and 2 for failure, so RunChild's own 41 is not reached.
    ChildResult result =
        RunChild({root.string(), "", false, false}, [] { _exit(host::CreateMiniDump(nullptr) ? 0 : 2); });
    EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0);
    std::vector<fs::path> reports = Reports(root);
    ASSERT_EQ(reports.size(), 1u);
    std::string report = ReadFile(reports[0].string());
    EXPECT_EQ(report.find("signal:"), std::string::npos);
    EXPECT_NE(report.find("pid: "), std::string::npos);
    EXPECT_NE(result.output.find("CreateMiniDump called...\nminidump - " + reports[0].stem().string() + "\n"),
              std::string::npos);
}

TEST_F(CrashHandling, WithoutAnyFolderTheReportLandsInTheCurrentDirectory)
{
    fs::path previous = fs::current_path();
    // The child inherits the current directory at the fork. It is put back afterwards because it
    // belongs to the whole test process.
    fs::current_path(root);
    ChildResult result = RunChild({"", "", false, false}, RaiseSegv);
    fs::current_path(previous);
    EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == host::CrashExitCode(SIGSEGV));
    std::vector<fs::path> reports = Reports(root);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(result.output.find("Minidump filepath is " + reports[0].filename().string() + ".\n"), std::string::npos);
}

// A sanitizer build installs nothing, so the sanitizer's own report of a fault reaches the console.
TEST(CrashHandlingSanitized, FaultsAreLeftToTheSanitizer)
{
    if (!kSanitizedBuild)
        GTEST_SKIP() << "only a sanitizer build leaves faults to the sanitizer";
    struct sigaction before {};
    // With no new action given, sigaction only reads the current one. Comparing it before and
    // after shows that the refused installation changed nothing.
    ASSERT_EQ(sigaction(SIGSEGV, nullptr, &before), 0);
    EXPECT_FALSE(host::InstallCrashHandlers(nullptr, false));
    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGSEGV, nullptr, &after), 0);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
#if defined(ZV_ADDRESS_SANITIZER)
    // The statement runs in a child process, whose error output must match the text. Only the
    // address sanitizer writes this line, hence the condition around it.
    EXPECT_DEATH(
        {
            host::InstallCrashHandlers(nullptr, false);
            DereferenceNull();
        },
        "AddressSanitizer: SEGV");
#endif
}
} // namespace
