/*
 * Picks the user's data or configuration folder from the environment, falling back to a fixed
 * subfolder of the home directory. It only builds the path and creates nothing.
 */
#include "Host/Entry/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace host {
namespace {
std::string HomeDirectory()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    // sysconf gives -1 when it has no fixed limit, hence the 16384 fallback.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry;
    passwd* found = nullptr;
    // A user without an entry yields 0 with found left null, so both are tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return std::string();
    return found->pw_dir;
}
} // namespace

std::string GetUserDataFolder(bool roaming)
{
    const char* variable = std::getenv(roaming ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
    if (variable != nullptr && variable[0] == '/')
        return variable;
    std::string home = HomeDirectory();
    if (home.empty())
        return home;
    if (home.back() != '/')
        home += '/';
    return home + (roaming ? ".config" : ".local/share");
}
} // namespace host
