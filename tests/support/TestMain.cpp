#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_InputHooks.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Runner/Runner_LibraryServices.h"
#include "Files/Runner/Runner_VMServices.h"
#include "Files/Shader/EffectsManager_LayerHooks.h"
#include "Files/Sprite/Sprite_SequenceHooks.h"
#include "Files/TimeLine/Sequence_LayerElements.h"
#include "Files/TimeLine/Sequence_SpriteOwn.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {
// Unit tests read the engine's own lines on standard output, as a run with "-verbose" shows them; each
// test starts so, whatever the one before it parsed or reset.
class ShowDiagnostics : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { g_ConsoleSettings.showDiagnostics = true; }
};

// A sharded program writes its report under its shard's name, so that shards running side by side
// into one report folder (GTEST_OUTPUT=xml:DIR/) do not write the same file.
void NameShardReport()
{
    const char* shard = std::getenv("ZV_SHARD_REPORT");
    const std::string output = GTEST_FLAG_GET(output);
    if (shard == nullptr || output.rfind("xml:", 0) != 0 || output.back() != '/')
        return;
    GTEST_FLAG_SET(output, output + shard + ".xml");
}
} // namespace

int main(int argc, char** argv)
{
    NameShardReport();
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ShowDiagnostics);
    // The interpreter reaches the world, the built-ins and the debugger reach the runner, input reaches
    // the window, layers their effects and sequences, rooms their cameras and sprites their
    // sequences, through the seams the runner fills at start-up.
    Runner_InstallVMServices();
    Runner_InstallLibraryServices();
    Graphics_InstallInputHooks();
    FX_InstallLayerHooks();
    Camera_InstallRoomHooks();
    g_SpriteSequenceHooks.load = Sequence_LoadSpriteSequence;
    Sequence_InstallLayerHooks();
    return RUN_ALL_TESTS();
}
