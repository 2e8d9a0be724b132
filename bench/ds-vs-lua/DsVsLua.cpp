// ds_vs_lua: ds_map against Lua 5.4 tables on the same work, in one run: a million string keys set
// and read back by a script of a game file that mkgame built from bench/ds-vs-lua/game, loaded by
// the runner's start stages and called through the engine's script-call path. Times are CPU
// seconds, the best of several runs after a warm-up run; every result is checked.
//
//   ds_vs_lua [runs] [lua executable] [game file]
//       defaults: 3, /usr/bin/lua5.4, the game file the build made from bench/ds-vs-lua/game
#include "../common/OneProcessor.h"
#include "../vm-vs-lua/GamePrograms.h"
#include "../vm-vs-lua/LuaRun.h"

#include "Files/Code/Code_Value.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
std::function<bool(const RValue&, std::string*)> Number(double expected)
{
    return [expected](const RValue& result, std::string* shown) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", result.val);
        *shown = (result.kind & KIND_MASK) == KIND_NUMBER ? text : "a value of another kind";
        return (result.kind & KIND_MASK) == KIND_NUMBER && result.val == expected;
    };
}

// n string keys set, then each read back and summed: the script and its Lua twin.
zvbench::GameProgram MapProgram(const char* name, const char* script, int id, int n)
{
    const double sum = 0.5 * double(n) * double(n - 1);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.17g", sum);
    const std::string count = std::to_string(n);
    return {name,
            script,
            double(n),
            Number(sum),
            {id,
             "local n = " + count +
                 "\nlocal t = {}\nlocal i = 0\nwhile i < n do t[tostring(i)] = i; i = i + 1 end\n"
                 "local sum = 0\ni = 0\nwhile i < n do sum = sum + t[tostring(i)]; i = i + 1 end\nreturn sum\n",
             std::string("result == ") + expected}};
}
} // namespace

int main(int argc, char** argv)
{
    KeepToOneProcessor();
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const char* lua = argc > 2 ? argv[2] : "/usr/bin/lua5.4";
    const char* game = argc > 3 ? argv[3] : ZV_DS_VS_LUA_GAME;
    const std::vector<zvbench::GameProgram> programs{
        MapProgram("ds_map 1M string keys", "bench_ds_map", 0, 1000000),
    };
    std::string error;
    if (!zvbench::LoadGame(game, &error)) {
        std::fprintf(stderr, "ds_vs_lua: %s\n", error.c_str());
        return 1;
    }
    std::vector<zvbench::LuaProgram> luaPrograms;
    for (const auto& program : programs)
        luaPrograms.push_back(program.lua);
    zvbench::LuaTimes luaTimes;
    const bool luaRan = zvbench::RunLua(lua, luaPrograms, runs, &luaTimes);
    bool failed = !luaRan || !luaTimes.errors.empty();
    for (const std::string& e : luaTimes.errors)
        std::fprintf(stderr, "ds_vs_lua: lua: %s\n", e.c_str());
    std::printf("%-30s %12s %12s %10s\n", "work", "zorvane ms", "lua ms", "ratio");
    for (const auto& program : programs) {
        double seconds = 0;
        if (!zvbench::TimeGameProgram(program, runs, &seconds, &error)) {
            std::fprintf(stderr, "ds_vs_lua: %s\n", error.c_str());
            failed = true;
            continue;
        }
        const auto found = luaTimes.seconds.find(program.lua.id);
        if (found == luaTimes.seconds.end() || found->second <= 0) {
            std::printf("%-30s %12.2f %12s %10s\n", program.name, seconds * 1e3, "-", "-");
            continue;
        }
        std::printf("%-30s %12.2f %12.2f %10.2f\n", program.name, seconds * 1e3, found->second * 1e3,
                    seconds / found->second);
    }
    return failed ? 1 : 0;
}
