// The video_playback game (tests/games) in three more settings: with its sound rendered by the null
// device, where the clip's 440 Hz tone must reach the mix at the volume the game set, without
// sound, and in a window under an X virtual frame buffer.

#include "RunnerProcess.h"
#include "VirtualDisplay.h"
#include "support/ChildProcess.h"
#include "support/RenderedAudio.h"
#include "support/TestVideo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {
namespace fs = std::filesystem;

// The game with its clips beside it, in the scratch folder.
fs::path BuildVideoGame(const fs::path& scratch)
{
    const fs::path game = scratch / "video_playback.win";
    BuildGame(fs::path(ZV_GAME_TESTS_DIR) / "video_playback", game, scratch);
    std::string error;
    EXPECT_TRUE(MakeTestVideo(scratch / "clip.avi", TestVideoKind::RawAvi, error)) << error;
    EXPECT_TRUE(MakeTestVideo(scratch / "broken.avi", TestVideoKind::Corrupt, error)) << error;
    return game;
}

// The lines the game prints whatever the display: the picture, the pause and resume, the seek,
// the loop, the end and the second video closed. With its sound rendered, the video plays in game
// time, so the positions after the seek and the loop are exact.
const std::vector<std::string> kPlayedLines = {
    "opened: status 1 duration 3000\n",
    "async video_start\n",
    "drawn: status 0 third -1 size 160x120 status 2\n",
    "paused: status 3\n",
    "resumed: status 2\n",
    "seeked: from 2000 1 before 2800 1 status 2\n",
    "seeked picture 0,0,4\n",
    "looped: before 1000 1 ends 0\n",
    "looped picture 0,3,0\n",
    "async video_end\n",
    "ended: status 0 draw -1 surface kept 0\n",
    "closed: status 0 volume 1\n",
};

// Played in real time, what the game sees a while after the seek and the loop depends on how busy
// the machine is (a slow enough machine sees the clip loop again meanwhile): there only the steps
// are checked, not where they landed.
const std::vector<std::string> kPlayedInRealTime = {
    "opened: status 1 duration 3000\n",
    "async video_start\n",
    "drawn: status 0 third -1 size 160x120 status 2\n",
    "paused: status 3\n",
    "resumed: status 2\n",
    "seeked: from 2000 ",
    "seeked picture ",
    "looped: ",
    " ends 0\n",
    "async video_end\n",
    "ended: status 0 draw -1 surface kept 0\n",
    "closed: status 0 volume 1\n",
};

TEST(VideoPlayback, TheSoundReachesTheMixAtTheGamesVolume)
{
    TempDir scratch("zv_video_sound");
    const fs::path game = BuildVideoGame(scratch.Path());
    ASSERT_FALSE(::testing::Test::HasFailure());
    const fs::path rendered = scratch.Path() / "audio.raw";
    const RunResult run =
        RunProgram(ZV_ZORVANE_PATH, {"-audiorender", rendered.string(), "-game", game.string()}, scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // With a sound device the volume the game set is the one the sound plays at.
    EXPECT_TRUE(InOrder(run.out, {"volume 0.50 looping 1\n"})) << run.out;
    EXPECT_TRUE(InOrder(run.out, kPlayedLines)) << run.out;

    // The longest stretch of sound: the tone from the start until the pause.
    const std::vector<int16_t> samples = ReadRenderedSamples(rendered);
    size_t bestStart = 0, bestLength = 0;
    for (size_t frame = 0; frame < samples.size() / 2;) {
        size_t end = frame;
        size_t quiet = 0;
        while (end < samples.size() / 2 && quiet < 200) {
            quiet = samples[2 * end] == 0 ? quiet + 1 : 0;
            ++end;
        }
        if (end - frame > bestLength) {
            bestStart = frame;
            bestLength = end - frame;
        }
        frame = end + 1;
    }
    ASSERT_GT(bestLength, 4800u) << "no tenth of a second of sound in the mix";

    // Its middle tenth of a second: 44 periods of 440 Hz (88 sign changes), at the clip's 0.8 of
    // full scale times the game's volume of 0.5, centred (1/sqrt(2) in each channel), the same in
    // both channels.
    const size_t first = bestStart + bestLength / 2 - 2400;
    int32_t loudest = 0, changes = 0;
    for (size_t frame = first; frame < first + 4800; ++frame) {
        const int16_t left = samples[2 * frame], right = samples[2 * frame + 1];
        EXPECT_NEAR(left, right, 2) << "frame " << frame;
        loudest = std::max(loudest, std::abs(int32_t{left}));
        if (frame > first && (left >= 0) != (samples[2 * (frame - 1)] >= 0))
            ++changes;
    }
    EXPECT_NEAR(changes, 88, 3);
    const double expected = 0.8 * 32767 * 0.5 * M_SQRT1_2;
    EXPECT_NEAR(loudest, expected, expected * 0.05);
}

TEST(VideoPlayback, PlaysInAWindow)
{
    if (!fs::exists(kXvfbRun))
        GTEST_SKIP() << "no X virtual frame buffer (xvfb) installed";
    TempDir scratch("zv_video_window");
    const fs::path game = BuildVideoGame(scratch.Path());
    ASSERT_FALSE(::testing::Test::HasFailure());
    const RunResult run =
        RunProgram(kXvfbRun, {"-a", "-s", kServerArguments, ZV_ZORVANE_PATH, "-game", game.string()}, scratch.Path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(InOrder(run.out, kPlayedInRealTime)) << run.err;
}

// Without sound the video plays all the same, and its volume reads 1 whatever the game set.
TEST(VideoPlayback, PlaysWithoutSound)
{
    TempDir scratch("zv_video_silent");
    const fs::path game = BuildVideoGame(scratch.Path());
    ASSERT_FALSE(::testing::Test::HasFailure());
    const RunResult run = RunProgram(ZV_ZORVANE_PATH, {"-noaudio", "-game", game.string()}, scratch.Path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(InOrder(run.out, {"volume 1 looping 1\n"})) << run.out;
    EXPECT_TRUE(InOrder(run.out, kPlayedInRealTime)) << run.err;
}
} // namespace
