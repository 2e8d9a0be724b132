#include "Host/Os/OptionalModule.h"

#include "Host/Entry/ModulePath.h"
#include "Host/Os/Library.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

namespace host {
namespace {
std::mutex g_lock;

// One attempt to load a module: the library, or null and why it could not be loaded.
struct Attempt {
    void* library = nullptr;
    std::string failure;
};

// Every module tried so far, by file name. A module is tried once a run: a missing one stays missing
// (its error is given again), and a loaded one is never unloaded, since its code may still be running.
std::map<std::string, Attempt>& Attempts()
{
    static std::map<std::string, Attempt> attempts;
    return attempts;
}

// The module's path made absolute and free of links, or empty when it is not there.
std::string ResolvedIfPresent(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

void* Load(const std::string& fileName, std::string* error)
{
    const std::string executable = GetModulePath();
    const size_t slash = executable.rfind('/');
    if (slash == std::string::npos) {
        *error = "the executable's folder is not known";
        return nullptr;
    }
    const std::string folder = executable.substr(0, slash);
    const std::string places[] = {folder + "/" + fileName, folder + "/../lib/zorvane/" + fileName};
    for (const std::string& place : places) {
        const std::string path = ResolvedIfPresent(place);
        if (path.empty())
            continue;
        std::string reason;
        if (void* library = LibraryLoad(path.c_str(), &reason))
            return library;
        *error = "the module " + path + " could not be loaded: " + reason;
        return nullptr;
    }
    *error = "the module " + fileName + " is not installed (looked in " + places[0] + " and " + places[1] + ")";
    return nullptr;
}
} // namespace

void* OptionalModuleEntry(const char* fileName, const char* entryName, std::string* error)
{
    std::string reason;
    void* entry = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        auto [found, first] = Attempts().try_emplace(fileName);
        Attempt& attempt = found->second;
        if (first)
            attempt.library = Load(fileName, &attempt.failure);
        if (attempt.library != nullptr) {
            entry = LibrarySymbol(attempt.library, entryName);
            if (entry == nullptr)
                reason = std::string("the module ") + fileName + " has no entry " + entryName;
        } else {
            reason = attempt.failure;
        }
    }
    if (entry == nullptr && error != nullptr)
        *error = reason;
    return entry;
}
} // namespace host
