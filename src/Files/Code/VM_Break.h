#pragma once
// The break instruction with its sub-operations, and the breakpoint table through which the
// debugger patches code.

#include <cstdint>

class KKObjectBase;

struct VMExec;

constexpr int32_t VM_BREAKPOINT_COUNT = 256;
constexpr uint64_t VM_BREAKPOINT_EMPTY = 0xFFFFFFFFu;

struct VMBreakpoint {
    uint32_t savedWord;       // the instruction word the break word replaces
    uint64_t address;         // address of the patched word; 0xFFFFFFFF for an empty entry
    uint32_t conditionLength; // bytes of compiled condition code, 0 for none
    uint8_t* condition;       // null for an unconditional breakpoint
};

extern VMBreakpoint g_VMBreakpoints[VM_BREAKPOINT_COUNT];
// Set by the debugger link while breakpoints are lifted: patching writes nothing.
extern bool g_BreakpointsLifted;
// The saved copy of the current variable owner (Code_Access.h), the array container that a chain
// of "pushac" steps reached last.
extern KKObjectBase* g_pSavedVariableOwner;
// Instructions counted towards the next debugger service.
extern int32_t g_DebugInstructionCount;

// Runs break sub-operation subOp; rewind moves the pc back onto a patched word.
uint8_t* DoBreak(uint16_t subOp, uint32_t highBits, uint8_t* sp, const uint8_t* operand, VMExec* frame, bool rewind);

void VM_InitBreakpoints();
void VM_ClearBreakpoints();
void VM_AddBreakpoint(uint64_t address, uint32_t conditionLength, uint8_t* condition);
void VM_RemoveBreakpoint(uint64_t address);
void VM_RestoreBreakpointWords();
void VM_PatchBreakpoints();
