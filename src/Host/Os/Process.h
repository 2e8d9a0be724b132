#pragma once
// The native debugger seen from the process: whether one traces it, and a stop in it.

namespace host {
// True when a native debugger is tracing this process.
bool NativeDebuggerAttached();
// Stops in the attached native debugger; does nothing when none is attached, so the process
// never ends on it.
void BreakIntoDebugger();
} // namespace host
