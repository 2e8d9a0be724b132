#pragma once
// The programs of vm_vs_lua as a game runs them: scripts of a game file that mkgame built from
// bench/vm-vs-lua/game (locals objects, argument reads, typed constants, script and method calls
// in the forms compiled code uses), loaded by the runner's own start stages and called through
// the engine's script-call path with the room's instance as self.

#include "LuaRun.h"

#include <functional>
#include <string>
#include <vector>

struct RValue;

namespace zvbench {
struct GameProgram {
    const char* name;
    const char* script; // the game's script to call
    double argument;    // its one argument (scripts without arguments ignore it)
    // True when the script's result is the known answer; *shown receives the result as text.
    std::function<bool(const RValue& result, std::string* shown)> check;
    LuaProgram lua; // the same algorithm in Lua, with the same check
};

const std::vector<GameProgram>& GamePrograms();

// Loads the game file through the runner's start stages; false, with *error set, when it cannot.
bool LoadGame(const char* path, std::string* error);

// CPU seconds of the best of runs calls after a warm-up call; false, with *error set, when the
// script is missing or a call returned another result than the known one.
bool TimeGameProgram(const GameProgram& program, int runs, double* seconds, std::string* error);
} // namespace zvbench
