// Writes a seed corpus for code_fuzz: small inputs in its layout (the initialisation code's and the
// Create event's word counts, then the words) whose last instruction is a script call, reached or
// left behind an exit, and one whose call is cut short at the end. The preparation once read the
// word after such a call.

#include "Seed_File.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {
constexpr uint32_t kExit = 0x9D020000u;  // exit.i
constexpr uint32_t kCallI = 0xD9020000u; // call.i, no arguments; the script id follows
constexpr uint32_t kScript = 100000u;    // the fuzz target's one script

std::vector<uint8_t> Input(uint8_t initWords, uint8_t createWords, std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes = {initWords, createWords};
    for (uint32_t word : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(word >> shift));
    return bytes;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = SeedDirectoryArgument(argc, argv);
    if (directory.empty())
        return 2;
    bool ok = SaveSeed(directory, "call_at_end", Input(2, 0, {kCallI, kScript, kExit}));
    ok = SaveSeed(directory, "call_behind_exit", Input(3, 0, {kExit, kCallI, kScript})) && ok;
    ok = SaveSeed(directory, "script_call_behind_exit", Input(0, 0, {kExit, kCallI, kScript})) && ok;
    ok = SaveSeed(directory, "call_cut_short", Input(3, 0, {kExit, kExit, kCallI})) && ok;
    return SeedsWrittenStatus(ok, directory);
}
