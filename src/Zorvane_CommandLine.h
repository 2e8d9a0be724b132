#pragma once
// The runner's command line: the start-up settings its options set, the arguments kept for
// "parameter_count" and "parameter_string", and the relaunch line that "-exit" asks for.
// Options are matched exactly and whole; every other argument is only kept.

#include "Files/Base/StartFlags.h"
#include "Files/Code/GC_Collector.h"
#include "Files/Code/VM_Services.h"

#include <cstdint>
#include <string>

// Limits of the kept arguments; longer arguments and arguments past the last entry are reported
// on the error console and not kept.
constexpr int32_t kCommandLineArgumentBytes = 4096;
constexpr int32_t kCommandLineMaxArguments = 100;

// The command line of the current pass (tracked allocator; null until start-up sets it).
extern char* g_CommandLine;
// Set by the relaunch preparation: the restart loop runs another pass.
extern bool g_RestartFlag;

// Extracts the argument at position into the argument buffer and appends a copy to the argument
// list; returns the index of the byte that ended it. Blanks are bytes 1 to 32; a double quote
// toggles quoting and is dropped; bytes 128 to 255 belong to the argument.
int32_t NextArgument(int32_t position, const char* text);
// Parses the whole text and sets the start-up settings; the console settings of "-output",
// "-debugoutput" and "-outputdebugstring" go into g_ConsoleSettings.
void ParseCommandLine(const char* text);
// "parameter_count" and "parameter_string": the kept arguments, the program's name first. Outside
// 0..count-1 the text is empty; the text stays valid until the next parse.
int32_t ParameterCount();
const char* ParameterString(int32_t index);

// Frees every text kept here and puts every setting back to its initial value.
void CommandLine_Reset();

// The usage text that "--help" prints: every option the runner reads, one line each, and the exit codes.
const char* CommandLine_Usage();
// "zorvane MAJOR.MINOR.PATCH (revision N)", as "--version" prints it.
const char* CommandLine_Version();
// True when the arguments ask for the usage ("--help", "-help", "-h").
bool CommandLine_WantsHelp(int argc, const char* const* argv);
// True when the arguments ask for the version ("--version").
bool CommandLine_WantsVersion(int argc, const char* const* argv);
// Tells the player on standard error what is wrong ("zorvane: <text>"), followed by a line naming
// "--help" when asked.
void CommandLine_Complain(const std::string& text, bool pointToHelp);

// Exit code when there is no game to play (no game file found or openable).
constexpr int EXIT_CODE_NO_GAME = 2;
