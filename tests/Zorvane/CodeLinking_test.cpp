// The references to names in a game's bytecode are linked as code is first about to run, through
// the file up to that code. A file whose chain of references steps back into code that has run
// already is refused with a clear error when the code that holds the step runs: the runner neither
// changes code that may have run nor crashes.

#include "Zorvane/RunnerProcess.h"
#include "support/ChildProcess.h"
#include "support/GameFileReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
// "first" (Create) prints and jumps over its one reference to global.shared; "pad" never runs and
// puts more than a megabyte of bytecode between it and "second" (Step), which reads the variable.
std::string Program()
{
    std::string text = ".code first\n"
                       "    push.s \"first ran\"\n"
                       "    conv.s.v\n"
                       "    call.i show_debug_message, 1\n"
                       "    popz.v\n"
                       "    b Skip\n"
                       "    push.v global.shared\n"
                       "    popz.v\n"
                       "Skip:\n"
                       "    exit.i\n"
                       ".code pad\n";
    for (int k = 0; k < 100000; ++k)
        text += "    push.i 1\n    popz.i\n";
    text += "    exit.i\n"
            ".code second\n"
            "    push.v global.shared\n"
            "    call.i show_debug_message, 1\n"
            "    popz.v\n"
            "    push.i 0\n"
            "    conv.i.v\n"
            "    call.i game_end, 1\n"
            "    popz.v\n"
            "    exit.i\n";
    return text;
}

constexpr const char* kGame = R"({
    "settings": {"name": "ChainStepsBack", "rooms": [0]},
    "code": ["code.zasm"],
    "objects": [{"name": "obj_main", "events": [{"type": 0, "subtype": 0, "code": "first"},
                                                {"type": 3, "subtype": 0, "code": "second"}]}],
    "rooms": [{"name": "rm_only", "speed": 60, "instances": [{"x": 0, "y": 0, "object": "obj_main"}]}]
})";

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t word;
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

void SetWordAt(std::vector<uint8_t>& bytes, size_t at, uint32_t word)
{
    std::memcpy(bytes.data() + at, &word, 4);
}
} // namespace

TEST(CodeLinking, AChainThatStepsBackIntoCodeThatRanStopsTheGameWithAClearError)
{
    TempDir scratch("zv_chain_back");
    const fs::path folder = scratch.Path() / "game";
    fs::create_directories(folder);
    WriteText(folder / "game.json", kGame);
    WriteText(folder / "code.zasm", Program());
    const fs::path game = scratch.Path() / "chain.win";
    BuildGame(folder, game, scratch.Path());
    ASSERT_FALSE(HasFailure());

    // The chain of global.shared is turned to run from its reference in "second" back to the one
    // in "first", a megabyte earlier.
    std::vector<uint8_t> bytes = ReadBytes(game);
    const GameFileReader reader(bytes);
    const GameFileReader::VariableChunk variables = reader.Variables(true);
    const auto shared = std::find_if(variables.entries.begin(), variables.entries.end(),
                                     [](const GameFileReader::NameEntry& e) { return e.name == "shared"; });
    ASSERT_NE(shared, variables.entries.end());
    ASSERT_EQ(shared->patched.size(), 2u);
    ASSERT_GT(shared->patched.back() - shared->patched.front(), 1u << 20);
    const uint32_t entry = reader.Get("VARI").body + 12 + uint32_t(shared - variables.entries.begin()) * 20;
    constexpr uint32_t kLinkBits = 0x0FFFFFFFu;
    SetWordAt(bytes, entry + 16, shared->patched.back() - 4);
    const uint32_t back = shared->patched.front() - shared->patched.back();
    SetWordAt(bytes, shared->patched.back(), (WordAt(bytes, shared->patched.back()) & ~kLinkBits) | (back & kLinkBits));
    SetWordAt(bytes, shared->patched.front(), WordAt(bytes, shared->patched.front()) & ~kLinkBits);
    WriteBytes(game, bytes);

    const RunResult run = RunProgram(ZV_ZORVANE_PATH, {"-game", game.string()}, scratch.Path());
    EXPECT_NE(run.exitCode, -1000) << "the runner ended by a signal\n" << run.err;
    EXPECT_NE(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("first ran"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.err.find("the references to variable shared step back"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("into code that may have run already"), std::string::npos) << run.err;
}
