#pragma once
// The start-up settings that the command line sets and the engine's layers read. The command line
// (Zorvane_CommandLine) owns the parsing and the reset between passes; the values live here, below
// every layer that reads them.

#include <cstdint>

// Start-up settings. Texts are copies of the tracked allocator owned here, null when not given.
extern bool g_DebugMode;          // "-debug"
extern int32_t g_DebugFlags;      // 2: debugging ("-debug"), 0x10: audio diagnostics ("-audiodebug")
extern bool g_InstructionTrace;   // "-vmtrace"
extern bool g_ExtensionTrace;     // "-ext"
extern bool g_AudioDisabled;      // "-noaudio"
extern char* g_AudioRenderFile;   // "-audiorender": the null device mixes into this file
extern bool g_Windowed;           // "-inawindow"
extern bool g_CrashHandling;      // "-minidump", "-fullminidump", "-headless"
extern bool g_FullDumps;          // "-fullminidump"
extern char* g_DumpDirectory;     // "-minidumpdir"
extern char* g_GameFilePath;      // "-game"
extern char* g_ExitGameFile;      // "-exit"
extern char* g_DirectoryArgument; // "-dir"
extern char* g_DebugSymbolPath;   // "-kkdebugpath"
extern bool g_InputRecord;        // "-record"
extern bool g_InputPlayback;      // "-playback"
extern char* g_InputFileName;     // "-record", "-playback"
extern bool g_SteamMode;          // "-steam"
extern bool g_SoftwareRequested;  // "-software"
extern bool g_IntelRequested;     // "-intel"
extern bool g_NetworkDebug;       // "-networkdebug"
extern bool g_DebuggerRemote;     // "-debugremote": the debugger may listen where the game's options say
extern bool g_WaitForDebugger;    // "-waitfordebugger": the start waits for the editor's debugger to connect
extern bool g_VanillaGraphics;    // "-vanillaGFX"
extern bool g_NoFileDialog;       // "-headless"
extern bool g_NoErrorDialogs;     // "-headless"
extern bool g_NoSplash;           // "-headless"
extern char* g_ProfileDumpFile;   // "-profiledump"
extern int32_t g_ProfileDumpFrames;
extern bool g_SleepMarginGiven; // "-sleepmargin"
extern int32_t g_SleepMarginArgument;
extern bool g_VertexBufferOverride; // "-multivb", "-novb"
extern int32_t g_VertexBufferMethod[2];
extern bool g_VsyncOverride;       // "-manualvsync"
extern bool g_CompressTextures;    // "-compresstextures"
extern bool g_DirectInputDisabled; // "-nodirectinput"
extern bool g_RunTest;             // "-runTest"
