#pragma once
// The errors of the interpreter's instructions beyond the run-time error (KKError): the fatal
// interpreter error, for conditions the interpreter cannot continue from, and the script
// ReferenceError. The error state is shared with the run-time error path and the debugger's
// expression evaluation.

struct VMExec;

// While set, errors only raise the error flag; a fatal error then ends the running code quietly.
extern bool g_ErrorsSuppressed;
// Raised by every fatal error and by errors met while errors are suppressed.
extern bool g_ErrorFlag;
// The bad-references switch ("VMBadRefsIgnore"): a stack target that names nothing reads as
// undefined, and writes through it or through a keyed container that is no array or object, and
// calls of a value that is no method, are dropped without an error.
extern bool g_VMIgnoreBadReferences;

// Receives the formatted text of a fatal error; the default shows it on the error console and
// ends the process with exit code -1 (1 for a stack overflow). When a handler returns, the running
// code ends.
using VMFatalErrorHandler = void (*)(const char* text);

// Formats the message into 1,024 bytes and reports it; ends the frame's run (pc at the code end,
// every script level left) when it returns.
void VM_FatalError(VMExec* frame, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The end of a runaway recursion: "Stack Overflow detected!!! exiting..." on standard output, then
// the fatal error "Stack overflow detected - NAME", after which the process ends with exit code 1.
void VM_StackOverflow(VMExec* frame, const char* name);
// Code the verifier refused, about to run: the fatal error of its refusal, after which the process
// ends with exit code 1, as a game file that cannot be loaded does.
void VM_RefusedCode(VMExec* frame, const char* refusal);
// Installs the handler (null restores the default); returns the previous one.
VMFatalErrorHandler VM_SetFatalErrorHandler(VMFatalErrorHandler handler);

// Receives the text of a ReferenceError: a read of a variable that does not exist. The default
// raises it as a run-time error (KKError); the script exception layer installs a handler that
// throws it as an Error object that script code can catch.
using VMReferenceErrorHandler = void (*)(const char* text);

// Formats the message into 1,024 bytes and hands it to the ReferenceError handler.
void VM_ThrowReferenceError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Installs the handler (null restores the default); returns the previous one.
VMReferenceErrorHandler VM_SetReferenceErrorHandler(VMReferenceErrorHandler handler);
