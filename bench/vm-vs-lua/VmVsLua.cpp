// vm_vs_lua: the interpreter against Lua 5.4 on the same algorithms, in one run. The first table
// holds the programs as a game runs them: scripts of a game file built by mkgame, loaded by the
// runner's start stages and called through the engine's script-call path. The second holds the
// older typed programs, which keep their counters on the value stack and run without a locals
// object (a path compiled games rarely take). Times are CPU seconds, the best of several runs
// after a warm-up run; every result is checked against the known answer, and a wrong one fails
// the run instead of giving a figure.
//
//   vm_vs_lua [runs] [lua executable] [game file]
//       defaults: 5, /usr/bin/lua5.4, the game file the build made from bench/vm-vs-lua/game
//   vm_vs_lua --once <index> [game file] [calls]   calls (default 1) of game program <index>, no Lua (for profiling);
//       with more than one call, the best CPU time of the calls after the first
//   vm_vs_lua --once-typed <index> [game file] [calls]   the same for typed program <index>
//   vm_vs_lua --lua <index> [runs]          the Lua script of game program <index> (run runs + 1 times), its name first
//   vm_vs_lua --lua-typed <index> [runs]    the same for typed program <index>
#include "../common/OneProcessor.h"
#include "GamePrograms.h"
#include "LuaRun.h"
#include "Programs.h"

#include "Files/Code/GC_Collector.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {
constexpr int kTypedIdBase = 100; // Lua ids of the typed programs

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double BestTyped(zvbench::Programs& programs, const zvbench::Program& program, int runs)
{
    programs.Run(program);
    GC_FullCollect();
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double start = CpuSeconds();
        programs.Run(program);
        best = std::min(best, CpuSeconds() - start);
        // As for the game programs: what a run left behind is collected between runs, as a game's
        // frame collects it between frames.
        GC_FullCollect();
    }
    return best;
}

void PrintHeader(const char* title)
{
    std::printf("\n%s\n%-22s %12s %12s %10s\n", title, "program", "zorvane ms", "lua ms", "ratio");
}

// False when Lua has no time for the program.
bool PrintRow(const char* name, double zorvane, const zvbench::LuaTimes& lua, int id)
{
    const auto found = lua.seconds.find(id);
    if (found == lua.seconds.end() || found->second <= 0) {
        std::printf("%-22s %12.2f %12s %10s\n", name, zorvane * 1e3, "-", "-");
        return false;
    }
    std::printf("%-22s %12.2f %12.2f %10.2f\n", name, zorvane * 1e3, found->second * 1e3, zorvane / found->second);
    return true;
}

// Loads the game file, whose start installs the services the typed programs run with (as in the
// full run), and hands typed program <index> to use. 1 when the game does not load, 2 when there
// is no such program, else 0.
int WithTypedProgram(const char* gameFile, int index,
                     const std::function<void(zvbench::Programs&, const zvbench::Program&)>& use)
{
    std::string error;
    if (!zvbench::LoadGame(gameFile, &error)) {
        std::fprintf(stderr, "vm_vs_lua: %s\n", error.c_str());
        return 1;
    }
    zvbench::Programs programs;
    if (index < 0 || size_t(index) >= programs.All().size())
        return 2;
    use(programs, programs.All()[size_t(index)]);
    return 0;
}

// Writes the Lua side of one program on standard output, as the full run gives it to Lua.
int PrintLuaScript(const char* what, int index, int runs)
{
    if (std::strcmp(what, "--lua-typed") == 0)
        return WithTypedProgram(ZV_VM_VS_LUA_GAME, index, [&](zvbench::Programs&, const zvbench::Program& program) {
            std::printf("-- %s\n%s", program.name,
                        zvbench::LuaScript({{kTypedIdBase + index, program.lua, ""}}, runs).c_str());
        });
    const auto& games = zvbench::GamePrograms();
    if (index < 0 || size_t(index) >= games.size())
        return 2;
    std::printf("-- %s\n%s", games[size_t(index)].name, zvbench::LuaScript({games[size_t(index)].lua}, runs).c_str());
    return 0;
}

// The best CPU time of the runs after the first, for comparing builds one program at a time.
void PrintBest(const char* name, int runs, double seconds)
{
    std::printf("%s: best of %d runs %.3f ms\n", name, runs, seconds * 1e3);
}

int RunOnce(const char* what, int index, const char* gameFile, int calls)
{
    if (std::strcmp(what, "--once-typed") == 0)
        return WithTypedProgram(gameFile, index, [&](zvbench::Programs& programs, const zvbench::Program& program) {
            double best = 1e300;
            for (int call = 0; call < calls; ++call) {
                const double start = CpuSeconds();
                programs.Run(program);
                if (call > 0)
                    best = std::min(best, CpuSeconds() - start);
            }
            if (calls > 1)
                PrintBest(program.name, calls - 1, best);
        });
    const auto& games = zvbench::GamePrograms();
    if (index < 0 || size_t(index) >= games.size())
        return 2;
    std::string error;
    double seconds = 0;
    if (!zvbench::LoadGame(gameFile, &error) ||
        !zvbench::TimeGameProgram(games[size_t(index)], calls - 1, &seconds, &error)) {
        std::fprintf(stderr, "vm_vs_lua: %s\n", error.c_str());
        return 1;
    }
    if (calls > 1)
        PrintBest(games[size_t(index)].name, calls - 1, seconds);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    KeepToOneProcessor();
    if (argc > 2 && (std::strcmp(argv[1], "--once") == 0 || std::strcmp(argv[1], "--once-typed") == 0))
        return RunOnce(argv[1], std::atoi(argv[2]), argc > 3 ? argv[3] : ZV_VM_VS_LUA_GAME,
                       argc > 4 ? std::max(1, std::atoi(argv[4])) : 1);
    if (argc > 2 && (std::strcmp(argv[1], "--lua") == 0 || std::strcmp(argv[1], "--lua-typed") == 0))
        return PrintLuaScript(argv[1], std::atoi(argv[2]), argc > 3 ? std::max(0, std::atoi(argv[3])) : 0);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const char* lua = argc > 2 ? argv[2] : "/usr/bin/lua5.4";
    const char* gameFile = argc > 3 ? argv[3] : ZV_VM_VS_LUA_GAME;

    // The game programs first: the typed programs' set-up replaces the loaded game's tables.
    const auto& games = zvbench::GamePrograms();
    std::string error;
    if (!zvbench::LoadGame(gameFile, &error)) {
        std::fprintf(stderr, "vm_vs_lua: %s\n", error.c_str());
        return 1;
    }
    // Each program's Lua run follows its Zorvane run, so that both see the machine in the same state.
    zvbench::LuaTimes luaTimes;
    bool luaRan = true;
    std::vector<double> gameSeconds;
    for (const zvbench::GameProgram& game : games) {
        double seconds = 0;
        if (!zvbench::TimeGameProgram(game, runs, &seconds, &error)) {
            std::fprintf(stderr, "vm_vs_lua: %s\n", error.c_str());
            return 1;
        }
        gameSeconds.push_back(seconds);
        luaRan = zvbench::RunLua(lua, {game.lua}, runs, &luaTimes) && luaRan;
    }
    zvbench::Programs typed;
    std::vector<double> typedSeconds;
    for (size_t i = 0; i < typed.All().size(); ++i) {
        typedSeconds.push_back(BestTyped(typed, typed.All()[i], runs));
        luaRan = zvbench::RunLua(lua, {{kTypedIdBase + int(i), typed.All()[i].lua, ""}}, runs, &luaTimes) && luaRan;
    }
    for (const std::string& wrong : luaTimes.errors)
        std::fprintf(stderr, "vm_vs_lua: %s\n", wrong.c_str());
    if (!luaRan)
        std::fprintf(stderr, "vm_vs_lua: could not run %s; only Zorvane's times follow\n", lua);

    bool complete = luaRan && luaTimes.errors.empty();
    std::printf("CPU time, best of %d runs\n", runs);
    PrintHeader("Game files (locals objects, compiled instruction forms, script-call path)");
    for (size_t i = 0; i < games.size(); ++i)
        complete = PrintRow(games[i].name, gameSeconds[i], luaTimes, games[i].lua.id) && complete;
    PrintHeader("Typed programs (no locals object, counter on the stack, self variables)");
    for (size_t i = 0; i < typed.All().size(); ++i)
        complete = PrintRow(typed.All()[i].name, typedSeconds[i], luaTimes, kTypedIdBase + int(i)) && complete;
    return complete ? 0 : 1;
}
