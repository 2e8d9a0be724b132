#pragma once
// What the interpreter was doing when the process crashed, for the crash handler: the call stack,
// one "name:line" per level (innermost first, ":line" only where the code has debug information),
// then "Failing function is" and the running code's name. Nothing when no script runs.

#include <cstddef>

// Formats into out (at most size bytes, no terminator needed) and returns the bytes written. Safe
// inside a signal handler: it only reads the interpreter's frames, never allocates or locks.
size_t Code_CrashScriptReport(char* out, size_t size);
