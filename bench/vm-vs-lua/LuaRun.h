#pragma once
// Runs the Lua 5.4 side of vm_vs_lua: one script that times every program with os.clock (the
// process's CPU time), best of several runs after a warm-up run, and checks each program's result.

#include <map>
#include <string>
#include <vector>

namespace zvbench {
struct LuaProgram {
    int id;           // the number the script prints beside the program's time
    std::string body; // a function body; `self` is a table for the instance
    // Lua expression the body's result must equal (`result` names it); empty: not checked.
    std::string check;
};

struct LuaTimes {
    std::map<int, double> seconds;   // best CPU seconds per program id
    std::vector<std::string> errors; // programs whose result was wrong, and what the script said
};

// The script RunLua runs: the programs' timing and checks, each program run runs + 1 times.
std::string LuaScript(const std::vector<LuaProgram>& programs, int runs);

// False when the interpreter could not run or failed; times and errors are filled as far as known.
bool RunLua(const char* lua, const std::vector<LuaProgram>& programs, int runs, LuaTimes* times);
} // namespace zvbench
