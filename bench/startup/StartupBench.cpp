// startup_bench: the real executable started on games that mkgame builds here, headless (no display),
// from start to exit. Rows: an empty game (its room's creation code ends it), a game of 15,000
// scripts (about 80 MB of code), the same game with the code that runs first stored after every
// script (the references of the whole file are linked before it runs) and a game of six 2048 x 2048
// raw texture pages (about 100 MB); the last three also as the time beyond the empty game's. Wall
// and CPU time (the child's own), best and median of the runs. Beside them, lua5.4 running an empty
// script, and the empty game's CPU time over Lua's (best against best, median against median); and
// cat copying the scripts game's file to /dev/null, and the CPU time of each scripts game beyond the
// empty game's over cat's. Last, a floor under linking the code-last game: its longest reference
// chain followed alone in a bare loop, over cat's time.
//
//   build/bench/startup_bench [runs]   # default 10; the games are written under the build folder

#include "../common/ChildRun.h"
#include "../common/OneProcessor.h"
#include "../common/ScriptsGame.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

constexpr int kPages = 6;
constexpr int kPageSize = 2048;

void MakeEmptyGame(const fs::path& folder)
{
    fs::create_directories(folder);
    WriteBenchFile(folder / "end.zasm", kEndingRoomCode);
    WriteBenchFile(folder / "game.json",
                   R"({"settings": {"name": "Empty", "rooms": [0]}, "code": ["end.zasm"], )" + EndingRoom() + "}");
}

void MakeTexturesGame(const fs::path& folder)
{
    fs::create_directories(folder);
    std::string pages = "[";
    for (int i = 0; i < kPages; ++i)
        pages += std::string(i > 0 ? "," : "") + R"({"raw": {"width": )" + std::to_string(kPageSize) +
                 R"(, "height": )" + std::to_string(kPageSize) + R"(, "fill": )" + std::to_string(0xFF000000u + i) +
                 R"(, "encoding": "raw"}})";
    WriteBenchFile(folder / "end.zasm", kEndingRoomCode);
    WriteBenchFile(folder / "game.json",
                   R"({"settings": {"name": "Textures", "rooms": [0]}, "code": ["end.zasm"], "textures": )" + pages +
                       "], " + EndingRoom() + "}");
}

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t word = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

// A floor under the time a load takes to link the game's variables: the longest reference chain of
// its variable chunk (newer bytecode) followed alone in a bare loop, with no checks, each link
// waiting for the load of the one before (where the next reference lies is known only from the
// one before). Code run last needs every chain followed to its end before it runs. Prints the
// links and the best of five walks over cat's time; nothing when the file has no such chunk.
void PrintLongestChainWalk(const fs::path& game, double catSeconds)
{
    std::ifstream in(game, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t variables = 0, length = 0;
    for (size_t at = 8; at + 8 <= bytes.size(); at += 8 + size_t{Word(bytes, at + 4)})
        if (std::memcmp(bytes.data() + at, "VARI", 4) == 0) {
            variables = at + 8;
            length = std::min<size_t>(Word(bytes, at + 4), bytes.size() - variables);
        }
    uint32_t first = 0, links = 0;
    for (size_t entry = 12; entry + 20 <= length; entry += 20)
        if (Word(bytes, variables + entry + 12) > links) {
            links = Word(bytes, variables + entry + 12);
            first = Word(bytes, variables + entry + 16);
        }
    if (links == 0)
        return;
    double best = 1e9;
    uint32_t end = 0;
    for (int walk = 0; walk < 5; ++walk) {
        const double start = Now();
        uint32_t reference = first;
        for (uint32_t link = 0; link < links && size_t{reference} + 8 <= bytes.size(); ++link) {
            uint32_t word; // the loop's bound keeps the operand in the file: no second check
            std::memcpy(&word, bytes.data() + reference + 4, 4);
            reference += static_cast<uint32_t>(static_cast<int32_t>(word << 4) >> 4);
        }
        best = std::min(best, Now() - start);
        end = reference;
    }
    std::printf("the longest reference chain of %s (%u links, ending at %u) followed alone: %.1f ms = %.2f× cat\n",
                game.filename().c_str(), links, end, best * 1e3, best / std::max(catSeconds, 1e-6));
}

struct Row {
    const char* name;
    fs::path game;
    std::vector<ChildTimes> runs;
};

std::vector<double> Wall(const Row& row)
{
    std::vector<double> values;
    for (const ChildTimes& t : row.runs)
        values.push_back(t.wall);
    return values;
}

std::vector<double> Cpu(const Row& row)
{
    std::vector<double> values;
    for (const ChildTimes& t : row.runs)
        values.push_back(t.cpu);
    return values;
}
} // namespace

int main(int argc, char** argv)
{
    KeepToOneProcessor();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const fs::path root = fs::path(ZV_STARTUP_BENCH_DIR);
    fs::remove_all(root);
    const fs::path home = root / "home";
    fs::create_directories(home);

    std::vector<Row> rows = {{"empty game", root / "empty.win", {}},
                             {"15,000 scripts", root / "scripts.win", {}},
                             {"code run last", root / "scripts-late.win", {}},
                             {"100 MB of pages", root / "textures.win", {}}};
    Row lua{"lua5.4 (empty)", root / "empty.lua", {}};
    Row cat{"cat scripts.win", root / "scripts.win", {}};
    WriteBenchFile(lua.game, "");
    MakeEmptyGame(root / "empty");
    MakeScriptsGame(root / "scripts", false);
    MakeScriptsGame(root / "scripts-late", true);
    MakeTexturesGame(root / "textures");
    const std::vector<std::string> environment = HeadlessEnvironment(home.string());
    for (const char* folder : {"empty", "scripts", "scripts-late", "textures"}) {
        const fs::path game = root / (std::string(folder) + ".win");
        if (RunChild({ZV_MKGAME_PATH, (root / folder).string(), "-o", game.string()}, environment, nullptr) != 0) {
            std::fprintf(stderr, "startup_bench: mkgame could not build %s\n", game.c_str());
            return 1;
        }
    }

    // The runs of the rows take turns, so that a busy moment of the machine falls on all of them.
    for (int run = 0; run <= runs; ++run) {
        for (Row& row : rows) {
            ChildTimes times{};
            if (RunChild({ZV_ZORVANE_PATH, "-game", row.game.string()}, environment, &times) != 0) {
                std::fprintf(stderr, "startup_bench: the game %s did not end with exit code 0\n", row.game.c_str());
                return 1;
            }
            if (run > 0) // the first run warms the file cache
                row.runs.push_back(times);
        }
        ChildTimes times{};
        if (RunChild({ZV_LUA_PATH, lua.game.string()}, environment, &times) != 0) {
            std::fprintf(stderr, "startup_bench: %s could not run an empty script\n", ZV_LUA_PATH);
            return 1;
        }
        if (run > 0)
            lua.runs.push_back(times);
        if (RunChild({"/bin/cat", cat.game.string()}, environment, &times) != 0) {
            std::fprintf(stderr, "startup_bench: cat could not read %s\n", cat.game.c_str());
            return 1;
        }
        if (run > 0)
            cat.runs.push_back(times);
    }

    std::printf("%-18s %10s %12s %10s %12s %14s %14s\n", "game (file MB)", "wall best", "wall median", "cpu best",
                "cpu median", "cpu beyond", "wall beyond");
    const std::vector<double> emptyWall = Wall(rows[0]), emptyCpu = Cpu(rows[0]);
    for (const Row& row : rows) {
        const std::vector<double> wall = Wall(row), cpu = Cpu(row);
        const double megabytes = static_cast<double>(fs::file_size(row.game)) / 1e6;
        std::printf("%-12s %5.1f %8.1f ms %9.1f ms %7.1f ms %9.1f ms %11.1f ms %11.1f ms\n", row.name, megabytes,
                    Best(wall) * 1e3, Median(wall) * 1e3, Best(cpu) * 1e3, Median(cpu) * 1e3,
                    (Best(cpu) - Best(emptyCpu)) * 1e3, (Best(wall) - Best(emptyWall)) * 1e3);
    }
    for (const Row* row : {&lua, &cat}) {
        const std::vector<double> wall = Wall(*row), cpu = Cpu(*row);
        std::printf("%-18s %9.1f ms %9.1f ms %7.1f ms %9.1f ms\n", row->name, Best(wall) * 1e3, Median(wall) * 1e3,
                    Best(cpu) * 1e3, Median(cpu) * 1e3);
    }
    const std::vector<double> luaCpu = Cpu(lua), catCpu = Cpu(cat);
    // Lua's CPU time can round to nothing; a microsecond keeps the ratio finite.
    std::printf("empty game / lua5.4 = %.2f× (cpu best), %.2f× (cpu median)\n",
                Best(emptyCpu) / std::max(Best(luaCpu), 1e-6), Median(emptyCpu) / std::max(Median(luaCpu), 1e-6));
    for (const Row* row : {&rows[1], &rows[2]}) {
        const std::vector<double> scriptsCpu = Cpu(*row);
        std::printf("load beyond start-up / cat (%s) = %.2f× (cpu best), %.2f× (cpu median)\n",
                    row == &rows[1] ? "run code first" : "run code last",
                    (Best(scriptsCpu) - Best(emptyCpu)) / std::max(Best(catCpu), 1e-6),
                    (Median(scriptsCpu) - Median(emptyCpu)) / std::max(Median(catCpu), 1e-6));
    }
    PrintLongestChainWalk(rows[2].game, Best(catCpu));
    return 0;
}
