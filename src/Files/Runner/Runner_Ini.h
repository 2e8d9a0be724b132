#pragma once
// The runner's settings read from "options.ini" beside the game file. Section and key names are
// compared exactly.

#include <cstdint>

class IniFile;

// Settings that only the settings file gives; the command line's own ones (debug mode, trace,
// sleep margin, vertex buffers, vsync) are changed in place, and the orientations go to the
// orientation lock's settings (g_AllowedOrientations).
struct RunnerIniSettings {
    bool newDebugger = false;        // "NewDebugger", or a port in "debugIP"
    char* debuggerAddress = nullptr; // "debugIP" without its port (tracked allocator)
    int32_t debuggerPingPort = 0;    // the port of "debugIP", or the server port when it names none
};

extern RunnerIniSettings g_IniSettings;

// Calls a native library's pre-graphics function: (library file name, function name, argument).
using PreGraphicsInitCall = void (*)(const char* file, const char* function, const char* argument);
// The extension layer's, which loads the library from the game's folder only (the ini is read
// before the services are installed); tests put their own in its place. While it is null,
// "PreGraphicsInitFile" entries call nothing.
extern PreGraphicsInitCall g_pPreGraphicsInit;

// Every section's "PreGraphicsInitFile", then the "Windows" keys, then the "DEFAULT" keys
// "OrientLandscape", "OrientLandscapeFlipped", "OrientPortrait", "OrientPortraitFlipped",
// "Debug", "Trace", "NewDebugger" and "debugIP". Absent keys change nothing. The sections are
// walked through the ini's text form, which writes out a changed ini that has a file name.
void ReadIniSettings(IniFile* ini);
// "VertexBufferMethod", "AlternateSyncMethod" and "SleepMargin" of section "Windows".
void ReadWindowsIniSection(IniFile* ini);
// Writes the source's value of section and key into the target; nothing when the source lacks it.
void Ini_CopyValue(IniFile* target, IniFile* source, const char* section, const char* key);
