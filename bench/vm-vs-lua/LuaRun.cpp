/*
 * Runs the Lua side of the comparison in a separate interpreter process. LuaScript joins the
 * programs into one script, Spawn runs it from a temporary file and collects its standard output
 * through a pipe, and RunLua sorts the lines into times and errors by program id.
 */
#include "LuaRun.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

extern char** environ;

namespace zvbench {
// A line "<id> <seconds>" per program, or "<id> wrong <result>" when a result is not the known one.
std::string LuaScript(const std::vector<LuaProgram>& programs, int runs)
{
    std::ostringstream script;
    script << "local runs = " << runs << "\n";
    for (const LuaProgram& program : programs) {
        // Each program sits in its own do block, so the local names do not clash.
        script << "do\n  local function program(self)\n"
               << program.body << "  end\n"
               << "  local function check(result)\n";
        if (!program.check.empty())
            script << "    if not (" << program.check << ") then return false end\n";
        // The first call is a warm-up, checked but not timed. One wrong result keeps good false
        // for the remaining runs.
        script << "    return true\n  end\n"
               << "  local result = program({})\n  local good = check(result)\n  local best = math.huge\n"
               << "  for r = 1, runs do\n    local t = os.clock()\n    result = program({})\n"
               << "    best = math.min(best, os.clock() - t)\n    good = good and check(result)\n  end\n"
               << "  if good then io.write(" << program.id << ", ' ', string.format('%.9f', best), '\\n')\n"
               << "  else io.write(" << program.id << ", ' wrong ', tostring(result), '\\n') end\nend\n";
    }
    return script.str();
}

namespace {
bool Spawn(const char* lua, const std::string& script, std::string* output)
{
    // mkstemp writes the real name into this array, so it must be modifiable.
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
    // The parent must drop its write end, or the read loop would never see the end of the output.
    close(pipeFds[1]);
    char buffer[4096];
    // Reads to the end before waiting: a child blocked on a full pipe would never exit.
    for (ssize_t n; spawned == 0 && (n = read(pipeFds[0], buffer, sizeof(buffer))) > 0;)
        output->append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    if (spawned == 0)
        waitpid(pid, &status, 0);
    // Removed only after the child has ended, since it opens the script by name.
    unlink(path);
    return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

bool RunLua(const char* lua, const std::vector<LuaProgram>& programs, int runs, LuaTimes* times)
{
    std::string output;
    const bool ran = Spawn(lua, LuaScript(programs, runs), &output);
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        int id = 0;
        std::string value;
        if (!(words >> id >> value))
            continue;
        if (value == "wrong") {
            std::string rest;
            // The rest keeps its leading space: "3 wrong 5" becomes "lua program 3 returned 5".
            std::getline(words, rest);
            times->errors.push_back("lua program " + std::to_string(id) + " returned" + rest);
        } else {
            times->seconds[id] = std::stod(value);
        }
    }
    // Lines received before a failure have still been stored in *times.
    return ran;
}
} // namespace zvbench
