#pragma once
// Start-up settings that the command line sets first and that the game file's loaders and the
// settings file "options.ini" read or change afterwards.

#include <cstdint>

struct RunnerSettings {
    bool windowed = false;     // "-inawindow": the game file's fullscreen settings are forced off
    bool noFileDialog = false; // "-headless": no dialog is offered when there is no game file
    bool steamMode = false;    // "-steam", or flag 0x1000 of the general settings

    bool debugMode = false;          // "-debug", or "Debug" in "options.ini"
    uint32_t debugFlags = 0;         // bit 1 (value 2): debugging
    bool scriptTrace = false;        // "-trace", or "Trace": every script call is printed
    bool newDebugger = false;        // "NewDebugger", or a port in "debugIP"
    char* debuggerAddress = nullptr; // "debugIP" without its port (tracked allocator)
    int32_t debuggerPingPort = 0;    // "debugIP" port, or the server port when it names none

    bool sleepMarginGiven = false;     // "-sleepmargin": the settings file's margin is ignored
    bool vertexBufferOverride = false; // "-multivb" or "-novb": "VertexBufferMethod" is ignored
    int32_t vertexBufferValues[2] = {1, 0};
    bool vsyncOverride = false; // "-manualvsync", or "AlternateSyncMethod" not 0

    // Orientations the display may take, as the settings file allows them.
    bool orientLandscape = true;
    bool orientLandscapeFlipped = true;
    bool orientPortrait = true;
    bool orientPortraitFlipped = true;
};

extern RunnerSettings g_RunnerSettings;
