/*
 * Reports fatal interpreter errors and script ReferenceErrors through replaceable handlers, and
 * stops the frame after a fatal one. VM_StackOverflow and VM_RefusedCode pick an exit code and go
 * through VM_FatalError, which raises the flag, calls the handler unless errors are suppressed,
 * then ends the run. A ReferenceError only goes to its handler; the frame and the flag are not
 * touched here.
 */
#include "Files/Code/VM_Error.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_ErrorText.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_ReleaseLevel.h"
#include "Files/Code/VM_RunningCode.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

bool g_ErrorsSuppressed = false;
bool g_ErrorFlag = false;
bool g_VMIgnoreBadReferences = false;

namespace {
// A stack overflow ends the process with 1, every other fatal error with -1.
int32_t g_fatalExitCode = -1;

void ShowAndExit(const char* text)
{
    Error_FormatRuntimeError(text, true, true);
    Error_TellEnding("the game stopped on a fatal error", text);
    Error_ExitProcess(g_fatalExitCode);
}

VMFatalErrorHandler g_fatalHandler = ShowAndExit;

VMReferenceErrorHandler g_referenceErrorHandler = JS_ThrowReferenceError;

// Ends the frame's run: every script level is left and the pc moves to the end of the code.
void EndRun(VMExec* frame)
{
    // VM_ExecCode reports with g_pCurrentExec, which is null when no code is running; there is
    // then no run to end.
    if (frame == nullptr)
        return;
    // Recorded before the unwinding below changes the call record and code. A frame already marked
    // aborted, as VM_SetUnpreparedCode does before reporting, keeps the values it has.
    if (!frame->aborted) {
        frame->failedRecord = frame->callRecord;
        frame->failedWords = VM_FrameWords(frame);
        frame->failedCodeSize = VM_FrameCodeSize(frame);
        frame->failedPc = frame->instructionPc;
    }
    // Stops at the frame's base record, whose callerCode is null because VM_ExecCode zeroes it.
    while (frame->callDepth > 0 && frame->callRecord != nullptr && frame->callRecord->marker == VM_CALL_RECORD_MARKER &&
           frame->callRecord->callerCode != nullptr) {
        VM_ReleaseCallerValues(frame, nullptr);
        VM_ReturnFromScript(reinterpret_cast<uint8_t*>(frame->callRecord), frame);
    }
    frame->callDepth = 0;
    // Read after the unwinding, so the size is that of the code the frame has returned to, not of
    // the script that failed.
    frame->pc = VM_FrameCodeSize(frame);
    frame->aborted = true;
}
} // namespace

void VM_FatalError(VMExec* frame, const char* format, ...)
{
    g_ErrorFlag = true;
    if (!g_ErrorsSuppressed) {
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        if (!g_ErrorsSuppressed)
            g_fatalHandler(text);
    }
    EndRun(frame);
}

void VM_StackOverflow(VMExec* frame, const char* name)
{
    std::fputs("Stack Overflow detected!!! exiting...\n", stdout);
    std::fflush(stdout);
    // ShowAndExit reads this during the call below; -1 is put back for later errors if the process
    // goes on.
    g_fatalExitCode = 1;
    VM_FatalError(frame, "Stack overflow detected - %s", name != nullptr ? name : "<unknown>");
    g_fatalExitCode = -1;
}

void VM_RefusedCode(VMExec* frame, const char* refusal)
{
    g_fatalExitCode = 1;
    // Passed as an argument, so a percent sign in the refusal is not read as a format.
    VM_FatalError(frame, "%s", refusal);
    g_fatalExitCode = -1;
}

VMFatalErrorHandler VM_SetFatalErrorHandler(VMFatalErrorHandler handler)
{
    VMFatalErrorHandler previous = g_fatalHandler;
    // The pointer is never null, so VM_FatalError calls it unchecked.
    g_fatalHandler = handler != nullptr ? handler : ShowAndExit;
    return previous;
}

void VM_ThrowReferenceError(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The text is a local buffer, so a handler that keeps it must copy it.
    g_referenceErrorHandler(text);
}

VMReferenceErrorHandler VM_SetReferenceErrorHandler(VMReferenceErrorHandler handler)
{
    VMReferenceErrorHandler previous = g_referenceErrorHandler;
    g_referenceErrorHandler = handler != nullptr ? handler : JS_ThrowReferenceError;
    return previous;
}
