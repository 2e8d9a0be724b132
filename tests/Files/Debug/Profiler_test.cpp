#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Profiler.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Host/Os/Clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
void RunFrames(CProfiler& profiler, int frames)
{
    for (int i = 0; i < frames; ++i) {
        profiler.BeginFrame();
        profiler.BeginStep();
        // The same built-in reached from two callers makes two nodes of one key.
        profiler.Push(PROFILE_CODE, 3);
        profiler.Push(PROFILE_BUILTIN, 0);
        profiler.Pop();
        profiler.Pop();
        profiler.Push(PROFILE_BUILTIN, 0);
        profiler.Pop();
        profiler.EndStep();
        profiler.EndFrame();
    }
}

uint32_t ReadU32(IBuffer& buffer)
{
    RValue value{};
    buffer.Read(BUFFER_U32, &value);
    return static_cast<uint32_t>(value.v64);
}
} // namespace

TEST(Profiler, DumpFileListsMergedCallsBySection)
{
    Timing_Init();
    char path[] = "/tmp/zv_profile_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    CProfiler profiler;
    profiler.Init(path, 0, "/games/space/data.win");
    EXPECT_TRUE(profiler.IsEnabled());
    RunFrames(profiler, 5);
    EXPECT_EQ(profiler.FrameCount(), 5);
    // Root, the step section, code 3, built-in 0 under the code, built-in 0 under the step.
    EXPECT_EQ(profiler.NodeCount(), 5u);
    profiler.DumpAtEnd();
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    const std::string dump = text.str();
    std::remove(path);
    EXPECT_EQ(dump.rfind("/games/space/data.win (", 0), 0u) << "the first line names the game file";
    EXPECT_NE(dump.find("\n\nFrame Count:                   5\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Average frame time(ms):"), std::string::npos);
    EXPECT_NE(dump.find("CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME\n"),
              std::string::npos);
    EXPECT_NE(dump.find("[DoAStep]"), std::string::npos);
    // Neither code 3 nor built-in 0 has a name here: two "<?>" lines, code 3 once a frame and the
    // built-in's two nodes merged into one line of two calls a frame.
    std::vector<std::string> unnamed;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("<?>", 0) == 0)
            unnamed.push_back(line.substr(line.find_last_of(' ') + 1));
    }
    ASSERT_EQ(unnamed.size(), 2u);
    EXPECT_TRUE((unnamed[0] == "2.000" && unnamed[1] == "1.000") || (unnamed[0] == "1.000" && unnamed[1] == "2.000"));
}

TEST(Profiler, DebuggerBlockIsZeroUntilEnabledThenResets)
{
    Timing_Init();
    g_GameMajorVersion = 2;
    CProfiler profiler;
    profiler.Init(nullptr, 0, nullptr);
    IBuffer off(0, BUFFER_GROW, 1);
    RunFrames(profiler, 3);
    profiler.WriteToDebugger(&off);
    EXPECT_EQ(off.m_Position, 4);
    profiler.SetEnabled(true);
    RunFrames(profiler, 3);
    IBuffer on(0, BUFFER_GROW, 1);
    profiler.WriteToDebugger(&on);
    on.Seek(0, 0);
    EXPECT_EQ(ReadU32(on), 3u);
    on.Seek(0, 16);
    const uint32_t nodes = ReadU32(on);
    EXPECT_EQ(nodes, 5u);
    EXPECT_EQ(on.m_Position + static_cast<int32_t>(nodes) * 20 + 4, on.m_UsedSize);
    EXPECT_EQ(profiler.FrameCount(), 0);
    EXPECT_EQ(profiler.NodeCount(), 1u);
    // Inside an open frame the block is empty and the counters keep running.
    profiler.BeginFrame();
    IBuffer inside(0, BUFFER_GROW, 1);
    profiler.WriteToDebugger(&inside);
    EXPECT_EQ(inside.m_Position, 4);
    profiler.EndFrame();
    EXPECT_EQ(profiler.FrameCount(), 1);
    g_GameMajorVersion = 0;
}
