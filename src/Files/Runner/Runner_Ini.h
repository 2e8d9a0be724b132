#pragma once
// The runner's settings read from "options.ini" beside the game file. Section and key names are
// compared exactly.

class IniFile;

// Calls a native library's pre-graphics function: (library file name, function name, argument).
using PreGraphicsInitCall = void (*)(const char* file, const char* function, const char* argument);
// Set by the extension layer, which loads the library from the game's folder; while it is null,
// "PreGraphicsInitFile" entries call nothing.
extern PreGraphicsInitCall g_pPreGraphicsInit;

// Every section's "PreGraphicsInitFile", then the "Windows" keys, then the "DEFAULT" keys
// "OrientLandscape", "OrientLandscapeFlipped", "OrientPortrait", "OrientPortraitFlipped",
// "Debug", "Trace", "NewDebugger" and "debugIP", into g_RunnerSettings and the sleep margin.
void ReadIniSettings(IniFile* ini);
// "VertexBufferMethod", "AlternateSyncMethod" and "SleepMargin" of section "Windows".
void ReadWindowsIniSection(IniFile* ini);
// Writes the source's value of section and key into the target; nothing when the source lacks it.
void Ini_CopyValue(IniFile* target, IniFile* source, const char* section, const char* key);
