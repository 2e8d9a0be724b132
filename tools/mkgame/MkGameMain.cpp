// mkgame FOLDER [-o OUTPUT] [--format N]: builds a game data file from FOLDER/game.json and its
// ".zasm" files. OUTPUT defaults to FOLDER/data.win; the debug-symbol file, when the description asks
// for one, is written beside it with the extension ".kkdebug". --format replaces the description's
// format version (below 15: the older bytecode form). --run then plays the game with zorvane,
// passing it the arguments after "--".

#include "MkGame.h"
#include "MkGame_Builtins.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {
const char* const kUsage =
    "usage: mkgame FOLDER [-o OUTPUT] [--format N] [--run [-- ARGS]]   builds FOLDER/game.json into OUTPUT (default "
    "FOLDER/data.win);\n"
    "       --format N replaces the description's format version (below 15: the older bytecode form);\n"
    "       --run then plays it with zorvane (beside mkgame, else the build's, else on PATH), passing it ARGS\n"
    "       mkgame --builtins [-o FILE]   writes the reference of every built-in function, variable and named\n"
    "                                     constant\n"
    "A first game: tools/mkgame/TUTORIAL.md; every key of game.json: tools/mkgame/README.md.\n";

// Says what is wrong with the arguments, then how they go.
int Usage(const std::string& problem)
{
    std::cerr << "mkgame: " << problem << "\n" << kUsage;
    return 2;
}

// Writes the bytes to path; false, after saying why on standard error, when it cannot.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (out.flush())
        return true;
    const int error = errno;
    std::cerr << "mkgame: cannot write " << path << " (" << (error != 0 ? std::strerror(error) : "write failed")
              << ")\n";
    return false;
}

std::string DebugPath(const std::string& output)
{
    const size_t slash = output.find_last_of('/');
    const size_t dot = output.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? output.substr(0, dot) : output) + ".kkdebug";
}

// The runner installed beside this mkgame (bin/), or built beside it (build/tools/mkgame and
// build/src/zorvane), else "zorvane" for the search of PATH.
std::string RunnerPath()
{
    std::vector<char> self(4096);
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length > 0) {
        std::string path(self.data(), static_cast<size_t>(length));
        path = path.substr(0, path.find_last_of('/'));
        for (const std::string& sibling : {path + "/zorvane", path.substr(0, path.find_last_of('/')) + "/src/zorvane"})
            if (access(sibling.c_str(), X_OK) == 0)
                return sibling;
    }
    return "zorvane";
}

// A large game's build takes hundreds of megabytes of fresh heap, each small page of which stops it
// at a fault; on huge pages it faults about a twentieth as often. The C library reads the setting
// that asks for them once, when the process starts: without it, mkgame starts itself again with it
// added. Called only for a build: a build that then plays the game (--run) is left as it is, so
// that the runner starts as it always does, and nothing else mkgame does wants the heap. Returns
// when the setting is there or the process cannot start again.
void StartWithHugePageHeap(char** argv)
{
    constexpr const char* kSetting = "glibc.malloc.hugetlb=1";
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables != nullptr && std::strstr(tunables, "glibc.malloc.hugetlb") != nullptr)
        return;
    const std::string value =
        tunables != nullptr && tunables[0] != '\0' ? std::string(tunables) + ":" + kSetting : std::string(kSetting);
    if (setenv("GLIBC_TUNABLES", value.c_str(), 1) == 0)
        execv("/proc/self/exe", argv);
}

// Replaces this process with the runner playing the game; returns only when it cannot start.
int Play(const std::string& game, const std::vector<std::string>& extra)
{
    const std::string runner = RunnerPath();
    std::vector<std::string> args = {runner, "-game", game};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::cout.flush();
    execvp(argv[0], argv.data());
    std::cerr << "mkgame: cannot start " << runner << " (build the zorvane target, or put it on PATH)\n";
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    std::string output;
    std::optional<uint8_t> format;
    bool run = false;
    bool builtins = false;
    std::vector<std::string> runArgs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--" && run) {
            runArgs.assign(argv + i + 1, argv + argc);
            break;
        }
        if (arg == "--run") {
            run = true;
        } else if (arg == "--builtins") {
            builtins = true;
        } else if ((arg == "-o" || arg == "--format") && i + 1 == argc) {
            return Usage(arg + " needs a value after it");
        } else if (arg == "-o") {
            output = argv[++i];
        } else if (arg == "--format") {
            const std::string number = argv[++i];
            char* end = nullptr;
            const long value = std::strtol(number.c_str(), &end, 10);
            if (number.empty() || *end != '\0' || value < 1 || value > 255)
                return Usage("--format takes a version from 1 to 255, not '" + number + "'");
            format = static_cast<uint8_t>(value);
        } else if (!arg.empty() && arg[0] != '-' && folder.empty()) {
            folder = arg;
        } else if (!arg.empty() && arg[0] != '-') {
            return Usage("one game folder at a time: " + folder + " and " + arg);
        } else {
            return Usage("unknown option '" + arg + "'" +
                         (arg == "--" ? " (the runner's arguments follow --run --)" : ""));
        }
    }
    if (builtins) {
        const std::string reference = MkGameBuiltinReference();
        if (output.empty()) {
            std::cout << reference;
            return 0;
        }
        return WriteFile(output, std::vector<uint8_t>(reference.begin(), reference.end())) ? 0 : 1;
    }
    if (folder.empty())
        return Usage("no game folder given");
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (output.empty())
        output = folder + "/data.win";
    if (!run)
        StartWithHugePageHeap(argv);

    MkGameOutput built;
    built.gamePath = output;
    built.debugPath = DebugPath(output);
    std::vector<std::string> errors;
    if (!MkGameBuild(folder, built, errors, format)) {
        for (const std::string& error : errors)
            std::cerr << error << "\n";
        return 1;
    }
    for (const std::string& note : built.notes)
        std::cerr << note << "\n";
    const size_t slash = output.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    for (const auto& [name, bytes] : built.sideFiles) {
        const std::string path = directory + name;
        if (!WriteFile(path, bytes))
            return 1;
    }
    std::cout << "mkgame: wrote " << output << " (" << built.gameSize << " bytes)\n";
    return run ? Play(output, runArgs) : 0;
}
