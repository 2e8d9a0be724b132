#include "Files/Base/Console.h"
#include "Files/Runner/Runner_LibraryServices.h"
#include "Files/Runner/Runner_VMServices.h"

#include <gtest/gtest.h>

namespace {
// Unit tests read the engine's own lines on standard output, as a run with "-verbose" shows them; each
// test starts so, whatever the one before it parsed or reset.
class ShowDiagnostics : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { g_ConsoleSettings.showDiagnostics = true; }
};
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ShowDiagnostics);
    // The interpreter reaches the world, and the built-ins and the debugger reach the runner, through
    // the seams the runner fills at start-up.
    Runner_InstallVMServices();
    Runner_InstallLibraryServices();
    return RUN_ALL_TESTS();
}
