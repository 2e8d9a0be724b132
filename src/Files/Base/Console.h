#pragma once
// The three consoles that every diagnostic goes through, and their settings.

#include <cstdint>

struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual bool IsAvailable() { return true; }
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// Swallows everything: the error console until start-up names a real one.
struct DummyConsole : tagIConsole {
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
};

enum class ConsoleSelector : uint8_t {
    Output = 0,
    Debug = 1,
};

// Writes to standard output, and optionally to stderr as the debugger-output copy, to the
// debugger link and to the log file named on the command line.
struct TConsole : tagIConsole {
    constexpr explicit TConsole(ConsoleSelector selector) : selector(selector) {}
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    // Everything Output does but standard output: the debugger link, the "-outputdebugstring" copy
    // and the log file. For text the terminal receives in another form.
    void Log(const char* text);

    ConsoleSelector selector;
};

// Where console text goes besides standard output; set by the command line and start-up.
struct ConsoleSettings {
    const char* outputFile = nullptr; // "-output"
    bool outputEnabled = false;
    const char* debugOutputFile = nullptr; // "-debugoutput"
    bool debugOutputEnabled = false;
    bool outputDebugString = false; // "-outputdebugstring"
    // The debug console's text reaches standard output only when asked ("-verbose", "-output",
    // "-debugoutput"): by default a person sees the game's output and its errors, not the engine's
    // diagnostics. The debugger link and the log file receive everything.
    bool showDiagnostics = false;
    // Set while a debugger link of an older game wants console text; receives each formatted text.
    void (*forwardToDebugger)(const char* text) = nullptr;
    bool newerGameMode = false; // the game's major version is 2 or more
};

extern ConsoleSettings g_ConsoleSettings;
extern TConsole DebugConsole;
extern TConsole OutputConsole;
extern tagIConsole* ErrorConsole;

// Kit error state of the skeletal-animation glue: the last error text and how many were seen.
extern char g_SpineErrorText[1024];
extern int32_t g_SpineErrorCount;

// Appends the text to the "-debugoutput" file alone; nothing when no file is set. For reports whose
// console copy was shortened.
void DebugOutputFile_Append(const char* text);

// Shows a modal box with the text and returns its result. Start-up installs the window's box.
using MessageBoxShow = int (*)(const char* utf8Text);
void Message_SetBoxShow(MessageBoxShow show);
MessageBoxShow Message_GetBoxShow();
// Shows the text in the installed box and returns the box's result (1 for OK). Before a box is
// installed the text goes to standard error as a line of its own, and the result is 1.
int Message_Box(const char* utf8Text);
// New copies from the tracked allocator (release with MemoryManager::Free); null gives null.
// Bytes widen by sign extension (0x80..0xFF become 0xFF80..0xFFFF); units narrow to their low byte.
char16_t* Text_AsciiToWide(const char* text);
char* Text_WideToAscii(const char16_t* text);
// Error report of the skeletal-animation kit: a line on the debug console, and the text and a
// count kept for start-up.
void Spine_ErrorHook(const char* text);
