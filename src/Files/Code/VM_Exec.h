#pragma once
// The interpreter: the frame of one code run, its value stack, the two loops, the interpreter
// globals and the instruction handlers.

#include "Files/Code/VM_Handlers.h"

#include <cstdint>

class CCode;
class CInstance;
class KKObjectBase;
class VMBuffer;
struct VMCallRecord;
template <uint32_t ElementSize, uint32_t PageBytes, int Flag> class CBucket;

// One run of VM_ExecCode; lives on the machine stack. Script levels entered by calls share it.
struct VMExec {
    VMExec* next;           // the nested frame started while this one runs
    VMExec* prev;           // the frame that was current when this one started
    uint8_t* stackBase;     // lowest address of the value stack
    int32_t localsSupplied; // 1: the running level's locals belong to someone else; 2: made on first use
    KKObjectBase* locals;   // the running level's "Locals" object
    KKObjectBase* self;     // an instance or a struct
    KKObjectBase* other;
    CCode* code;       // code of the running level
    RValue* arguments; // argument array of the running level
    int32_t argumentSlots;
    VMCallRecord* callRecord; // newest call record on the value stack
    VMBuffer* codeBuffer;     // the running level's code: its words and prepared tables (VM_RunningCode.h)
    int32_t stackSize;        // bytes of value stack
    int32_t pc;               // byte offset of the next instruction word
    int32_t handlerIndex;     // ordinal of the next instruction
    int32_t callDepth;        // script levels above the base record
    int32_t instructionPc;    // byte offset of the instruction being executed
    bool aborted;             // a fatal error ended the run; the frame's result is left alone
    // The level a fatal error stopped, kept until the loop releases what it left on the stack.
    VMCallRecord* failedRecord;
    const uint32_t* failedWords;
    int32_t failedCodeSize;
    int32_t failedPc;
    // While a built-in called from the running level runs: where its arguments lie on the value
    // stack (the built-in may be handed an aligned copy of them).
    uint8_t* builtinArguments;
};

// The running level's code name, its code offset to source position records and its source text,
// read from its code; each may be null.
const char* VM_FrameName(const VMExec* frame);
VMBuffer* VM_FrameLineTable(const VMExec* frame);
const char* VM_FrameSource(const VMExec* frame);
// VM_FrameName, "<unknown>" for a code without a name.
const char* VM_FrameNameOrUnknown(const VMExec* frame);

constexpr int32_t VM_STACK_SIZE = 32768;
constexpr int32_t VM_STACK_MARGIN = 1024;

// The value-stack pool: 32768-byte elements in 1 MB pages.
extern CBucket<32768, 1048576, 0> VM_StackPool;

// Interpreter globals (main thread only).
extern VMExec* g_pCurrentExec;
extern RValue* g_pArgs;
extern int32_t g_ArgCount;

// Runs the code for self and other; result (may be null) receives the value the code leaves.
// Locals may be null (a "Locals" object is then made and freed here). The arguments are lent to
// the frame and copied back after the run.
void VM_ExecCode(CCode* code, KKObjectBase* self, KKObjectBase* other, RValue* result, KKObjectBase* locals,
                 int32_t argc, RValue* args);
// The fast loop over pre-decoded handlers.
void VM_Loop(VMExec* frame, RValue* result);
// The loop used while a debugger link exists: dispatch through the handler table, stepping.
void VM_DebugLoop(VMExec* frame, RValue* result, bool freeLocals);
// Doubles the value stack, keeping every value's distance from the top; returns the stack pointer
// moved into the new stack.
uint8_t* VM_GrowStack(uint8_t* sp, VMExec* frame);
// True when a level of the frame chain has a try block with a catch or finally address.
bool VM_IsTryActive();

// The handler table: entry i serves opcodes whose low five bits are i.
extern const VMHandler g_VMHandlers[32];

// Handlers of this interpreter (the arithmetic, bitwise, comparison and conversion handlers are
// declared with the handler convention).
uint8_t* DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoPushLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoPushGlobal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoPushBuiltin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoPushI(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoB(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoBT(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoBF(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoExit(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
// Pre-decoded forms of four frequent instructions.
uint8_t* DoPopLocalFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoConvIntToVarFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoCallScriptFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoCallBuiltinFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
// Stands in for an instruction whose operand runs past the end of its code: a fatal error.
uint8_t* DoTruncatedCode(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);

// Moves the frame to the instruction at byte offset target of the running code; a target outside
// the code or inside an instruction is a fatal error that ends the run. False then.
bool VM_JumpTo(VMExec* frame, int64_t target);

// Branch instructions left before the window messages are pumped: every VM_BRANCHES_PER_PUMP-th
// branch pumps them, counted across the fast loop, the handlers and every run, nested or one after
// another, so that a long stretch of short runs keeps the window responsive as one long loop does.
constexpr int64_t VM_BRANCHES_PER_PUMP = 4096;
extern int64_t g_BranchesBeforePump;
// Pumps the window messages through the interpreter's services.
void VM_PumpMessages();
inline void VM_CountBranch()
{
    if (--g_BranchesBeforePump == 0) [[unlikely]] {
        g_BranchesBeforePump = VM_BRANCHES_PER_PUMP;
        VM_PumpMessages();
    }
}

// Set while a debugger link exists: runs take the debug loop.
extern bool g_VMDebuggerAttached;

// VM_SetRunningCode (VM_RunningCode.h) switches the frame's running level to the code at pc: words,
// size, names, prepared tables and the handler index. A code buffer that cannot be prepared ends
// the run with a fatal error.
