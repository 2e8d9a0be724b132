/*
 * Sends formatted text to standard output, stderr, the debugger link and the log files as
 * g_ConsoleSettings directs, and keeps the message-box hook, the text-width copies and the Spine
 * error record. TConsole::Output formats the text and hands it to Log for the copies; standard
 * output is written before Log for older games and after it for newer ones. Log picks the log file
 * by the console's selector. The settings are read again at each call, so a change takes effect
 * with the next text.
 */
#include "Files/Base/Console.h"

#include "Platform/FilePaths.h"
#include "Platform/MemoryManager.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// Constant-initialised, so they work in other files' static initialisers too.
constinit ConsoleSettings g_ConsoleSettings;
constinit TConsole DebugConsole(ConsoleSelector::Debug);
constinit TConsole OutputConsole(ConsoleSelector::Output);
static constinit DummyConsole s_dummyConsole;
constinit tagIConsole* ErrorConsole = &s_dummyConsole;

constinit char g_SpineErrorText[1024] = {};
constinit int32_t g_SpineErrorCount = 0;

static constinit std::atomic<MessageBoxShow> s_messageBoxShow{nullptr};

namespace {
constexpr size_t kConsoleTextBytes = 4096;

// Joins CR LF and LF CR into one LF; a lone CR or LF stays.
void JoinLineEnds(const char* in, char* out, size_t outBytes)
{
    size_t o = 0;
    // The o + 1 bound keeps a byte for the terminator. Pairs are taken from the left: LF CR LF
    // gives two LFs, the first from the pair and the second from the LF left over.
    for (size_t i = 0; in[i] != '\0' && o + 1 < outBytes; ++i) {
        char c = in[i];
        out[o++] = (c == '\r' && in[i + 1] == '\n') ? '\n' : c;
        if ((c == '\r' && in[i + 1] == '\n') || (c == '\n' && in[i + 1] == '\r'))
            ++i;
    }
    out[o] = '\0';
}

// Whether the output and the debug log file failed to open and the player has been told.
constinit std::atomic<bool> s_outputFileFailed{false};
constinit std::atomic<bool> s_debugOutputFileFailed{false};

// Appends to a log file of "-output" or "-debugoutput"; the first time it cannot be opened, says so
// on standard error (the console text itself still goes where it goes).
void AppendToFile(const char* path, const char* text, std::atomic<bool>& failed)
{
    if (path == nullptr)
        return;
    // Opened and closed for each text, so a line has left the process's buffers before the next
    // one is written, and earlier contents are kept.
    FILE* f = std::fopen(NativePath(path).c_str(), "a+");
    if (f == nullptr) {
        // Saved at once, since later library calls may change errno.
        const int error = errno;
        // The exchange lets one caller alone see false, so threads failing together still give one
        // message per file.
        if (!failed.exchange(true))
            std::fprintf(stderr, "zorvane: cannot write the log file %s (%s); its lines are not kept\n", path,
                         std::strerror(error));
        return;
    }
    std::fputs(text, f);
    std::fclose(f);
}
} // namespace

void DummyConsole::Output(const char*, ...) {}

void TConsole::Output(const char* format, ...)
{
    if (format == nullptr)
        return;
    const ConsoleSettings& settings = g_ConsoleSettings;
    const bool toStandardOutput = selector == ConsoleSelector::Output || settings.showDiagnostics;
    va_list args;
    // Older games get the text straight from the format, at full length and with its line ends
    // untouched.
    if (toStandardOutput && !settings.newerGameMode) {
        va_start(args, format);
        std::vfprintf(stdout, format, args);
        va_end(args);
    }

    char text[kConsoleTextBytes];
    // The first pass has used up args, so the list is started afresh. Text past 4095 bytes is cut
    // here, for the copies and for a newer game's standard output.
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Log(text);

    if (toStandardOutput && settings.newerGameMode) {
        char joined[kConsoleTextBytes];
        JoinLineEnds(text, joined, sizeof joined);
        std::fputs(joined, stdout);
    }
    std::fflush(stdout);
}

void TConsole::Log(const char* text)
{
    const ConsoleSettings& settings = g_ConsoleSettings;
    if (settings.forwardToDebugger != nullptr)
        settings.forwardToDebugger(text);
    if (settings.outputDebugString)
        std::fputs(text, stderr);
    if (selector == ConsoleSelector::Output && settings.outputEnabled)
        AppendToFile(settings.outputFile, text, s_outputFileFailed);
    if (selector == ConsoleSelector::Debug && settings.debugOutputEnabled)
        AppendToFile(settings.debugOutputFile, text, s_debugOutputFileFailed);
}

void DebugOutputFile_Append(const char* text)
{
    if (g_ConsoleSettings.debugOutputEnabled && text != nullptr)
        AppendToFile(g_ConsoleSettings.debugOutputFile, text, s_debugOutputFileFailed);
}

void Message_SetBoxShow(MessageBoxShow show)
{
    s_messageBoxShow.store(show);
}

MessageBoxShow Message_GetBoxShow()
{
    return s_messageBoxShow.load();
}

int Message_Box(const char* utf8Text)
{
    // Loaded once into a local, so the pointer tested is the one called even if another thread
    // installs a box meanwhile.
    if (MessageBoxShow show = s_messageBoxShow.load())
        return show(utf8Text);
    std::fprintf(stderr, "%s\n", utf8Text != nullptr ? utf8Text : "");
    std::fflush(stderr);
    return 1;
}

// Each byte becomes one unit by sign extension, as the older text paths expect.
char16_t* Text_AsciiToWide(const char* text)
{
    if (text == nullptr)
        return nullptr;
    size_t n = std::strlen(text);
    auto* wide = static_cast<char16_t*>(MemoryManager::Alloc(2 * n + 2, __FILE__, __LINE__, false));
    if (wide == nullptr)
        return nullptr;
    // The cast through signed char fixes the sign whatever plain char is on the platform: 0xE9 is
    // read as -23 and becomes 0xFFE9.
    for (size_t i = 0; i < n; ++i)
        wide[i] = static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(text[i])));
    wide[n] = 0;
    return wide;
}

// Each unit gives its low byte.
char* Text_WideToAscii(const char16_t* text)
{
    if (text == nullptr)
        return nullptr;
    size_t n = std::char_traits<char16_t>::length(text);
    auto* narrow = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
    if (narrow == nullptr)
        return nullptr;
    // The upper byte is dropped, so 0x20AC becomes 0xAC; only units below 0x100 keep their value.
    for (size_t i = 0; i < n; ++i)
        narrow[i] = static_cast<char>(text[i] & 0xFF);
    narrow[n] = '\0';
    return narrow;
}

void Spine_ErrorHook(const char* text)
{
    if (text == nullptr)
        text = "";
    DebugConsole.Output("Spine Error:%s\n", text);
    // Keeps at most 1023 bytes of the latest error; the count goes on rising while the text is
    // replaced.
    std::snprintf(g_SpineErrorText, sizeof g_SpineErrorText, "%s", text);
    ++g_SpineErrorCount;
}
