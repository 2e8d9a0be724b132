// "-playback" feeds a raw input file to the runner in place of real input, one frame record per
// frame; "-record" writes one.
#include "support/ChildProcess.h"
#include "RunnerProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// The first two tests deal in raw files of fixed-size frame records: one builds such a file byte
// by byte and plays it, the other has the runner record one and checks its size. The third gets
// its file from mkrecording instead. In the played tests the game prints a line per step, and the
// order of those lines shows on which frame each input arrived.
constexpr size_t kFrameBytes = 5146;
constexpr size_t kLastKey = 4 + 4100;
constexpr size_t kKeyHeld = kLastKey + 8;
constexpr size_t kKeyReleased = kKeyHeld + 256;
// The three key tables hold one byte per key code and lie in the order held, released, pressed.
// They start at 4112, 4368 and 4624, so the pressed byte of key 65 is at 4689.
constexpr size_t kKeyPressed = kKeyReleased + 256;
constexpr int kKeyA = 65;

struct PlaybackFrame {
    // The order here is held, pressed, released, unlike the file's, so {true, true, false} is the
    // frame on which the key goes down.
    bool held = false, pressed = false, released = false;
};

std::vector<uint8_t> RawFile(const std::vector<PlaybackFrame>& frames)
{
    std::vector<uint8_t> bytes;
    for (const PlaybackFrame& frame : frames) {
        std::vector<uint8_t> record(kFrameBytes, 0);
        // The release frame names the key too, while an idle frame leaves zero. One byte is enough
        // for a code below 256.
        if (frame.held || frame.pressed || frame.released)
            record[kLastKey] = kKeyA;
        record[kKeyHeld + kKeyA] = frame.held;
        record[kKeyPressed + kKeyA] = frame.pressed;
        record[kKeyReleased + kKeyA] = frame.released;
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

fs::path Build(const fs::path& scratch)
{
    const fs::path game = scratch / "keys.win";
    BuildGame(fs::path(ZV_TEST_GAMES_DIR) / "input_playback_file", game, scratch);
    return game;
}
} // namespace

TEST(InputPlaybackFile, DrivesTheKeyEventsFrameByFrame)
{
    TempDir scratch("zv_playback");
    const fs::path game = Build(scratch.Path());
    // Frame 2 presses A, frame 3 holds it, frame 4 lets it go; the file ends before frame 5.
    const std::vector<uint8_t> raw = RawFile({{}, {true, true, false}, {true, false, false}, {false, false, true}});
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the runner opens it.
    std::ofstream(scratch.Path() / "keys.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    const RunResult run =
        RunProgram(ZV_ZORVANE_PATH, {"-playback", "keys.raw", "-game", game.string()}, scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(InOrder(run.out, {"step 1 lastkey 0", "A pressed", "step 2 lastkey 65", "step 3 lastkey 65",
                                  "A released", "step 4 lastkey 65", "step 5 lastkey 65"}))
        << run.out;
    // Searching again from just past the first match shows that holding the key in frame 3 does
    // not count as a second press.
    EXPECT_EQ(run.out.find("A pressed", run.out.find("A pressed") + 1), std::string::npos);
}

TEST(InputPlaybackFile, RecordWritesOneRecordPerFrameInTheSaveArea)
{
    TempDir scratch("zv_record");
    const fs::path game = Build(scratch.Path());
    const RunResult run = RunProgram(ZV_ZORVANE_PATH, {"-record", "keys.raw", "-game", game.string()}, scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(scratch.Path()))
        if (entry.path().filename() == "keys.raw")
            found.push_back(entry.path());
    ASSERT_EQ(found.size(), 1u);
    // A remainder would mean a record cut short. The game is expected to last at least five
    // frames, hence 25730 bytes or more.
    EXPECT_EQ(fs::file_size(found[0]) % kFrameBytes, 0u);
    EXPECT_GE(fs::file_size(found[0]), 5 * kFrameBytes);
}

// A script of mkrecording holds function keys, mouse buttons, the wheel and the mouse's place, and
// the game played from its file sees each on its frame.
TEST(InputPlaybackFile, PlaysWhatAnMkrecordingScriptHolds)
{
    TempDir scratch("zv_mkrecording");
    const fs::path game = BuildTestGame("recorded_input", scratch.Path());
    // Only "wait" and "hold" lines take up frames: 1 + 2 + 1 + 1 makes five. The mouse line
    // applies from frame 2 on, and its position stays after the buttons are let go.
    WriteText(scratch.Path() / "input.txt", "wait 1\nmouse 40 30\nhold f5+mb_left 2\nhold mb_right+wheel_up 1\n"
                                            "wait 1\n");
    const RunResult written = RunProgram(ZV_MKRECORDING_PATH, {"input.txt", "-o", "input.rec"}, scratch.Path());
    ASSERT_EQ(written.exitCode, 0) << written.err;
    const RunResult run =
        RunProgram(ZV_ZORVANE_PATH, {"-playback", "input.rec", "-game", game.string()}, scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(InOrder(run.out, {"step 1 f5 0 left 0 right pressed 0 x 0 y 0 wheel 0",
                                  "step 2 f5 1 left 1 right pressed 0 x 40 y 30 wheel 0",
                                  "step 3 f5 1 left 1 right pressed 0 x 40 y 30 wheel 0",
                                  "step 4 f5 0 left 0 right pressed 1 x 40 y 30 wheel 1",
                                  "step 5 f5 0 left 0 right pressed 0 x 40 y 30 wheel 0"}))
        << run.out;
}
