// mkgame FOLDER [-o OUTPUT] [--format N]: builds a game data file from FOLDER/game.json and its
// ".zasm" files. OUTPUT defaults to FOLDER/data.win; the debug-symbol file, when the description asks
// for one, is written beside it with the extension ".kkdebug". --format replaces the description's
// format version (below 15: the older bytecode form).

#include "MkGame.h"
#include "MkGame_Builtins.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>

namespace {
const char* const kUsage =
    "usage: mkgame FOLDER [-o OUTPUT] [--format N]   builds FOLDER/game.json into OUTPUT (default FOLDER/data.win);\n"
    "       --format N replaces the description's format version (below 15: the older bytecode form)\n";

int Usage()
{
    std::cerr << kUsage;
    return 2;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

std::string DebugPath(const std::string& output)
{
    const size_t slash = output.find_last_of('/');
    const size_t dot = output.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? output.substr(0, dot) : output) + ".kkdebug";
}
} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    std::string output;
    std::optional<uint8_t> format;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (arg == "--format" && i + 1 < argc) {
            const std::string number = argv[++i];
            char* end = nullptr;
            const long value = std::strtol(number.c_str(), &end, 10);
            if (number.empty() || *end != '\0' || value < 1 || value > 255)
                return Usage();
            format = static_cast<uint8_t>(value);
        } else if (!arg.empty() && arg[0] != '-' && folder.empty()) {
            folder = arg;
        } else {
            return Usage();
        }
    }
    if (folder.empty())
        return Usage();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (output.empty())
        output = folder + "/data.win";

    MkGameOutput built;
    std::vector<std::string> errors;
    if (!MkGameBuild(folder, built, errors, format)) {
        for (const std::string& error : errors)
            std::cerr << error << "\n";
        return 1;
    }
    if (!WriteFile(output, built.game)) {
        std::cerr << "mkgame: cannot write " << output << "\n";
        return 1;
    }
    if (built.debugSymbols && !WriteFile(DebugPath(output), *built.debugSymbols)) {
        std::cerr << "mkgame: cannot write " << DebugPath(output) << "\n";
        return 1;
    }
    const size_t slash = output.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    for (const auto& [name, bytes] : built.sideFiles) {
        const std::string path = directory + name;
        if (!WriteFile(path, bytes)) {
            std::cerr << "mkgame: cannot write " << path << "\n";
            return 1;
        }
    }
    for (const auto& [name, caller] : built.builtinCalls)
        if (!MkGameIsBuiltin(name))
            std::cerr << "mkgame: warning: " << caller << " calls '" << name
                      << "', which is neither a script nor a built-in function of the engine\n";
    std::cout << "mkgame: wrote " << output << " (" << built.game.size() << " bytes)\n";
    return 0;
}
