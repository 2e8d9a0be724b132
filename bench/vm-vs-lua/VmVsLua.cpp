// vm_vs_lua: runs the interpreter's benchmark programs in Zorvane's interpreter and the same
// algorithms in Lua 5.4, side by side in one run, and prints the time of each and the ratio
// zorvane/lua. Each side reports its best of several runs after a warm-up run.
//
//   vm_vs_lua [runs] [lua executable]    (defaults: 5, /usr/bin/lua5.4)
//   vm_vs_lua --once <program index>     (one run of one program, no Lua: for instruction counting)
#include "Programs.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

extern char** environ;

namespace {
double BestZorvane(zvbench::Programs& programs, const zvbench::Program& program, int runs)
{
    programs.Run(program);
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        programs.Run(program);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// One Lua script timing every program: a line "<index> <seconds>" per program.
std::string LuaScript(const std::vector<zvbench::Program>& all, int runs)
{
    std::ostringstream script;
    script << "local runs = " << runs << "\n";
    for (size_t i = 0; i < all.size(); ++i) {
        script << "do\n  local function program(self)\n"
               << all[i].lua << "  end\n"
               << "  program({})\n  local best = math.huge\n"
               << "  for r = 1, runs do\n    local t = os.clock()\n    program({})\n"
               << "    best = math.min(best, os.clock() - t)\n  end\n"
               << "  io.write(" << i << ", ' ', string.format('%.9f', best), '\\n')\nend\n";
    }
    return script.str();
}

// Runs the interpreter on the script (argv only, no shell); false when it cannot run or fails.
bool RunLua(const char* lua, const std::string& script, std::map<int, double>* seconds)
{
    char path[] = "/tmp/vm_vs_lua_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return false;
    const bool written = write(fd, script.data(), script.size()) == ssize_t(script.size());
    close(fd);
    int pipeFds[2];
    if (!written || pipe(pipeFds) != 0) {
        unlink(path);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char* argv[] = {const_cast<char*>(lua), path, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, lua, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = read(pipeFds[0], buffer, sizeof(buffer))) > 0;)
        output.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    if (spawned == 0)
        waitpid(pid, &status, 0);
    unlink(path);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    std::istringstream lines(output);
    int index = 0;
    double value = 0;
    while (lines >> index >> value)
        (*seconds)[index] = value;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--once") == 0) {
        zvbench::Programs programs;
        const size_t index = size_t(std::atoi(argv[2]));
        if (index >= programs.All().size())
            return 1;
        programs.Run(programs.All()[index]);
        return 0;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const char* lua = argc > 2 ? argv[2] : "/usr/bin/lua5.4";
    zvbench::Programs programs;
    const auto& all = programs.All();

    std::map<int, double> luaSeconds;
    const bool luaRan = RunLua(lua, LuaScript(all, runs), &luaSeconds);
    if (!luaRan)
        std::fprintf(stderr, "vm_vs_lua: could not run %s; only Zorvane's times follow\n", lua);

    std::printf("%-22s %12s %12s %10s %14s\n", "program", "zorvane ms", "lua ms", "ratio", "zorvane instr/s");
    bool complete = luaRan;
    for (size_t i = 0; i < all.size(); ++i) {
        const double zorvane = BestZorvane(programs, all[i], runs);
        const auto found = luaSeconds.find(int(i));
        const double instructionRate = double(all[i].instructions) / zorvane;
        if (found != luaSeconds.end() && found->second > 0) {
            std::printf("%-22s %12.2f %12.2f %10.2f %13.0fM\n", all[i].name, zorvane * 1e3, found->second * 1e3,
                        zorvane / found->second, instructionRate / 1e6);
        } else {
            complete = false;
            std::printf("%-22s %12.2f %12s %10s %13.0fM\n", all[i].name, zorvane * 1e3, "-", "-",
                        instructionRate / 1e6);
        }
    }
    return complete ? 0 : 1;
}
