// The crash handler with the interpreter's own report: a crash inside running script code prints
// the script's frames, a crash outside any script prints none, and the process ends with the crash
// exit code. The crashes happen in death-test children of this test program.
#include "ErrorsTestSupport.h"

#include "Files/Code/Code_CrashReport.h"
#include "Host/Crash/CrashHandler.h"
#include "Platform/Sanitizer.h"
#include "support/ChildProcess.h"

#include <csignal>
#include <unistd.h>

using namespace errtest;

namespace {
__attribute__((noinline)) void CrashNow(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    std::raise(SIGSEGV);
}

class CrashReport : public ErrorsTest {
protected:
    void SetUp() override
    {
        if (kSanitizedBuild)
            GTEST_SKIP() << "a sanitizer build leaves crashes to the sanitizer";
        ErrorsTest::SetUp();
    }

    // In the child: the handler's standard output joins standard error, where the death test
    // looks for it.
    void InstallInChild()
    {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        host::SetCrashScriptReporter(Code_CrashScriptReport);
        host::InstallCrashHandlers(dumps.Path().c_str(), false);
    }

    TempDir dumps{"zv_crash"};
};
} // namespace

TEST_F(CrashReport, CrashInsideAScriptPrintsItsFrames)
{
    const int32_t crash = BuiltinId("crash_now", CrashNow, 0);
    Asm inner;
    inner.Call(crash, 0).Popz().Number(0).Ret();
    const int32_t script = Script(inner, "scr_explode");
    Asm outer;
    outer.Call(script, 0).Popz().Exit();
    CCode* create = Code(outer, "zvl_Object_obj_boom_Create_0");
    EXPECT_EXIT(
        {
            InstallInChild();
            RValue result = Undefined();
            VM_ExecCode(create, self, self, &result, nullptr, 0, nullptr);
        },
        ::testing::ExitedWithCode(host::CrashExitCode(SIGSEGV)),
        "Exception detected during headless!\nZVL stack frame is!\nscr_explode\nzvl_Object_obj_boom_Create_0\n"
        "Failing function is\nscr_explode\nCreateMiniDump called");
}

TEST_F(CrashReport, CrashOutsideAnyScriptPrintsNoFrame)
{
    EXPECT_EXIT(
        {
            InstallInChild();
            std::raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(host::CrashExitCode(SIGSEGV)),
        "Exception detected during headless!\nCreateMiniDump called");
}

TEST(CrashExitCode, DiffersFromEveryOtherExitOfTheRunner)
{
    // 0 and game_end's values, 1 for a load error or an unhandled exception, 2 without a game,
    // 255 (-1) after a fatal interpreter error.
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        SCOPED_TRACE(signal);
        EXPECT_GT(host::CrashExitCode(signal), 2);
        EXPECT_LT(host::CrashExitCode(signal), 255);
    }
}
