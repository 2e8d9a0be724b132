// The bundled demo played by the real runner with its recorded input (demo/demo.rec in this
// folder, written by mkrecording from demo/demo_input.txt): the title, a walk over five gems, three
// lives lost to the chasers, the game-over screen and back to the title. The frames saved along
// the way are compared with the golden images beside the recording (the one of the play room is the
// README's screenshot, docs/demo.png), and a second run finds the high score saved.

#include "RunnerProcess.h"
#include "support/ChildProcess.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

const fs::path kDemoTests = ZV_DEMO_TEST_DIR;
const fs::path kScreenshot = fs::path(ZV_DEMO_DIR).parent_path() / "docs" / "demo.png";

// The game's own lines, without the engine's.
std::vector<std::string> DemoLines(const std::string& out)
{
    static const char* const kPrefixes[] = {"Room ", "Gem: ", "Caught: ", "Game over ", "Demo over ", "Rooms visited:"};
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        for (const char* prefix : kPrefixes)
            if (line.starts_with(prefix))
                lines.push_back(line);
    return lines;
}

// The save area is the game's folder under the scratch data folder.
fs::path Saved(const fs::path& scratch, const std::string& name)
{
    const fs::path data = scratch / "data";
    if (fs::is_directory(data))
        for (const fs::directory_entry& area : fs::directory_iterator(data))
            if (fs::exists(area.path() / name))
                return area.path() / name;
    return {};
}

class Demo : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildGame(ZV_DEMO_DIR, m_game, m_scratch.Path());
        ASSERT_FALSE(HasFailure());
        fs::copy_file(kDemoTests / "demo.rec", m_scratch.Path() / "demo.rec");
    }

    RunResult Play(std::vector<std::string> args) const
    {
        args.insert(args.end(), {"-fast", "-game", m_game.string()});
        return RunProgram(ZV_ZORVANE_PATH, args, m_scratch.Path());
    }

    TempDir m_scratch{"zv_demo"};
    fs::path m_game = m_scratch.Path() / "demo.win";
};
} // namespace

TEST(DemoRecording, IsWhatItsScriptDescribes)
{
    TempDir scratch("zv_demo_rec");
    const fs::path written = scratch.Path() / "demo.rec";
    const RunResult run = RunProgram(
        ZV_MKRECORDING_PATH, {(kDemoTests / "demo_input.txt").string(), "-o", written.string()}, scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(ReadText(written), ReadText(kDemoTests / "demo.rec"))
        << "demo.rec is out of date: write it again with mkrecording from demo_input.txt";
}

TEST_F(Demo, RecordedPlayReachesTheGameOverWithItsScoreAndTheScreensOfTheGoldenImages)
{
    const RunResult run = Play(
        {"-playback", "demo.rec", "-frames", "1060", "-shot", "20", "-shot", "270", "-shot", "550", "-shot", "980"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<std::string> expected = {
        "Room rm_title",
        "Room rm_play",
        "Gem: score 10",
        "Gem: score 20",
        "Gem: score 30",
        "Caught: lives 2",
        "Gem: score 40",
        "Gem: score 50",
        "Caught: lives 1",
        "Caught: lives 0",
        "Game over at frame 932: score 50, high score 50",
        "Room rm_over",
        "Room rm_title",
        "Demo over after 1060 frames: score 50, lives 0, high score 50",
        "Rooms visited: title play over title",
    };
    EXPECT_EQ(DemoLines(run.out), expected) << run.out;

    const struct {
        const char* saved;
        fs::path golden;
    } shots[] = {{"shot_20.png", kDemoTests / "golden_title.png"},
                 {"shot_270.png", kScreenshot},
                 {"shot_550.png", kDemoTests / "golden_chase.png"},
                 {"shot_980.png", kDemoTests / "golden_over.png"}};
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.saved);
        const fs::path saved = Saved(m_scratch.Path(), shot.saved);
        ASSERT_FALSE(saved.empty()) << "the demo saved no " << shot.saved;
        zvtest::RgbaImage image;
        std::string error;
        ASSERT_TRUE(zvtest::ReadPng(saved.string(), image, error)) << error;
        EXPECT_TRUE(zvtest::MatchesGolden(image, shot.golden.string(), 2));
    }

    // The high score stays in the save area for the next run, which shows it on the title.
    const RunResult next = Play({"-frames", "30"});
    ASSERT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_EQ(DemoLines(next.out),
              (std::vector<std::string>{"Room rm_title", "Demo over after 30 frames: score 0, lives 3, high score 50",
                                        "Rooms visited: title"}))
        << next.out;
}

namespace {
std::vector<int16_t> ReadPcm16(const fs::path& file)
{
    const std::string bytes = ReadText(file);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          (static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i + 1])) << 8));
    return samples;
}
} // namespace

// The demo's sound mixed headless on the null device, at the game's own pace: the music loop starts
// with the play room on its first note (262 Hz), and the chime of the first gem and the hit of the
// first catch rise well above the music.
TEST_F(Demo, SoundIsTheMusicLoopWithTheChimesAndHits)
{
    const fs::path rendered = m_scratch.Path() / "demo.raw";
    const RunResult run = RunProgram(
        ZV_ZORVANE_PATH,
        {"-playback", "demo.rec", "-frames", "600", "-audiorender", rendered.string(), "-game", m_game.string()},
        m_scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(InOrder(run.out, {"Room rm_play", "Gem: score 10", "Caught: lives 2"})) << run.out;

    const std::vector<int16_t> samples = ReadPcm16(rendered);
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0)
        ++first;
    ASSERT_LT(first, samples.size()) << "the demo's mix is silent";
    // Stereo at the device's rate: the first note lasts 0.4 s; count the left channel's rising zero
    // crossings over 0.3 s of it.
    const size_t rate = 48000;
    const size_t start = first / 2 * 2;
    ASSERT_LT(start + 2 * rate, samples.size());
    int crossings = 0;
    for (size_t i = start + 2; i < start + 2 * (rate * 3 / 10); i += 2)
        crossings += samples[i - 2] < 0 && samples[i] >= 0 ? 1 : 0;
    EXPECT_NEAR(crossings, 262 * 3 / 10, 5) << "the music's first note";
    // The music alone stays below its amplitude x volume x centre pan (12000 x 0.4 x 0.71 = 3400).
    int16_t peak = 0;
    for (size_t i = start; i < samples.size(); ++i)
        peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(samples[i])));
    EXPECT_GT(peak, 5000) << "no chime or hit above the music";
}

// The mix follows game time: the recorded play rendered paced and again with "-fast" gives the
// same bytes, 800 sample frames (3,200 bytes) for each of its 400 steps.
TEST_F(Demo, RenderedSoundIsTheSamePacedOrFast)
{
    std::string rendered[2];
    const char* const pacing[2] = {nullptr, "-fast"};
    for (int i = 0; i < 2; ++i) {
        const fs::path file = m_scratch.Path() / ("demo" + std::to_string(i) + ".raw");
        std::vector<std::string> args = {"-playback", "demo.rec", "-frames", "400", "-audiorender", file.string()};
        if (pacing[i] != nullptr)
            args.emplace_back(pacing[i]);
        args.insert(args.end(), {"-game", m_game.string()});
        const RunResult run = RunProgram(ZV_ZORVANE_PATH, args, m_scratch.Path());
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        rendered[i] = ReadText(file);
    }
    EXPECT_EQ(rendered[0].size(), 400u * 800 * 4);
    EXPECT_EQ(rendered[1].size(), rendered[0].size());
    EXPECT_TRUE(rendered[0] == rendered[1]) << "the paced and the fast render differ";
}
