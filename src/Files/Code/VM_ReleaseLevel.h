#pragma once
// Releasing what the script levels of a run had on the value stack when a fatal error ends the run
// in the middle of an expression: strings and values there hold references.

#include <cstdint>

struct VMExec;

// The level running code of size bytes at words holds the stack from low up to high (its call
// record); pc is the instruction it stopped at. The kinds of its slots come from a walk of the code
// up to pc. The slots from high down that fill the span exactly are released; when the walk fails
// or no run of slots fills the span, nothing is touched.
void VM_ReleaseLevelValues(const uint32_t* words, int32_t size, int32_t pc, uint8_t* low, uint8_t* high);

// As above, but the slots from keep up to high stay: only those from low up to keep are released,
// and only when keep falls between two slots. False when nothing could be told.
bool VM_ReleaseLevelValuesBelow(const uint32_t* words, int32_t size, int32_t pc, uint8_t* low, uint8_t* keep,
                                uint8_t* high);

// The caller of the frame's running level, stopped at its call: its values from the call's
// arguments up to keep (its whole level when keep is null) are released.
void VM_ReleaseCallerValues(VMExec* frame, uint8_t* keep);

// The instruction of the code that ends where next starts, or -1.
int32_t VM_InstructionEndingAt(const uint32_t* words, int32_t size, int32_t next);

// The failed level of an aborted frame, whose stack pointer is sp after the failed instruction.
void VM_ReleaseFailedLevel(VMExec* frame, uint8_t* sp);
