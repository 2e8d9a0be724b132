#include "Files/Runner/Runner_GameLoad.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/GameFile/GameFile_DebugInfo.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/IO/IniFile.h"
#include "Files/Runner/Runner_Chunks.h"
#include "Files/Runner/Runner_Directories.h"
#include "Files/Runner/Runner_GameFileCheck.h"
#include "Files/Runner/Runner_Ini.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/Support_OS_Files.h"
#include "Files/Variable/Variable_GlobalPaths.h"
#include "Host/Os/WholeFile.h"
#include "Host/Window/MessageBox.h"
#include "Platform/MemoryManager.h"
#include "Zorvane_CommandLine.h"

#include <cstdio>
#include <cstring>
#include <string>

IniFile* g_pOptionsIni = nullptr;

namespace {
constexpr size_t kPathBytes = 2048;
constexpr size_t kMessageBytes = 1024;

// The block g_pGameFile points into while a game file is loaded.
host::WholeFile s_gameFile;
// The block behind the debug-symbol tables: read like the game file, since a game's symbols and
// sources can be several times the size of its code.
host::WholeFile s_debugFile;
// The debug-symbol file found at load and not read yet, and its size and time then.
std::string s_debugPath;
host::FileStamp s_debugStamp;
// The game file's path: as asked for, then as resolved.
std::string s_gameFilePath;

// "options.ini" in the game file's directory, read into the settings; none without a separator.
void ReadSettingsFile(const std::string& path)
{
    ErrorConsole->Output("KKG Game launching. Game file: %s\n", path.c_str());
    size_t separator = path.find_last_of('/');
    if (separator == std::string::npos)
        separator = path.find_last_of('\\');
    if (separator == std::string::npos)
        return;
    std::string iniPath = path.substr(0, separator) + "/options.ini";
    ErrorConsole->Output("Checking if INIFile exists at %s\n", iniPath.c_str());
    if (!LoadSave_FileExists(iniPath.c_str()))
        return;
    ErrorConsole->Output("INIFile %s Exists, loading....\n", iniPath.c_str());
    char* text = LoadSave_ReadWholeFile(iniPath.c_str(), nullptr);
    if (text == nullptr)
        return;
    delete g_pOptionsIni;
    g_pOptionsIni = new IniFile();
    g_pOptionsIni->SetText(text);
    MemoryManager::Free(text);
    ReadIniSettings(g_pOptionsIni);
    LoadSave_Init(g_pOptionsIni);
}

// The debug-symbol file: the game path with the text from its last '.' replaced. Its line tables
// and sources are only needed for an error's position or by the debugger, and can be several times
// the size of the game file: it is read then (Runner_ReadDebugSymbols), not here.
void FindDebugSymbols(const std::string& path)
{
    DebugInfo_Clear();
    host::FreeWholeFile(s_debugFile);
    s_debugPath.clear();
    g_CodeTables.debugPending = false;
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos)
        return;
    std::string debugPath = path.substr(0, dot) + ".kkdebug";
    if (!LoadSave_BundleFileExists(debugPath.c_str()))
        return;
    char resolved[kPathBytes];
    LoadSave_ResolveBundlePath(resolved, sizeof resolved, debugPath.c_str());
    s_debugPath = resolved;
    s_debugStamp = host::StampOfFile(resolved);
    g_CodeTables.debugPending = true;
}

void ReportGameNotFound(const std::string& path)
{
    DebugConsole.Output("FAILED to load File %s\n", path.c_str());
    char message[kMessageBytes];
    std::snprintf(message, sizeof message, "Unable to find game!!: %s", path.c_str());
    // Without a display the terminal line that follows says the same.
    if (host::DisplayAvailable())
        Message_Box(message);
}

// The game file's path, or the open-file dialog's choice when none is given; empty when there is
// no game to play.
std::string GamePathOrChoice(const char* path)
{
    if (path != nullptr && path[0] != '\0')
        return path;
    char* chosen = g_NoFileDialog ? nullptr : ChooseGameFile();
    std::string choice = chosen != nullptr ? chosen : "";
    MemoryManager::Free(chosen);
    return choice;
}
} // namespace

bool RunnerLoadGame(const char* requested)
{
    ErrorConsole->Output("RunnerLoadGame: %s\n", requested != nullptr ? requested : "(null)");
    std::string path = GamePathOrChoice(requested);
    s_gameFilePath = path;
    if (path.empty()) {
        CommandLine_Complain("no game to play: there is no \"data.win\" beside the program and no -game FILE", true);
        g_ExitCode = EXIT_CODE_NO_GAME;
        return false;
    }

    // The game's folder is the bundle that its files are read from.
    if (const std::string problem = GameFile_OpenProblem(path.c_str()); !problem.empty()) {
        ReportGameNotFound(path);
        CommandLine_Complain("cannot open the game file " + path + ": " + problem, true);
        g_ExitCode = EXIT_CODE_NO_GAME;
        return false;
    }
    Variable_InitWorkingDirectory(path.c_str());
    SetDataDirectory(path.c_str());
    LoadSave_SetBundleDirectory(GetDataDirectory());
    LoadSave_SetWorkingDirectory(GetDataDirectory());

    char resolved[kPathBytes];
    if (LoadSave_BundleFileExists(path.c_str())) {
        LoadSave_ResolveBundlePath(resolved, sizeof resolved, path.c_str());
    } else {
        LoadSave_ResolveSavePath(resolved, sizeof resolved, path.c_str());
        ErrorConsole->Output("not in bundle\n");
        // Outside both areas the path stays as given, so that the failure names the file.
        if (resolved[0] == '\0' && path.size() < sizeof resolved)
            std::memcpy(resolved, path.c_str(), path.size() + 1);
    }
    ErrorConsole->Output("RunnerLoadGame() - %s\n", resolved);
    path = resolved;
    s_gameFilePath = path;

    ReadSettingsFile(path);
    FindDebugSymbols(path);

    ErrorConsole->Output("Reading File %s\n", path.c_str());
    host::FreeWholeFile(s_gameFile);
    s_gameFile = host::ReadWholeFile(path.c_str());
    g_pGameFile = s_gameFile.data;
    g_GameFileSize = static_cast<uint32_t>(s_gameFile.size);
    if (g_pGameFile == nullptr) {
        ReportGameNotFound(path);
        CommandLine_Complain("cannot read the game file " + path, false);
        g_ExitCode = 1;
        return false;
    }
    ErrorConsole->Output("Loaded File %s(%d)\n", path.c_str(), static_cast<int32_t>(g_GameFileSize));
    if (const std::string problem = GameFile_ContainerProblem(g_pGameFile, g_GameFileSize); !problem.empty()) {
        CommandLine_Complain(path + " is not a game data file: " + problem, false);
        g_ExitCode = 1;
        return false;
    }
    if (g_GameFileSize >= 4 && (std::memcmp(g_pGameFile, "FORM", 4) == 0 || std::memcmp(g_pGameFile, "MROF", 4) == 0))
        ErrorConsole->Output("IFF wad found\n");
    return true;
}

void Runner_ReadDebugSymbols()
{
    g_CodeTables.debugPending = false;
    const std::string path = std::move(s_debugPath);
    s_debugPath.clear();
    if (path.empty())
        return;
    // A file rebuilt since the load belongs to other code: its lines would point anywhere.
    if (host::StampOfFile(path.c_str()) != s_debugStamp) {
        DebugConsole.Output("Debug symbol file ignored: %s changed after the game was loaded\n", path.c_str());
        return;
    }
    s_debugFile = host::ReadWholeFile(path.c_str());
    if (s_debugFile.data == nullptr)
        return;
    if (!DebugInfo_ProcessChunks(s_debugFile.data, static_cast<uint32_t>(s_debugFile.size))) {
        host::FreeWholeFile(s_debugFile);
        return;
    }
    Code_AttachDebugSymbols();
}

const char* Runner_GameFilePath()
{
    return s_gameFilePath.c_str();
}

void FreeGameData()
{
    Variable_FreeCodeLocals();
    host::FreeWholeFile(s_gameFile);
    g_pGameFile = nullptr;
    g_GameFileSize = 0;
    s_gameFilePath.clear();
    host::FreeWholeFile(s_debugFile);
    s_debugPath.clear();
    g_CodeTables.debugPending = false;
    DebugInfo_Clear();
    delete g_pOptionsIni;
    g_pOptionsIni = nullptr;
    Runner_ClearChunkTables();
    Form_BeginLoad(nullptr, 0);
}

char* ChooseGameFile()
{
    char path[kPathBytes];
    return ChooseFileInto(nullptr, "All Files (*.*)|*.*", path, sizeof path) ? KKStrDup(path) : nullptr;
}

bool ChooseFileInto(void*, const char* filter, char* buffer, size_t bufferSize)
{
    if (buffer == nullptr || bufferSize == 0)
        return false;
    std::memset(buffer, 0, bufferSize);
    const char* chosen = OS_GetOpenFileName(filter, nullptr, nullptr, nullptr);
    if (chosen == nullptr || std::strlen(chosen) >= bufferSize)
        return false;
    std::memcpy(buffer, chosen, std::strlen(chosen) + 1);
    return true;
}
