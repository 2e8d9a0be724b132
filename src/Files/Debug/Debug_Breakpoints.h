#pragma once
// The debugger's side of the breakpoint table: reading the editor's breakpoint command, checking
// every address against the live code, and dropping breakpoints whose code has gone.

#include <cstdint>

class DebugRequest;
struct VMBreakpoint;

// Command 9: u32 n, then n × {u64 address, u32 set, [u32 condition length, condition bytes]}.
// Addresses that are no instruction of live code are ignored.
void Debug_ReadBreakpoints(DebugRequest& request);
// Empties the table, freeing the conditions; the code words are put back first.
void Debug_ClearBreakpoints();
// Removes breakpoints whose address no longer lies in live code (without touching the words).
void Debug_DropStaleBreakpoints();
const VMBreakpoint* Debug_FindBreakpoint(uint64_t address);
// True when the address is the start of an instruction of a live code record's words.
bool Debug_IsInstructionAddress(uint64_t address);
