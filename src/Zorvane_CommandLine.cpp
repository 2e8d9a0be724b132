/*
 * Turns the runner's command line text into global settings and keeps the separate arguments for
 * parameter_string. ParseCommandLine walks the text with NextArgument, which leaves one unquoted
 * argument at a time in a shared static buffer and adds it to the argument list. It looks the
 * argument up in a table of options, copies out any value that follows, and lets the table entry's
 * function write the setting. Arguments that match no option are gathered and reported on standard
 * error. The help text comes from the same table. CommandLine_Reset belongs after the last pass,
 * because it frees the texts the settings point at.
 */
#include "Zorvane_CommandLine.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_ErrorText.h"
#include "Files/IO/IO_Http.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/LoadSave_Unzip.h"
#include "Host/Http/HttpTransfer.h"
#include "Host/Os/Clock.h"
#include "Platform/MemoryManager.h"
#include <ZorvaneVersion.h> // generated into the build tree

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

// Parsed again at the start of each pass of the restart loop, so it has to outlive a pass.
// CommandLine_Reset frees it through MemoryManager.
char* g_CommandLine = nullptr;
// Cleared at the start of each pass. Zorvane_Main runs another pass when it is true at the end of
// one.
bool g_RestartFlag = false;

namespace {
constexpr const char* kHelpPointer = "zorvane: \"zorvane --help\" lists the options\n";

// Result buffer of NextArgument, overwritten by its next call. Text needed beyond that has to be
// copied first, as ReadValue and KeepArgument do.
char s_argument[kCommandLineArgumentBytes];
// Set by NextArgument when the argument did not fit the buffer; the buffer then holds nothing.
bool s_argumentTooLong = false;
// Owned copies. Slots at or past s_argumentCount may hold freed pointers, so the count has to
// bound each access.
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

// Control characters count as blanks along with the space. The terminator, 0, does not, which is
// what stops the loops that skip blanks at the end of the text. Bytes from 128 up count as text,
// so UTF-8 names are not split.
bool IsBlank(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

// Makes the slot own a copy of value. The old text is freed before the copy is made, so value must
// not point into the slot's own text.
void ReplaceText(char** slot, const char* value)
{
    MemoryManager::Free(*slot);
    *slot = KKStrDup(value);
}

// Set once the list is full and that has been reported, so a long line gives one message.
bool s_listFullReported = false;

// Pointers handed out earlier by ParameterString dangle after this. Clearing the report flag lets
// the next line that is too long give its message again.
void FreeArguments()
{
    for (int32_t i = 0; i < s_argumentCount; ++i)
        MemoryManager::Free(s_arguments[i]);
    s_argumentCount = 0;
    s_listFullReported = false;
}

// Keeps the first kCommandLineMaxArguments arguments and drops later ones. The message names the
// first one dropped. Dropping affects parameter_string alone: the parser works from s_argument, so
// options past the limit still apply.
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
    // Text after the digits is ignored, so "12abc" gives 12. "5000000000" is clamped to
    // 2147483647, and an empty value gives 0.
    long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A count for one of the runner's own limits: decimal digits alone, at most INT32_MAX. Anything else
// is reported and leaves the setting as it was.
bool ReadCount(const char* option, const char* value, int32_t* count)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would make a
    // good number look bad.
    errno = 0;
    const long read = std::strtol(value, &end, 10);
    // The first-digit test rejects what strtol itself would accept or skip: a sign, leading
    // blanks, an empty value. The test of end rejects "12x", and errno catches numbers too big for
    // long. "007" passes as 7.
    if (value[0] >= '0' && value[0] <= '9' && *end == '\0' && errno == 0 && read <= INT32_MAX) {
        *count = static_cast<int32_t>(read);
        return true;
    }
    CommandLine_Complain(std::string(option) + " takes a whole number, not \"" + value + "\"; the option is ignored",
                         false);
    return false;
}

// The option that sets one of those limits in bytes from a count of MiB.
template <const char* option, typename Bytes, Bytes* limit> void SetMiBLimit(const char* value, const char*)
{
    // The count is widened to the limit's type before the shift, since in 32 bits 2048 MiB would
    // already overflow. "128" gives 134217728 bytes, and the largest count stays below 2^51. A
    // rejected count leaves the limit unchanged.
    if (int32_t mib = 0; ReadCount(option, value, &mib))
        *limit = Bytes(mib) << 20;
}
// Named arrays, because a string literal cannot be a template argument. The table below uses the
// same arrays as option names, so a complaint names the option as it was typed.
constexpr char kUnzipLimit[] = "-unziplimit";
constexpr char kFileLimit[] = "-filelimit";
constexpr char kHttpLimit[] = "-httplimit";
constexpr char kHttpBudget[] = "-httpbudget";

// The setting borrows the pointer that own holds. Both change together here, so a repeated option
// does not leave the setting on the freed name.
void SetLogFile(char** own, const char** setting, bool* enabled, const char* value)
{
    ReplaceText(own, value);
    *setting = *own;
    *enabled = true;
    // A log file also turns on the engine's own lines, as -verbose does.
    g_ConsoleSettings.showDiagnostics = true;
}

// Tells the parser how many arguments after the option belong to it: none, one or two. They are
// consumed even when they look like options.
enum class ValueKind : uint8_t { None, Text, TextAndNumber };

struct CommandLineOption {
    // Compared exactly, including case; a different case yields no more than a hint.
    const char* name;
    ValueKind kind;
    // Both pointers refer to the parser's reused buffers, so a function that keeps the text must
    // copy it. Neither is null: a part the option does not take arrives as an empty string.
    void (*apply)(const char* value, const char* number);
    // An empty string, not null, for options without a value, since CommandLine_Usage tests its
    // first character.
    const char* values; // the value names that "--help" shows after the option
    const char* help;   // one line for "--help"
};

// In the order options are tried; the first equal name applies.
const CommandLineOption kOptions[] = {
    {"-debug", ValueKind::None,
     [](const char*, const char*) {
         // The path may come from an earlier -game or from a "data.win" that FindGameBesideProgram
         // found before parsing. Either one makes this option do nothing.
         if (g_GameFilePath != nullptr)
             return;
         g_DebugMode = true;
         // Assigned, while -audiodebug ORs its bit in: -debug followed by -audiodebug gives 0x12,
         // the opposite order gives 2.
         g_DebugFlags = 2;
     },
     "", "debug mode (the debug overlay); counts only before -game"},
    {"-trace", ValueKind::None, [](const char*, const char*) { g_ScriptCallTrace = true; }, "",
     "print \"script call = NAME\" for every script call, on the debug console (see -verbose)"},
    {"-vmtrace", ValueKind::None, [](const char*, const char*) { g_InstructionTrace = true; }, "",
     "accepted for compatibility; no effect (the interpreter keeps no instruction trace)"},
    {"-ext", ValueKind::None, [](const char*, const char*) { g_ExtensionTrace = true; }, "",
     "call no native extension function of a plain symbol (each gives 0)"},
    {"-noerrors", ValueKind::None, [](const char*, const char*) { g_ShowErrorDialogs = false; }, "",
     "show no error dialog until the game file loads (its settings show them again); errors are still printed"},
    {"-oldexec", ValueKind::None, [](const char*, const char*) { g_ExecutionEnabled = false; }, "",
     "run no game code at all (load and draw only)"},
    {"-noaudio", ValueKind::None, [](const char*, const char*) { g_AudioDisabled = true; }, "",
     "play no sound and load no audio groups"},
    // Test tooling: the runner hands the file to the null device (Runner_ApplyStartFlags).
    {"-audiorender", ValueKind::Text, [](const char* value, const char*) { ReplaceText(&g_AudioRenderFile, value); },
     "FILE", "mix the sound on the null device into FILE (raw 16-bit stereo, 48 kHz)"},
    {"-inawindow", ValueKind::None, [](const char*, const char*) { g_Windowed = true; }, "",
     "start in a window even when the game asks for fullscreen"},
    {"-minidump", ValueKind::None,
     [](const char*, const char*) {
         g_CrashHandling = true;
         // Written explicitly so that the later of -minidump and -fullminidump decides the size of
         // the report.
         g_FullDumps = false;
     },
     "", "on a crash print the running script's frames and write a report (.dmp)"},
    {"-fullminidump", ValueKind::None,
     [](const char*, const char*) {
         g_CrashHandling = true;
         g_FullDumps = true;
     },
     "", "as -minidump, with a fuller report"},
    {"-outputdebugstring", ValueKind::None,
     [](const char*, const char*) { g_ConsoleSettings.outputDebugString = true; }, "",
     "copy console text to standard error"},
    {"-verbose", ValueKind::None, [](const char*, const char*) { g_ConsoleSettings.showDiagnostics = true; }, "",
     "show the engine's own lines on standard output (the debug console: diagnostics, built-ins' warnings)"},
    {"-minidumpdir", ValueKind::Text, [](const char* value, const char*) { ReplaceText(&g_DumpDirectory, value); },
     "DIR", "the folder for crash reports (default: the save folder)"},
    {"-game", ValueKind::Text, [](const char* value, const char*) { ReplaceText(&g_GameFilePath, value); }, "FILE",
     "the game data file to play (default: \"data.win\" beside the program)"},
    {"-exit", ValueKind::Text, [](const char* value, const char*) { ReplaceText(&g_ExitGameFile, value); }, "FILE",
     "play the game FILE once this one ends"},
    {"-dir", ValueKind::Text, [](const char* value, const char*) { ReplaceText(&g_DirectoryArgument, value); }, "DIR",
     "accepted for compatibility; no effect"},
    {"-kkdebugpath", ValueKind::Text, [](const char* value, const char*) { ReplaceText(&g_DebugSymbolPath, value); },
     "FILE", "accepted for compatibility; no effect (the .kkdebug file beside the game is read)"},
    {"-record", ValueKind::Text,
     [](const char* value, const char*) {
         g_InputRecord = true;
         // Shared with -playback, so the last of the two options on the line names the file for
         // both.
         ReplaceText(&g_InputFileName, value);
     },
     "FILE", "record the input of the play into FILE, in the save area"},
    {"-steam", ValueKind::None, [](const char*, const char*) { g_SteamMode = true; }, "",
     "Steam mode (only switches the Steam built-ins on; there is no Steam client)"},
    {"-software", ValueKind::None, [](const char*, const char*) { g_SoftwareRequested = true; }, "",
     "accepted for compatibility; no effect (the renderer is OpenGL 4.5)"},
    {"-intel", ValueKind::None, [](const char*, const char*) { g_IntelRequested = true; }, "",
     "accepted for compatibility; no effect"},
    {"-audiodebug", ValueKind::None, [](const char*, const char*) { g_DebugFlags |= 0x10; }, "",
     "audio diagnostics on the console"},
    {"-networkdebug", ValueKind::None, [](const char*, const char*) { g_NetworkDebug = true; }, "",
     "hex dump of what the game's sockets send and receive, on the debug console (see -verbose)"},
    {"-debugremote", ValueKind::None, [](const char*, const char*) { g_DebuggerRemote = true; }, "",
     "let the debugger listen on the address the game's options.ini names (else 127.0.0.1 only)"},
    {"-waitfordebugger", ValueKind::None, [](const char*, const char*) { g_WaitForDebugger = true; }, "",
     "a game whose debugger is on waits at start until the editor connects"},
    {kUnzipLimit, ValueKind::Text, SetMiBLimit<kUnzipLimit, uint64_t, &g_UnzipLimitBytes>, "MIB",
     "the most one zip_unzip writes in all, in MiB (default 4096)"},
    {kFileLimit, ValueKind::Text, SetMiBLimit<kFileLimit, int64_t, &g_FileReadLimitBytes>, "MIB",
     "the largest file that file_text_*, file_bin_* and ini_open read, in MiB (default 128)"},
    {"-vanillaGFX", ValueKind::None, [](const char*, const char*) { g_VanillaGraphics = true; }, "",
     "accepted for compatibility; no effect"},
    {"-playback", ValueKind::Text,
     [](const char* value, const char*) {
         g_InputPlayback = true;
         ReplaceText(&g_InputFileName, value);
     },
     "FILE", "replay the input recorded in FILE (beside the game, else in the save area)"},
    {"-output", ValueKind::Text,
     [](const char* value, const char*) {
         SetLogFile(&s_outputFile, &g_ConsoleSettings.outputFile, &g_ConsoleSettings.outputEnabled, value);
     },
     "FILE", "copy the output console to FILE, and show the engine's own lines"},
    {"-debugoutput", ValueKind::Text,
     [](const char* value, const char*) {
         // Switched before the log is set up, so later parser messages already go to the debug
         // console. Startup sees this pointer and leaves it in place; Zorvane_Main restores the
         // original console at the end.
         ErrorConsole = &DebugConsole;
         SetLogFile(&s_debugOutputFile, &g_ConsoleSettings.debugOutputFile, &g_ConsoleSettings.debugOutputEnabled,
                    value);
     },
     "FILE", "copy the debug console to FILE, and show the engine's own lines"},
    {"-headless", ValueKind::None,
     [](const char*, const char*) {
         g_Headless = true;
         g_NoFileDialog = true;
         g_NoErrorDialogs = true;
         g_NoSplash = true;
         g_CrashHandling = true;
         // Replaces the choice of an earlier -fullminidump; one that comes after -headless still
         // wins.
         g_FullDumps = false;
         g_AutomaticGC = false;
     },
     "",
     "load the game and start its first room, then stop before the first frame, with no window (a game "
     "plays its frames without a display when none is offered: they are drawn off-screen)"},
    {"-profiledump", ValueKind::TextAndNumber,
     [](const char* value, const char* number) {
         ReplaceText(&g_ProfileDumpFile, value);
         // With the number left out the text is empty and reads as 0, which means a dump at the
         // end only.
         g_ProfileDumpFrames = ReadInteger(number);
     },
     "FILE N", "write the profiler's totals to FILE every N seconds (0: at the end only)"},
    {"-sleepmargin", ValueKind::Text,
     [](const char* value, const char*) {
         g_SleepMarginGiven = true;
         g_SleepMarginArgument = ReadInteger(value);
         Timing_SetSleepMargin(g_SleepMarginArgument);
     },
     "MS", "the sleep margin: how long before a deadline sleeping gives way to waiting (ms)"},
    {"-multivb", ValueKind::None,
     [](const char*, const char*) {
         g_VertexBufferOverride = true;
         g_VertexBufferMethod[0] = 0;
     },
     "", "accepted for compatibility; no effect"},
    {"-novb", ValueKind::None,
     [](const char*, const char*) {
         g_VertexBufferOverride = true;
         g_VertexBufferMethod[1] = 1;
     },
     "", "accepted for compatibility; no effect"},
    {"-compresstextures", ValueKind::None, [](const char*, const char*) { g_CompressTextures = true; }, "",
     "accepted for compatibility; no effect"},
    {"-manualvsync", ValueKind::None, [](const char*, const char*) { g_VsyncOverride = true; }, "",
     "the game sets vertical sync itself"},
    {"-nodirectinput", ValueKind::None, [](const char*, const char*) { g_DirectInputDisabled = true; }, "",
     "read game pads as XInput pads only, and no legacy joysticks"},
    {"-runTest", ValueKind::None, [](const char*, const char*) { g_RunTest = true; }, "",
     "accepted for compatibility; no effect"},
    {"-httptimeout", ValueKind::Text,
     [](const char* value, const char*) {
         // A value that is not a plain count is reported by ReadCount, and the timeout stays as it
         // was.
         if (int32_t seconds = 0; ReadCount("-httptimeout", value, &seconds))
             host::HttpSetStallTimeout(seconds);
     },
     "S", "seconds an HTTP request may wait for its server before it fails (default 60)"},
    {kHttpLimit, ValueKind::Text, SetMiBLimit<kHttpLimit, int64_t, &g_HttpBodyLimitBytes>, "MIB",
     "the largest body one HTTP request keeps, in MiB (default 256)"},
    {kHttpBudget, ValueKind::Text, SetMiBLimit<kHttpBudget, int64_t, &g_HttpBudgetBytes>, "MIB",
     "the most the bodies of all HTTP requests in flight hold together, in MiB (default 512)"},
};

// Returns null for an empty argument too, as no table name is empty. The parser relies on this for
// arguments that were too long, which NextArgument turns into empty ones.
const CommandLineOption* FindOption(const char* argument)
{
    for (const CommandLineOption& option : kOptions)
        if (std::strcmp(option.name, argument) == 0)
            return &option;
    return nullptr;
}

// The option whose name differs from the argument in case alone, for a hint; null when none does.
const CommandLineOption* FindOptionIgnoringCase(const char* argument)
{
    for (const CommandLineOption& option : kOptions)
        if (strcasecmp(option.name, argument) == 0)
            return &option;
    return nullptr;
}

// True when only blanks are left of the text from position on.
bool AtEnd(int32_t position, const char* text)
{
    // Works on its own copy of position, so the caller's place in the text does not move.
    while (IsBlank(text[position]))
        ++position;
    return text[position] == '\0';
}

// The value argument of an option: its new position, and whether it is usable (an argument too
// long for the buffer is not).
int32_t ReadValue(int32_t position, const char* text, char* value, bool* usable)
{
    position = NextArgument(position, text);
    *usable = !s_argumentTooLong;
    // Copies the whole buffer, so value must have room for kCommandLineArgumentBytes. The copy is
    // needed because reading the number after it overwrites s_argument. At the end of the text the
    // value is empty.
    std::memcpy(value, s_argument, sizeof s_argument);
    return position;
}
} // namespace

// Reads one argument from position into s_argument and returns the position just after it. Double
// quotes protect blanks and are dropped, also in mid-word: a" b"c gives "a bc". There is no escape
// for a quote, and an unclosed one runs to the end of the text.
int32_t NextArgument(int32_t position, const char* text)
{
    // Cleared first, so the early returns below leave an empty argument instead of the previous
    // one.
    s_argument[0] = '\0';
    s_argumentTooLong = false;
    if (text == nullptr || text[position] == '\0')
        return position;
    while (IsBlank(text[position]))
        ++position;
    // Trailing blanks alone are no argument and are not kept, whereas an empty pair of quotes is
    // kept as an empty one.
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
        // Emptied so that the parser matches no option and skips it. Returning before KeepArgument
        // also leaves it out of parameter_string and its count.
        s_argument[0] = '\0';
        ErrorConsole->Output("Command line: an argument longer than %d bytes is ignored\n",
                             kCommandLineArgumentBytes - 1);
        return position;
    }
    // Options and their values are kept as well as unknown words, so the game sees them all
    // through parameter_string.
    KeepArgument(s_argument);
    return position;
}

// Applies options from left to right, so a later one overrides an earlier one that sets the same
// thing. Runs once per pass, after the search for "data.win", which is how -game overrides that
// file.
void ParseCommandLine(const char* text)
{
    // These settings start afresh on each pass. Others, such as the -headless flags, carry over
    // from an earlier pass until CommandLine_Reset.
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
    // The list has to be emptied before the loop, since NextArgument appends to it as it reads.
    FreeArguments();

    // Static, so a nested call would overwrite the values of the outer one.
    static char value[kCommandLineArgumentBytes];
    static char number[kCommandLineArgumentBytes];
    // Arguments the runner does not read, told to the player in runs: an unknown option with the
    // plain arguments after it (its values, most likely), or plain arguments alone.
    std::vector<std::string> leftOver;
    // Reports the gathered words as one message and empties the list. A lone word ending in ".win"
    // gets a hint to use -game; otherwise the first word is checked for wrong case, so "-Game"
    // points to "-game".
    auto tellLeftOver = [&leftOver] {
        if (leftOver.empty())
            return;
        std::string words;
        for (const std::string& word : leftOver)
            words += (words.empty() ? "" : " ") + word;
        std::string text = "not a runner option, left for the game (parameter_string): " + words;
        if (leftOver.size() == 1 && words.ends_with(".win"))
            text += " (to play it: -game " + words + ")";
        else if (const CommandLineOption* near = FindOptionIgnoringCase(leftOver[0].c_str()))
            text += std::string(" (options match exactly: ") + near->name + ")";
        CommandLine_Complain(text, false);
        leftOver.clear();
    };
    int32_t position = 0;
    bool first = true;
    // Each call of NextArgument consumes at least one character, so the loop ends. Trailing blanks
    // give one last empty argument, which is skipped below.
    while (text[position] != '\0') {
        position = NextArgument(position, text);
        const CommandLineOption* option = FindOption(s_argument);
        // The program's own path leads a command line from the system; a relaunch line starts with
        // its first option.
        const bool program = first && option == nullptr;
        first = false;
        if (option == nullptr) {
            // Nothing is reported for the program's own path, for empty or overlong arguments, or
            // for the help and version words.
            if (!program && s_argument[0] != '\0' && !IsHelp(s_argument) && std::strcmp(s_argument, "--version") != 0) {
                // A new unknown option closes the run before it: "-foo 1 -bar 2" gives two
                // messages, "-foo 1 2" gives one.
                if (s_argument[0] == '-')
                    tellLeftOver();
                leftOver.emplace_back(s_argument);
            }
            continue;
        }
        // Told before the option is handled, so messages appear in the order of the command line.
        tellLeftOver();
        bool usable = true;
        // Emptied so that an option without a value does not receive the text of an earlier one.
        value[0] = number[0] = '\0';
        // The option still applies, with an empty value, as it always has; the player is told.
        if (option->kind != ValueKind::None && AtEnd(position, text))
            CommandLine_Complain(std::string(option->name) + " needs " + option->values + " after it", false);
        if (option->kind != ValueKind::None) {
            position = ReadValue(position, text, value, &usable);
            // Taken as the value all the same; most likely the value itself was left out.
            if (FindOption(value) != nullptr)
                CommandLine_Complain(std::string(option->name) + " takes " + value + " as its " + option->values +
                                         " (the value comes right after the option)",
                                     false);
        }
        if (option->kind == ValueKind::TextAndNumber) {
            bool numberUsable = true;
            position = ReadValue(position, text, number, &numberUsable);
            // One overlong part is enough to drop the whole option. Both parts have been read past
            // by then, so neither is taken for an option of its own.
            usable = usable && numberUsable;
        }
        if (!usable) {
            ErrorConsole->Output("Command line: option %s is ignored, its value is too long\n", option->name);
            continue;
        }
        option->apply(value, number);
    }
    // A run at the end of the line has no option after it to trigger its report.
    tellLeftOver();
}

// Built on the first call and kept in a static string, so the returned pointer stays valid after
// the call. Table options are listed in table order, so a new entry appears here by itself.
const char* CommandLine_Usage()
{
    static const std::string usage = [] {
        std::string text = "usage: zorvane [-game FILE] [options]\n"
                           "Plays a game data file: FILE, or \"data.win\" beside the program. Options the runner\n"
                           "does not know are reported and left for the game (parameter_string).\n";
        auto line = [&text](const std::string& name, const char* help) {
            text += "  " + name;
            // Help texts start in column 24, after two spaces and a name padded to 22. "-dir DIR"
            // has 8 characters and gets 14 spaces; a name of 22 or more gets a single space.
            text.append(name.size() < 22 ? 22 - name.size() : 1, ' ');
            text += help;
            text += '\n';
        };
        for (const CommandLineOption& option : kOptions)
            line(option.values[0] != '\0' ? std::string(option.name) + " " + option.values : option.name, option.help);
        // Help and version are answered from argv before parsing and have no table entry, so their
        // lines are added by hand.
        line("--help, -help, -h", "print this text and stop");
        line("--version", "print the runner's version and stop");
        text += "Exit codes: the game's own (game_end, 0 by default); 1 when the game cannot be loaded or stops\n"
                "on an uncaught error; -1 (255) after a fatal interpreter error; 2 when there is no game file\n"
                "to play; 128 + the signal after a crash with crash handling on.\n"
                "Keys: Alt+Enter switches the game's window between fullscreen and windowed (unless the\n"
                "game's options turn it off).\n";
        return text;
    }();
    return usage.c_str();
}

const char* CommandLine_Version()
{
    static const std::string version = "zorvane " + std::to_string(ZV_RUNNER_MAJOR) + "." +
                                       std::to_string(ZV_RUNNER_MINOR) + "." + std::to_string(ZV_RUNNER_PATCH) +
                                       " (revision " + std::to_string(ZV_RUNNER_REVISION) + ")\n";
    return version.c_str();
}

// Looks at the raw arguments, skipping the program name, without regard to what precedes a word:
// "-game --help" asks for help too.
bool CommandLine_WantsHelp(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr && IsHelp(argv[i]))
            return true;
    return false;
}

// Zorvane_Main asks for help first, so a line with both words prints the usage text.
bool CommandLine_WantsVersion(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr && std::strcmp(argv[i], "--version") == 0)
            return true;
    return false;
}

// Writes to standard error directly instead of through a console, so the message does not depend
// on -verbose or the log settings.
void CommandLine_Complain(const std::string& text, bool pointToHelp)
{
    std::fprintf(stderr, "zorvane: %s\n", text.c_str());
    if (pointToHelp)
        std::fputs(kHelpPointer, stderr);
    std::fflush(stderr);
}

// Counts the program's path too when the line begins with it, but not arguments that were overlong
// or came after the list was full.
int32_t ParameterCount()
{
    return s_argumentCount;
}

// An index out of range gives an empty string, not null. The text belongs to the list and is valid
// until the next parse or reset, so callers that keep it must copy it.
const char* ParameterString(int32_t index)
{
    if (index < 0 || index >= s_argumentCount)
        return "";
    return s_arguments[index];
}

// Undoes what parsing set, so that Zorvane_Main could be called again in the same process. It must
// run after the last pass, since the next pass parses g_CommandLine again.
void CommandLine_Reset()
{
    FreeArguments();
    // Each of these owns its text from MemoryManager. An option that stores its text in a new
    // global needs that global added here.
    char** texts[] = {&g_CommandLine,     &g_DumpDirectory, &g_GameFilePath,    &g_ExitGameFile,   &g_DirectoryArgument,
                      &g_DebugSymbolPath, &g_InputFileName, &g_ProfileDumpFile, &g_AudioRenderFile};
    for (char** text : texts) {
        MemoryManager::Free(*text);
        *text = nullptr;
    }
    // Cleared only while it still points at the copy made here; a name set from elsewhere is left
    // alone. This must precede the frees below, or the settings would be left holding a freed
    // name.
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
    g_ConsoleSettings.showDiagnostics = false;

    g_RestartFlag = false;
    g_DebugMode = false;
    g_DebugFlags = 0;
    g_ScriptCallTrace = g_InstructionTrace = g_ExtensionTrace = false;
    // Error dialogs and execution are on by default, unlike the flags around them, because their
    // options switch them off.
    g_ShowErrorDialogs = true;
    g_ExecutionEnabled = true;
    g_AudioDisabled = g_Windowed = false;
    g_CrashHandling = g_FullDumps = false;
    g_InputRecord = g_InputPlayback = false;
    g_SteamMode = g_SoftwareRequested = g_IntelRequested = g_NetworkDebug = g_VanillaGraphics = false;
    g_DebuggerRemote = g_WaitForDebugger = false;
    g_Headless = g_NoFileDialog = g_NoErrorDialogs = g_NoSplash = false;
    // On by default; -headless is the option that turns it off.
    g_AutomaticGC = true;
    g_ProfileDumpFrames = 0;
    g_SleepMarginGiven = false;
    g_SleepMarginArgument = 0;
    g_VertexBufferOverride = false;
    // The defaults are 1 and 0, the opposite of what -multivb and -novb write into these two
    // slots.
    g_VertexBufferMethod[0] = 1;
    g_VertexBufferMethod[1] = 0;
    g_VsyncOverride = g_CompressTextures = g_DirectInputDisabled = g_RunTest = false;
    // The timeout is held by the HTTP code, not by a global here, so it is put back through its
    // setter.
    host::HttpSetStallTimeout(host::kDefaultHttpStallSeconds);
    g_HttpBodyLimitBytes = kHttpDefaultBodyLimit;
    g_HttpBudgetBytes = kHttpDefaultBudget;
}
