// Files a game leaves open are not lost: a text file open for writing and a changed ini are written
// into the save area when the game ends, and the next run reads them back.

#include "RunnerProcess.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {
// With no "left_open.txt" yet, opens it and the ini, writes to both and ends without closing
// either; else shows what they hold.
constexpr const char* kCode = ".code main\n"
                              "    push.s \"left_open.txt\"\n"
                              "    conv.s.v\n"
                              "    call.i file_exists, 1\n"
                              "    push.i 1\n"
                              "    set.i.v eq\n"
                              "    bf write\n"
                              "    push.s \"left_open.txt\"\n"
                              "    conv.s.v\n"
                              "    call.i file_text_open_read, 1\n"
                              "    call.i file_text_read_string, 1\n"
                              "    call.i show_debug_message, 1\n"
                              "    popz.v\n"
                              "    push.s \"cfg.ini\"\n"
                              "    conv.s.v\n"
                              "    call.i ini_open, 1\n"
                              "    popz.v\n"
                              "    push.s \"?\"\n"
                              "    conv.s.v\n"
                              "    push.s \"k\"\n"
                              "    conv.s.v\n"
                              "    push.s \"s\"\n"
                              "    conv.s.v\n"
                              "    call.i ini_read_string, 3\n"
                              "    call.i show_debug_message, 1\n"
                              "    popz.v\n"
                              "    exit.i\n"
                              "write:\n"
                              "    push.s \"left_open.txt\"\n"
                              "    conv.s.v\n"
                              "    call.i file_text_open_write, 1\n"
                              "    pop.v.v global.f\n"
                              "    push.s \"written at the end\"\n"
                              "    conv.s.v\n"
                              "    push.v global.f\n"
                              "    call.i file_text_write_string, 2\n"
                              "    popz.v\n"
                              "    push.s \"cfg.ini\"\n"
                              "    conv.s.v\n"
                              "    call.i ini_open, 1\n"
                              "    popz.v\n"
                              "    push.s \"v\"\n"
                              "    conv.s.v\n"
                              "    push.s \"k\"\n"
                              "    conv.s.v\n"
                              "    push.s \"s\"\n"
                              "    conv.s.v\n"
                              "    call.i ini_write_string, 3\n"
                              "    popz.v\n"
                              "    exit.i\n";
} // namespace

// The same game runs twice in one scratch folder, and its code picks a branch by whether
// left_open.txt exists. The first run finds no such file, so it writes the text file and the ini
// and ends with both open. The second run finds it and prints what both hold, so only its output
// can show that the data outlived the first run.
TEST(FileShutdown, OpenTextFilesAndTheIniAreWrittenWhenTheGameEnds)
{
    // Both runs need this one folder: a fresh one sends the first run to the write branch, and
    // keeping it lets the second run find what was saved.
    TempDir temp;
    const fs::path folder = temp.Path() / "files";
    fs::create_directories(folder);
    // The code entry "main" is also listed under globalInit, so it runs as the game starts and
    // needs no room or object.
    WriteText(folder / "game.json",
              R"({"settings": {"name": "LeftOpen"}, "code": ["main.zasm"], "globalInit": ["main"]})");
    WriteText(folder / "main.zasm", kCode);
    const fs::path game = temp.Path() / "files.win";
    BuildGame(folder, game, temp.Path());
    // A fatal assertion inside a helper leaves only that helper, so the test has to stop itself
    // here or it would go on to run a game that was not built.
    ASSERT_FALSE(HasFailure());

    const RunResult first = RunProgram(ZV_ZORVANE_PATH, {"-game", game.string(), "-headless"}, temp.Path());
    EXPECT_EQ(first.exitCode, 0) << first.err;
    // The arguments and folder are the same as before; what differs is the file left behind by the
    // first run.
    const RunResult second = RunProgram(ZV_ZORVANE_PATH, {"-game", game.string(), "-headless"}, temp.Path());
    EXPECT_EQ(second.exitCode, 0) << second.err;
    // The text file's line is printed before the ini's value. "v" is what the first run stored in
    // section "s" under key "k"; had the ini been lost, the read would give its default "?"
    // instead.
    EXPECT_TRUE(InOrder(second.out, {"written at the end", "v"})) << second.out;
}
