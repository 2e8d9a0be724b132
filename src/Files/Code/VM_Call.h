#pragma once
// Script levels inside a frame: the call record, entering and leaving a script, calling method
// values from native code and the call-stack text.

#include <cstdint>

class CCode;
class CInstance;
class KKObjectBase;
class VMBuffer;
struct RValue;
struct VMExec;
struct VMFusedSite;

constexpr uint32_t VM_CALL_RECORD_MARKER = 0xAABBCCDDu;

// The try block registered at a script level: where its catch and finally code start
// (0xFFFFFFFF for none).
struct VMTryBlock {
    uint32_t catchAddress;
    uint32_t finallyAddress;
};

// A fixed block on the value stack below the argument slots of the level it introduces. The links
// point into the frame's value stack; growing the stack moves them with it. The fields from
// callerLocalsSupplied to callerRecord keep the caller's level as the frame holds it, in the frame's
// own order and spacing (VM_ScriptLevel.h checks both), so a call saves them, and its return puts
// them back, as one block.
struct VMCallRecord {
    uint32_t marker;
    uint32_t callerPc;
    int32_t callerLocalsSupplied;
    bool constructs; // the level runs a constructor: its self gets savedPrototype back on return
    bool base;       // the run's first record, below every level: nothing returns through it
    bool tries;      // the level holds a try block (tryBlock is not null); set with it by VM_SetTryBlock
    // The level's arguments were moved 4 bytes down, to a value's alignment: the caller had pushed
    // them above a 4-byte value. The caller's values start 4 bytes above their end.
    bool argumentsMoved;
    KKObjectBase* callerLocals;
    KKObjectBase* callerSelf;
    KKObjectBase* callerOther;
    CCode* callerCode; // null in a base record: such a record restores nothing; the caller's
                       // buffer, name, source and line table are its code's
    RValue* callerArgs;
    int32_t callerArgCount;
    VMCallRecord* callerRecord; // null: none
    VMTryBlock* tryBlock;       // owned by the level this record introduces
    KKObjectBase* savedPrototype;
    // The record of the fast loop's call form that made this level, a script call's or a local
    // method call's (VM_FusedSites.h), where the caller goes on after a quick return; null for
    // every other call.
    const VMFusedSite* callerSite;
};
static_assert(sizeof(VMCallRecord) == 96, "call records are a fixed block on the value stack");

// Where the caller's values start, given the end of the arguments of the level the record
// introduces.
inline uint8_t* VM_CallerValuesStart(uint8_t* argumentsEnd, const VMCallRecord* record)
{
    return argumentsEnd + (record->argumentsMoved ? 4 : 0);
}

// Sets the try block the record's level owns, with the flag that says it has one.
inline void VM_SetTryBlock(VMCallRecord* record, VMTryBlock* block)
{
    record->tryBlock = block;
    record->tries = block != nullptr;
}

// Enters the code's level with the top argc values of the stack as its arguments; returns the
// new stack pointer (the record). Locals may be null.
uint8_t* VM_CallScript(CCode* code, int32_t argc, uint8_t* sp, VMExec* frame, KKObjectBase* locals);
// Leaves the innermost level; returns the position just above the callee's argument slots.
uint8_t* VM_ReturnFromScript(uint8_t* sp, VMExec* frame);

// Calls a method value (or a built-in or script index) from native code.
void KKCallMethod(KKObjectBase* self, KKObjectBase* other, RValue* result, int32_t argc, RValue* method, RValue** args);
bool KKIsCallable(const RValue* value);
// The code's static struct, made on first use; null without a code object.
KKObjectBase* VM_GetStaticStruct(CCode* code);

// The call stack as text, one "name:line" per level, innermost first; a tracked allocation the
// caller frees. "allocated_outside_vm:-1" outside the interpreter.
char* GetCallstackString();
// The script function "debug_get_callstack" (optional argument: the maximum number of entries).
void F_DebugGetCallstack(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
