#pragma once
// Crash handling for unattended runs: fatal signals are caught on an alternate stack, a crash
// report "<uuid>.dmp" is written and the process ends with CrashExitCode(signal), which no load
// error or script exit shares. A sanitizer build installs nothing: the sanitizer reports itself.
//
// The report is text, one "key: value" line per fact, then sections:
//   ZVCRASH 1
//   uuid: <the file's UUID>          dump: small | full
//   signal: <number> <name>          code: <si_code>       address: 0x<faulting address>
//   pid: <process id>                thread: <thread id>
//   [script]     what the interpreter reported (its call stack and failing function)
//   [backtrace]  one line per native frame: module(symbol+offset)[address]
//   [maps]       full dumps only: the process memory map, as /proc/self/maps gives it
//   [end]

#include <cstddef>

namespace host {
// What the report tells about the fault.
struct CrashInfo {
    int signal;
    int code;
    const void* address;
};

// Fills out with text about the running script (call-stack lines, then "Failing function is\n"
// and the name) and returns the bytes written; 0 when no script runs. Called inside the signal handler: it may only
// read memory and format into out (no allocation, no locks, no stdio).
using CrashScriptReporter = size_t (*)(char* out, size_t size);

// 128 + the signal, as a shell reports a process that a signal ended (139 for SIGSEGV).
constexpr int CrashExitCode(int signal)
{
    return 128 + signal;
}

// Installs the handlers of SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, run on an alternate
// stack of the calling thread so that a stack overflow is caught too. The dump directory (null or
// empty: the save directory) is copied; a second call replaces the settings. False when a handler
// or the alternate stack could not be set, and always in a sanitizer build, which installs nothing.
bool InstallCrashHandlers(const char* dumpDirectory, bool fullDumps);
// The save directory, used when no dump directory was given; null or empty forgets it.
void SetCrashSaveDirectory(const char* directory);
void SetCrashScriptReporter(CrashScriptReporter reporter);

// Writes one report named by a fresh random UUID into the dump directory, else the save directory,
// else the current directory, creating that directory (every missing level) first; info may be null.
// Progress lines go to standard output. Async-signal-safe; true when the report was written.
bool CreateMiniDump(const CrashInfo* info);
} // namespace host
