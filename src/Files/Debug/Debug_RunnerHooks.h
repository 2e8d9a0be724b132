#pragma once
// What the debugger link needs of the runner above it: whether the player asked to quit (the wait
// for the editor ends then) and the link's settings from the runner's "options.ini". The runner
// fills both at start-up (Runner_InstallServices) and checks that they are set; the link calls them
// unchecked.

#include <cstdint>

// "NewDebugger" (or a port in "debugIP"); the address of "debugIP" without its port (null or empty
// for none); its port, or the server port when it names none.
struct DebuggerIniSettings {
    bool newDebugger = false;
    const char* address = nullptr;
    int32_t pingPort = 0;
};

struct DebuggerRunnerHooks {
    bool (*quitRequested)() = nullptr;
    DebuggerIniSettings (*iniSettings)() = nullptr;
};

extern DebuggerRunnerHooks g_DebuggerRunnerHooks;
