#pragma once
// The fatal interpreter error: conditions the interpreter cannot continue from. The error state
// is shared with the run-time error path and the debugger's expression evaluation.

struct VMExec;

// While set, errors only raise the error flag; a fatal error then ends the running code quietly.
extern bool g_ErrorsSuppressed;
// Raised by every fatal error and by errors met while errors are suppressed.
extern bool g_ErrorFlag;

// Receives the formatted text of a fatal error; the default shows it on the error console and
// ends the process with exit code -1. When a handler returns, the running code ends.
using VMFatalErrorHandler = void (*)(const char* text);

// Formats the message into 1,024 bytes and reports it; ends the frame's run (pc at the code end,
// every script level left) when it returns.
void VM_FatalError(VMExec* frame, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Installs the handler (null restores the default); returns the previous one.
VMFatalErrorHandler VM_SetFatalErrorHandler(VMFatalErrorHandler handler);
