// The translated shader stages are kept in the save area's cache: the first start of a game writes
// them, the second reads them back and writes none.

#include "RunnerProcess.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// Every cached stage under the scratch folder with its last write time.
std::map<fs::path, fs::file_time_type> CachedStages(const fs::path& scratch)
{
    std::map<fs::path, fs::file_time_type> stages;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch))
        if (entry.is_regular_file() && entry.path().parent_path().filename() == "shaders" &&
            entry.path().extension() == ".glsl")
            stages[entry.path()] = entry.last_write_time();
    return stages;
}

TEST(ShaderCache, TheSecondStartReadsTheTranslatedStages)
{
    TempDir scratch("zv_shader_cache");
    const fs::path game = scratch.Path() / "shaders.win";
    BuildGame(fs::path(ZV_GAME_TESTS_DIR) / "shader_functions", game, scratch.Path());
    ASSERT_FALSE(HasFailure());
    const RunResult first = RunProgram(ZV_ZORVANE_PATH, {"-game", game.string()}, scratch.Path());
    const std::map<fs::path, fs::file_time_type> written = CachedStages(scratch.Path());
    // Both stages of the shader that compiled, and the vertex stage of the one whose pixel stage
    // does not translate.
    EXPECT_EQ(written.size(), 3u);
    const RunResult second = RunProgram(ZV_ZORVANE_PATH, {"-game", game.string()}, scratch.Path());
    // The shader draws the same from the cached stages.
    for (const RunResult* run : {&first, &second}) {
        EXPECT_TRUE(InOrder(run->out, {"sh_tint", "4282433344", "4290756480"}));
        EXPECT_TRUE(InOrder(run->out, {"ERROR!!! :: ", "ShaderName: sh_tool_error"})) << "the error report";
    }
    EXPECT_EQ(second.exitCode, first.exitCode);
    EXPECT_EQ(CachedStages(scratch.Path()), written) << "no stage was translated and written again";
}

} // namespace
