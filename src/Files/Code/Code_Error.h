#pragma once
// Run-time errors: the error entry point of built-ins and instructions, the exception struct that
// carries an error through script code, the end of an exception nobody catches, and the "Code
// Error" dialog.

#include <cstdint>

class KKObjectBase;
struct RValue;
struct tagIConsole;

// Receives the formatted message of a run-time error. The default builds the error texts and
// throws the exception struct (Error_FormatRuntimeError); tests install their own.
using KKErrorHandler = void (*)(const char* text);

// Formats the message into 1,024 bytes (longer ones are cut) and raises it as a run-time error,
// unless errors are suppressed: then only the error flag is set.
void KKError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// KKError with the text as the message (not a format).
void KKErrorText(const char* text);
// Installs the handler (null restores the default); returns the previous one.
KKErrorHandler KKError_SetHandler(KKErrorHandler handler);

// The exit code handed to the process exit.
extern int32_t g_ExitCode;

// Ends the process at once with the code, after flushing the standard streams. No static
// destructor runs: the room table's would run game code on a game that has just failed.
[[noreturn]] void Error_ExitProcess(int32_t code);
// The one line on standard error that tells why the game ends: "zorvane: WHAT: " and the first line
// of the text.
void Error_TellEnding(const char* what, const char* text);

// Makes result the "KKZVLException" struct: "message", "longMessage", "script", "line" and the
// "stacktrace" array of the lines. The line texts are tracked allocations and are freed here.
void KKCreateExceptionStruct(RValue* result, KKObjectBase* self, KKObjectBase* other, const char* message,
                             const char* longMessage, const char* scriptName, int32_t line, char** lines,
                             int32_t lineCount);
// Writes what the player sees of an exception: for an exception struct a row of 92 '#', its long
// message, the row again and one line per stack entry; for any other value its text and a newline.
// A long stack is cut (Code_ErrorStack.h) unless wholeStack is set; true when levels were left out.
bool KKWriteException(tagIConsole* console, const RValue* value, bool wholeStack = false);
// Shows an exception with Error_Show; when its stack was cut for the console and the game is not
// already being aborted, the whole report goes to the debug output file.
void Error_ShowException(const RValue* value, bool abort);
// The end of an exception that nobody caught: the game's handler decides the exit code, else the
// exception is shown and the process ends with exit code 1.
[[noreturn]] void HandleUnhandledException(const RValue* value);
// Reads a variable and reports why it failed: the out-of-range index, the missing instance, or the
// target, slot and index.
bool VariableGetOrError(int32_t target, int32_t slot, int32_t index, RValue* result);

// Set by the "BreakOnError" debug event: the dialog first stops in an attached native debugger.
extern bool g_BreakOnError;
// Runs the "Code Error" dialog on the error box request; 1 for "Abort", 0 for "Ignore".
int ShowErrorDialog();
