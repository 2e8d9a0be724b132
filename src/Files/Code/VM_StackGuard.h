#pragma once
// The interpreter's stack-overflow guard: nested frames and the machine stack left to the thread
// are checked before a frame starts, so deep recursion through built-ins ends in the fatal error
// rather than a crash.

#include <cstdint>

struct VMExec;

// False (after "Stack Overflow detected!!! exiting..." and the fatal error) when another frame
// would not fit; otherwise the frame is counted until VM_StackGuard_Leave.
bool VM_StackGuard_Enter(VMExec* current, const char* name);
void VM_StackGuard_Leave();

// Lowest usable address of the calling thread's machine stack, found once per thread; 0 when the
// system does not say.
uintptr_t VM_MachineStackLow();

// Nested frames a thread may hold, and the machine stack that must stay free below a new frame.
constexpr int VM_MAX_NESTED_FRAMES = 1000;
constexpr unsigned long VM_MACHINE_STACK_RESERVE = 256 * 1024;
