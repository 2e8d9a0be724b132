/*
 * Keeps the game's directories and names in static strings and moves files whose names spell out
 * directories. Setters replace the strings, and getters return pointers to them, which stay good
 * only until the next set, reset or recomputation. The save prefix is worked out on demand from
 * the game name and the roaming flag, so both must be handed over first; once found, it stays as
 * it is until the reset.
 */
#include "Files/Runner/Runner_Directories.h"

#include "Files/Base/Console.h"
#include "Host/Crash/CrashHandler.h"
#include "Host/Entry/ModulePath.h"
#include "Host/Entry/UserFolders.h"
#include "Host/Entry/WorkingFiles.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr size_t kRenameNameBytes = 2048;

char* s_dataDirectory = nullptr;
char* s_programPath = nullptr;
char* s_savePrefix = nullptr;
char* s_gameName = nullptr;
bool s_roamingSave = false;

// The old string is freed before the new one is copied, so text must not point into it.
void Replace(char** slot, const char* text)
{
    MemoryManager::Free(*slot);
    *slot = KKStrDup(text);
}

// The game's name as one folder name: separators become '_', and so does every dot of a name made
// only of dots, so the name can never climb out of the data folder.
std::string FolderName(const char* gameName)
{
    // For example "../a" becomes ".._a", which is one harmless name, while ".." becomes "__".
    std::string name = gameName;
    bool onlyDots = true;
    for (char& c : name) {
        if (c == '/' || c == '\\')
            c = '_';
        onlyDots = onlyDots && c == '.';
    }
    if (onlyDots)
        name.assign(name.size(), '_');
    return name;
}
} // namespace

void SetDataDirectory(const char* gameFilePath)
{
    ResetDataDirectory();
    if (gameFilePath == nullptr || gameFilePath[0] == '\0')
        return;
    std::string path = gameFilePath;
    // A backslash counts only in a path without any '/'. "games/x/data.win" gives "games/x/", and
    // "/data.win" gives "/".
    size_t cut = path.rfind('/');
    if (cut == std::string::npos)
        cut = path.rfind('\\');
    // A bare file name lies in the current directory.
    std::string directory = cut == std::string::npos ? std::string(".") : path.substr(0, cut);
    directory += '/';
    s_dataDirectory = KKStrDup(directory.c_str());
}

const char* GetDataDirectory()
{
    return s_dataDirectory != nullptr ? s_dataDirectory : "";
}

void ResetDataDirectory()
{
    MemoryManager::Free(s_dataDirectory);
    s_dataDirectory = nullptr;
}

const char* GetProgramPath()
{
    if (s_programPath == nullptr)
        s_programPath = KKStrDup(host::GetModulePath().c_str());
    return s_programPath;
}

void SetSaveDirectoryGame(const char* gameName, bool roaming)
{
    Replace(&s_gameName, gameName);
    s_roamingSave = roaming;
}

const char* GetSaveDirectory()
{
    // An empty string stands for "not found yet", so callers never get null.
    if (s_savePrefix == nullptr)
        s_savePrefix = KKStrDup("");
    if (s_savePrefix[0] != '\0' || s_gameName == nullptr || s_gameName[0] == '\0')
        return s_savePrefix;
    std::string folder = host::GetUserDataFolder(s_roamingSave);
    // The prefix stays empty here, so the next call tries again.
    if (folder.empty())
        return s_savePrefix;
    if (folder.back() != '/')
        folder += '/';
    std::string prefix = folder + FolderName(s_gameName) + '/';
    // Frees the empty string that earlier calls returned; callers should ask again rather than
    // hold the pointer.
    Replace(&s_savePrefix, prefix.c_str());
    ErrorConsole->Output("SavePrePend = %s\n", s_savePrefix);
    host::SetCrashSaveDirectory(s_savePrefix);
    return s_savePrefix;
}

void ResetSaveDirectory()
{
    MemoryManager::Free(s_savePrefix);
    MemoryManager::Free(s_gameName);
    s_savePrefix = KKStrDup("");
    s_gameName = nullptr;
    s_roamingSave = false;
    host::SetCrashSaveDirectory(nullptr);
}

bool RenameAtFile(const char* name)
{
    // The name must be shorter than the limit, so 2047 bytes is the longest accepted.
    if (name == nullptr || std::strchr(name, '@') == nullptr || std::strlen(name) >= kRenameNameBytes ||
        !host::IsMovableFile(name))
        return false;
    std::vector<std::string> parts;
    std::string part;
    for (const char* c = name;; ++c) {
        if (*c == '@' || *c == '\0') {
            // An empty part would make the path absolute or leave a level out; "." and ".." would
            // lead out of or around the working directory.
            if (part.empty() || part == "." || part == "..")
                return false;
            parts.push_back(part);
            part.clear();
            if (*c == '\0')
                break;
        } else
            part += *c;
    }
    return host::MoveIntoDirectories(name, parts);
}

void RenameAtFiles()
{
    // A refused file stays where it is and does not stop the pass.
    for (const std::string& name : host::ListMovableFilesWith('@'))
        RenameAtFile(name.c_str());
}
