#include "Zorvane_CommandLine.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_ErrorText.h"
#include "Files/Physics/Physics_Main.h"
#include "Files/Runner/Runner_General.h"
#include "Files/Runner/Runner_Directories.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

char* g_CommandLine = nullptr;
bool g_RestartFlag = false;

bool g_DebugMode = false;
int32_t g_DebugFlags = 0;
bool g_InstructionTrace = false;
bool g_ExtensionTrace = false;
bool g_AudioDisabled = false;
bool g_Windowed = false;
bool g_CrashHandling = false;
bool g_FullDumps = false;
char* g_DumpDirectory = nullptr;
char* g_GameFilePath = nullptr;
char* g_ExitGameFile = nullptr;
char* g_DirectoryArgument = nullptr;
char* g_DebugSymbolPath = nullptr;
bool g_InputRecord = false;
bool g_InputPlayback = false;
char* g_InputFileName = nullptr;
bool g_SteamMode = false;
bool g_SoftwareRequested = false;
bool g_IntelRequested = false;
bool g_NetworkDebug = false;
bool g_VanillaGraphics = false;
bool g_NoFileDialog = false;
bool g_NoErrorDialogs = false;
bool g_NoSplash = false;
char* g_ProfileDumpFile = nullptr;
int32_t g_ProfileDumpFrames = 0;
bool g_SleepMarginGiven = false;
int32_t g_SleepMarginArgument = 0;
bool g_VertexBufferOverride = false;
int32_t g_VertexBufferMethod[2] = {1, 0};
bool g_VsyncOverride = false;
bool g_CompressTextures = false;
bool g_DirectInputDisabled = false;
bool g_RunTest = false;

namespace {
char s_argument[kCommandLineArgumentBytes];
// Set by NextArgument when the argument did not fit the buffer; the buffer then holds nothing.
bool s_argumentTooLong = false;
char* s_arguments[kCommandLineMaxArguments];
int32_t s_argumentCount = 0;

// The log file names handed to the console settings; only these copies are freed here.
char* s_outputFile = nullptr;
char* s_debugOutputFile = nullptr;

bool IsHelp(const char* argument)
{
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-help") == 0 ||
           std::strcmp(argument, "-h") == 0;
}

bool IsBlank(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

void ReplaceText(char** slot, const char* value)
{
    MemoryManager::Free(*slot);
    *slot = KKStrDup(value);
}

// Set once the list is full and that has been reported, so a long line gives one message.
bool s_listFullReported = false;

void FreeArguments()
{
    for (int32_t i = 0; i < s_argumentCount; ++i)
        MemoryManager::Free(s_arguments[i]);
    s_argumentCount = 0;
    s_listFullReported = false;
}

void KeepArgument(const char* text)
{
    if (s_argumentCount < kCommandLineMaxArguments) {
        s_arguments[s_argumentCount++] = KKStrDup(text);
        return;
    }
    if (!s_listFullReported)
        ErrorConsole->Output("Command line: more than %d arguments, from \"%s\" on they are not kept for "
                             "parameter_string\n",
                             kCommandLineMaxArguments, text);
    s_listFullReported = true;
}

// Decimal integer by the standard library's rules (leading blanks skipped, 0 without digits),
// clamped to the 32-bit range instead of overflowing.
int32_t ReadInteger(const char* text)
{
    errno = 0;
    long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

void SetLogFile(char** own, const char** setting, bool* enabled, const char* value)
{
    ReplaceText(own, value);
    *setting = *own;
    *enabled = true;
}

enum class ValueKind : uint8_t { None, Text, TextAndNumber };

struct CommandLineOption {
    const char* name;
    ValueKind kind;
    void (*apply)(const char* value, const char* number);
};

// In the order options are tried; the first equal name applies.
const CommandLineOption kOptions[] = {
    {"-debug", ValueKind::None,
     [](const char*, const char*) {
         if (g_GameFilePath != nullptr)
             return;
         g_DebugMode = true;
         g_DebugFlags = 2;
         Physics_InstallAssertHandler();
     }},
    {"-trace", ValueKind::None, [](const char*, const char*) { g_ScriptCallTrace = true; }},
    {"-vmtrace", ValueKind::None, [](const char*, const char*) { g_InstructionTrace = true; }},
    {"-ext", ValueKind::None, [](const char*, const char*) { g_ExtensionTrace = true; }},
    {"-noerrors", ValueKind::None, [](const char*, const char*) { g_ShowErrorDialogs = false; }},
    {"-oldexec", ValueKind::None, [](const char*, const char*) { g_ExecutionEnabled = false; }},
    {"-noaudio", ValueKind::None, [](const char*, const char*) { g_AudioDisabled = true; }},
    {"-inawindow", ValueKind::None, [](const char*, const char*) { g_Windowed = true; }},
    {"-minidump", ValueKind::None,
     [](const char*, const char*) {
         g_CrashHandling = true;
         g_FullDumps = false;
     }},
    {"-fullminidump", ValueKind::None,
     [](const char*, const char*) {
         g_CrashHandling = true;
         g_FullDumps = true;
     }},
    {"-outputdebugstring", ValueKind::None,
     [](const char*, const char*) { g_ConsoleSettings.outputDebugString = true; }},
    {"-minidumpdir", ValueKind::Text, [](const char* value, const char*) { ReplaceText(&g_DumpDirectory, value); }},
    {"-game", ValueKind::Text, [](const char* value, const char*) { ReplaceText(&g_GameFilePath, value); }},
    {"-exit", ValueKind::Text, [](const char* value, const char*) { ReplaceText(&g_ExitGameFile, value); }},
    {"-dir", ValueKind::Text, [](const char* value, const char*) { ReplaceText(&g_DirectoryArgument, value); }},
    {"-kkdebugpath", ValueKind::Text, [](const char* value, const char*) { ReplaceText(&g_DebugSymbolPath, value); }},
    {"-record", ValueKind::Text,
     [](const char* value, const char*) {
         g_InputRecord = true;
         ReplaceText(&g_InputFileName, value);
     }},
    {"-steam", ValueKind::None, [](const char*, const char*) { g_SteamMode = true; }},
    {"-software", ValueKind::None, [](const char*, const char*) { g_SoftwareRequested = true; }},
    {"-intel", ValueKind::None, [](const char*, const char*) { g_IntelRequested = true; }},
    {"-audiodebug", ValueKind::None, [](const char*, const char*) { g_DebugFlags |= 0x10; }},
    {"-networkdebug", ValueKind::None, [](const char*, const char*) { g_NetworkDebug = true; }},
    {"-vanillaGFX", ValueKind::None, [](const char*, const char*) { g_VanillaGraphics = true; }},
    {"-playback", ValueKind::Text,
     [](const char* value, const char*) {
         g_InputPlayback = true;
         ReplaceText(&g_InputFileName, value);
     }},
    {"-output", ValueKind::Text,
     [](const char* value, const char*) {
         SetLogFile(&s_outputFile, &g_ConsoleSettings.outputFile, &g_ConsoleSettings.outputEnabled, value);
     }},
    {"-debugoutput", ValueKind::Text,
     [](const char* value, const char*) {
         ErrorConsole = &DebugConsole;
         SetLogFile(&s_debugOutputFile, &g_ConsoleSettings.debugOutputFile, &g_ConsoleSettings.debugOutputEnabled,
                    value);
     }},
    {"-headless", ValueKind::None,
     [](const char*, const char*) {
         g_Headless = true;
         g_NoFileDialog = true;
         g_NoErrorDialogs = true;
         g_NoSplash = true;
         g_CrashHandling = true;
         g_FullDumps = false;
         g_AutomaticGC = false;
     }},
    {"-profiledump", ValueKind::TextAndNumber,
     [](const char* value, const char* number) {
         ReplaceText(&g_ProfileDumpFile, value);
         g_ProfileDumpFrames = ReadInteger(number);
     }},
    {"-sleepmargin", ValueKind::Text,
     [](const char* value, const char*) {
         g_SleepMarginGiven = true;
         g_SleepMarginArgument = ReadInteger(value);
     }},
    {"-multivb", ValueKind::None,
     [](const char*, const char*) {
         g_VertexBufferOverride = true;
         g_VertexBufferMethod[0] = 0;
     }},
    {"-novb", ValueKind::None,
     [](const char*, const char*) {
         g_VertexBufferOverride = true;
         g_VertexBufferMethod[1] = 1;
     }},
    {"-compresstextures", ValueKind::None, [](const char*, const char*) { g_CompressTextures = true; }},
    {"-manualvsync", ValueKind::None, [](const char*, const char*) { g_VsyncOverride = true; }},
    {"-nodirectinput", ValueKind::None, [](const char*, const char*) { g_DirectInputDisabled = true; }},
    {"-runTest", ValueKind::None, [](const char*, const char*) { g_RunTest = true; }},
};

const CommandLineOption* FindOption(const char* argument)
{
    for (const CommandLineOption& option : kOptions)
        if (std::strcmp(option.name, argument) == 0)
            return &option;
    return nullptr;
}

// The value argument of an option: its new position, and whether it is usable (an argument too
// long for the buffer is not).
int32_t ReadValue(int32_t position, const char* text, char* value, bool* usable)
{
    position = NextArgument(position, text);
    *usable = !s_argumentTooLong;
    std::memcpy(value, s_argument, sizeof s_argument);
    return position;
}
} // namespace

int32_t NextArgument(int32_t position, const char* text)
{
    s_argument[0] = '\0';
    s_argumentTooLong = false;
    if (text == nullptr || text[position] == '\0')
        return position;
    while (IsBlank(text[position]))
        ++position;
    if (text[position] == '\0')
        return position;

    int32_t length = 0;
    bool quoted = false;
    for (; text[position] != '\0' && (quoted || !IsBlank(text[position])); ++position) {
        if (text[position] == '"') {
            quoted = !quoted;
            continue;
        }
        // An argument longer than the buffer is read to its end so the next one starts right,
        // but it is not kept: a cut path or value would name something else.
        if (length < kCommandLineArgumentBytes - 1)
            s_argument[length++] = text[position];
        else
            s_argumentTooLong = true;
    }
    s_argument[length] = '\0';
    if (s_argumentTooLong) {
        s_argument[0] = '\0';
        ErrorConsole->Output("Command line: an argument longer than %d bytes is ignored\n",
                             kCommandLineArgumentBytes - 1);
        return position;
    }
    KeepArgument(s_argument);
    return position;
}

void ParseCommandLine(const char* text)
{
    g_ExecutionEnabled = true;
    g_DebugFlags = 0;
    g_DebugMode = false;
    g_ExtensionTrace = false;
    g_InputRecord = false;
    g_InputPlayback = false;
    g_AudioDisabled = false;
    g_Windowed = false;
    if (text == nullptr)
        return;
    FreeArguments();

    static char value[kCommandLineArgumentBytes];
    static char number[kCommandLineArgumentBytes];
    int32_t position = 0;
    bool first = true;
    while (text[position] != '\0') {
        position = NextArgument(position, text);
        const CommandLineOption* option = FindOption(s_argument);
        // The program's own path leads a command line from the system; a relaunch line starts with
        // its first option.
        const bool program = first && option == nullptr;
        first = false;
        if (option == nullptr) {
            if (!program && s_argument[0] != '\0' && !IsHelp(s_argument))
                CommandLine_Complain(std::string(s_argument[0] == '-' ? "unknown option " : "unexpected argument ") +
                                         s_argument + " is ignored (the game can read it with parameter_string)",
                                     false);
            continue;
        }
        bool usable = true;
        value[0] = number[0] = '\0';
        if (option->kind != ValueKind::None)
            position = ReadValue(position, text, value, &usable);
        if (option->kind == ValueKind::TextAndNumber) {
            bool numberUsable = true;
            position = ReadValue(position, text, number, &numberUsable);
            usable = usable && numberUsable;
        }
        if (!usable) {
            ErrorConsole->Output("Command line: option %s is ignored, its value is too long\n", option->name);
            continue;
        }
        option->apply(value, number);
    }
}

void RunnerPrepareRelaunch()
{
    // An empty "-exit" value names no game: there is nothing to play next.
    if (g_ExitGameFile == nullptr || g_ExitGameFile[0] == '\0')
        return;
    // The next game's errors are shown and kept again.
    Error_ResetAborted();

    // Sized to the file name, so no name the parse accepted is ever cut.
    static constexpr char kFormat[] = "-game \"%s\"";
    size_t size = std::strlen(g_ExitGameFile) + sizeof kFormat;
    auto* line = static_cast<char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
    std::snprintf(line, size, kFormat, g_ExitGameFile);
    MemoryManager::Free(g_CommandLine);
    g_CommandLine = line;

    LoadSave_RedirectFlag = false;
    g_RestartFlag = true;
    MemoryManager::Free(g_ExitGameFile);
    g_ExitGameFile = nullptr;
    // The save prefix and the game name are found again from the next game.
    ResetSaveDirectory();
    MemoryManager::Free(g_GeneralSettings.gameName);
    g_GeneralSettings.gameName = nullptr;
}

const char* CommandLine_Usage()
{
    return "usage: zorvane [-game FILE] [options]\n"
           "Plays a game data file: FILE, or \"data.win\" beside the program.\n"
           "  -game FILE            the game data file to play\n"
           "  -headless             load the game and start its first room, then stop without a frame\n"
           "  -profiledump FILE N   write the profiler's totals to FILE every N seconds (0: at the end only)\n"
           "  -output FILE          copy the output console to FILE\n"
           "  -debugoutput FILE     copy the debug console to FILE\n"
           "  -noaudio, -debug, -inawindow, ...  see the README for every option\n"
           "Exit codes: the game's own (game_end, 0 by default); 1 when the game fails to load or stops on\n"
           "an error; 2 when there is no game file to play.\n";
}

bool CommandLine_WantsHelp(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr && IsHelp(argv[i]))
            return true;
    return false;
}

void CommandLine_Complain(const std::string& text, bool withUsage)
{
    std::fprintf(stderr, "zorvane: %s\n", text.c_str());
    if (withUsage)
        std::fputs(CommandLine_Usage(), stderr);
    std::fflush(stderr);
}

int32_t ParameterCount()
{
    return s_argumentCount;
}

const char* ParameterString(int32_t index)
{
    if (index < 0 || index >= s_argumentCount)
        return "";
    return s_arguments[index];
}

void CommandLine_Reset()
{
    FreeArguments();
    char** texts[] = {&g_CommandLine,       &g_DumpDirectory,   &g_GameFilePath,  &g_ExitGameFile,
                      &g_DirectoryArgument, &g_DebugSymbolPath, &g_InputFileName, &g_ProfileDumpFile};
    for (char** text : texts) {
        MemoryManager::Free(*text);
        *text = nullptr;
    }
    if (g_ConsoleSettings.outputFile == s_outputFile) {
        g_ConsoleSettings.outputFile = nullptr;
        g_ConsoleSettings.outputEnabled = false;
    }
    if (g_ConsoleSettings.debugOutputFile == s_debugOutputFile) {
        g_ConsoleSettings.debugOutputFile = nullptr;
        g_ConsoleSettings.debugOutputEnabled = false;
    }
    MemoryManager::Free(s_outputFile);
    MemoryManager::Free(s_debugOutputFile);
    s_outputFile = s_debugOutputFile = nullptr;
    g_ConsoleSettings.outputDebugString = false;

    g_RestartFlag = false;
    g_DebugMode = false;
    g_DebugFlags = 0;
    g_ScriptCallTrace = g_InstructionTrace = g_ExtensionTrace = false;
    g_ShowErrorDialogs = true;
    g_ExecutionEnabled = true;
    g_AudioDisabled = g_Windowed = false;
    g_CrashHandling = g_FullDumps = false;
    g_InputRecord = g_InputPlayback = false;
    g_SteamMode = g_SoftwareRequested = g_IntelRequested = g_NetworkDebug = g_VanillaGraphics = false;
    g_Headless = g_NoFileDialog = g_NoErrorDialogs = g_NoSplash = false;
    g_AutomaticGC = true;
    g_ProfileDumpFrames = 0;
    g_SleepMarginGiven = false;
    g_SleepMarginArgument = 0;
    g_VertexBufferOverride = false;
    g_VertexBufferMethod[0] = 1;
    g_VertexBufferMethod[1] = 0;
    g_VsyncOverride = g_CompressTextures = g_DirectInputDisabled = g_RunTest = false;
}
