#pragma once
// Entering and leaving a script level. The call and return instructions run this on every script
// call, so the fast loop has it inline; the cases that end a call early are out of line.

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_LocalsPool.h"
#include "Files/Code/VM_RunningCode.h"
#include "Files/Code/VM_Value.h"
#include "Files/Code/VM_DebugHooks.h"
#include "Files/Code/VM_Services.h"

#include <cstddef>
#include <cstring>

// Script levels one frame may hold before the run counts as a runaway recursion.
constexpr int32_t VM_MAX_SCRIPT_DEPTH = 100000;

// The checks before a call enters its code: no code, code without bytecode (the arguments are
// dropped and the call gives undefined) and a runaway depth end the call, false then, with *sp the
// stack pointer to go on with; a traced call writes its line and goes on.
bool VM_CallPrologue(CCode* code, int32_t argc, uint8_t** sp, VMExec* frame);
// Ends the run on a call record whose marker is wrong.
void VM_BadCallRecord(VMExec* frame);

// Pads the arguments of a call that passes fewer than the code declares with undefined values;
// returns the new stack pointer (a run aborted when the stack could not grow).
uint8_t* VM_PadArguments(CCode* code, int32_t argc, uint8_t* sp, VMExec* frame);

// The caller's level in a call record mirrors the frame's fields from localsSupplied to callRecord.
constexpr size_t VM_LEVEL_BYTES =
    offsetof(VMExec, callRecord) + sizeof(VMCallRecord*) - offsetof(VMExec, localsSupplied);
constexpr size_t VM_LEVEL_SHIFT = offsetof(VMExec, localsSupplied) - offsetof(VMCallRecord, callerLocalsSupplied);
static_assert(offsetof(VMCallRecord, callerLocals) + VM_LEVEL_SHIFT == offsetof(VMExec, locals));
static_assert(offsetof(VMCallRecord, callerSelf) + VM_LEVEL_SHIFT == offsetof(VMExec, self));
static_assert(offsetof(VMCallRecord, callerOther) + VM_LEVEL_SHIFT == offsetof(VMExec, other));
static_assert(offsetof(VMCallRecord, callerCode) + VM_LEVEL_SHIFT == offsetof(VMExec, code));
static_assert(offsetof(VMCallRecord, callerArgs) + VM_LEVEL_SHIFT == offsetof(VMExec, arguments));
static_assert(offsetof(VMCallRecord, callerArgCount) + VM_LEVEL_SHIFT == offsetof(VMExec, argumentSlots));
static_assert(offsetof(VMCallRecord, callerRecord) + VM_LEVEL_SHIFT == offsetof(VMExec, callRecord));
static_assert(sizeof(VMExec::localsSupplied) == sizeof(VMCallRecord::callerLocalsSupplied) &&
              sizeof(VMExec::argumentSlots) == sizeof(VMCallRecord::callerArgCount));

// Sixteen bytes of a level, moved as one. A 16-byte load of bytes written by two stores still in
// flight cannot take them from the stores and waits until both reach the cache: the return's copy
// of a record just made would, were the record's constructs flag stored apart from its chunk. The
// levels lie at 8-byte boundaries, so the chunk asks for no more (clang keeps a vector's own
// 16-byte alignment when the attribute is given in an alias declaration, so this is a typedef).
typedef long long VMLevelChunk __attribute__((vector_size(16), aligned(8), may_alias));
static_assert(alignof(VMLevelChunk) <= alignof(VMCallRecord) && alignof(VMLevelChunk) <= alignof(VMExec));

// Copies the frame's level (locals, self, other, code, arguments, call record) into the record, or
// back, in 16-byte moves: a plain copy of the block may become a string move, slow to start. Both
// copy the block's padding too: the record's constructs flag lies in the frame's, so a copy into a
// record clears it on the way (clearFlag), in the register rather than by a store of its own.
template <bool clearFlag = false> [[gnu::always_inline]] inline void VM_CopyLevel(uint8_t* to, const uint8_t* from)
{
    static_assert(VM_LEVEL_BYTES % sizeof(VMLevelChunk) == 0);
    VMLevelChunk chunks[VM_LEVEL_BYTES / sizeof(VMLevelChunk)];
    for (size_t i = 0; i < VM_LEVEL_BYTES / sizeof(VMLevelChunk); ++i)
        chunks[i] = *reinterpret_cast<const VMLevelChunk*>(from + i * sizeof(VMLevelChunk));
    if constexpr (clearFlag)
        chunks[0] &= VMLevelChunk{0xFFFFFFFFll, -1}; // callerLocalsSupplied stays; the four flags go
    for (size_t i = 0; i < VM_LEVEL_BYTES / sizeof(VMLevelChunk); ++i)
        *reinterpret_cast<VMLevelChunk*>(to + i * sizeof(VMLevelChunk)) = chunks[i];
}
static_assert(offsetof(VMCallRecord, constructs) == offsetof(VMCallRecord, callerLocalsSupplied) + 4 &&
              offsetof(VMCallRecord, base) == offsetof(VMCallRecord, constructs) + 1 &&
              offsetof(VMCallRecord, tries) == offsetof(VMCallRecord, constructs) + 2 &&
              offsetof(VMCallRecord, argumentsMoved) == offsetof(VMCallRecord, constructs) + 3 &&
              sizeof(VMCallRecord::callerLocalsSupplied) == 4);

// A record's copy of the caller's level, its constructs flag false.
[[gnu::always_inline]] inline void VM_SaveCallerLevel(VMCallRecord* record, const VMExec* frame)
{
    VM_CopyLevel<true>(reinterpret_cast<uint8_t*>(record) + offsetof(VMCallRecord, callerLocalsSupplied),
                       reinterpret_cast<const uint8_t*>(frame) + offsetof(VMExec, localsSupplied));
}

[[gnu::always_inline]] inline void VM_PutBackCallerLevel(VMExec* frame, const VMCallRecord* record)
{
    VM_CopyLevel(reinterpret_cast<uint8_t*>(frame) + offsetof(VMExec, localsSupplied),
                 reinterpret_cast<const uint8_t*>(record) + offsetof(VMCallRecord, callerLocalsSupplied));
}

// Places the record of a call below its arguments at sp, keeping what the caller's level goes on
// with and the call form that made it (null for none); every field but savedPrototype, which only a
// constructing level reads, and constructs false.
[[gnu::always_inline]] inline VMCallRecord* VM_PlaceCallRecord(uint8_t* sp, VMExec* frame, int32_t returnPc,
                                                               const VMFusedSite* callerSite = nullptr)
{
    auto* record = reinterpret_cast<VMCallRecord*>((reinterpret_cast<uintptr_t>(sp) - sizeof(VMCallRecord)) &
                                                   ~uintptr_t(alignof(VMCallRecord) - 1));
    VM_SaveCallerLevel(record, frame);
    record->marker = VM_CALL_RECORD_MARKER;
    record->callerPc = static_cast<uint32_t>(returnPc);
    record->tryBlock = nullptr;
    record->callerSite = callerSite;
    return record;
}

// How a level entered quickly gets its locals: from the pool with this many slots (0 or more), or
// none, for code that keeps none or whose locals object is made on first use. Fixed for a prepared
// code, so a call site may keep it for its callee.
constexpr int32_t VM_QUICK_LOCALS_NONE = -1;         // code that keeps no locals: the level has none
constexpr int32_t VM_QUICK_LOCALS_ON_FIRST_USE = -2; // made on first use, with the code's local count
// Negated, each is the frame's localsSupplied for such a level.
static_assert(-VM_QUICK_LOCALS_NONE == 1 && -VM_QUICK_LOCALS_ON_FIRST_USE == VM_LOCALS_ON_FIRST_USE);

// The entered level's own locals object: one from the pool (VM_LocalsSlotCount), or none yet for a
// code without local slots or whose prepared words never reach the level's locals object.
inline int32_t VM_OwnLocalsOf(const CCode* code)
{
    const VMBuffer* words = code->bytecode;
    if (code->locals == 0 || (words->handlerTable != nullptr && words->localSlots < 0))
        return VM_QUICK_LOCALS_ON_FIRST_USE;
    return VM_LocalsSlotCount(code);
}

inline int32_t VM_QuickLocalsOf(const CCode* code)
{
    return (code->flags & CODE_FLAG_NO_LOCALS) != 0 ? VM_QUICK_LOCALS_NONE : VM_OwnLocalsOf(code);
}

[[gnu::always_inline]] inline void VM_GiveLevelLocals(VMExec* frame, int32_t quickLocals)
{
    if (quickLocals >= 0) {
        frame->locals = VM_TakePooledLocals(quickLocals);
        frame->localsSupplied = 0;
    } else {
        frame->locals = nullptr;
        frame->localsSupplied = -quickLocals;
    }
}

// The body of VM_CallScript, inline for the fast loop's call form. The record goes in place below
// the arguments, which stay where the caller pushed them.
[[gnu::always_inline]] inline uint8_t* VM_EnterScript(CCode* code, int32_t argc, uint8_t* sp, VMExec* frame,
                                                      KKObjectBase* locals)
{
    if (code == nullptr || code->bytecode == nullptr || g_ScriptCallTrace || frame->callDepth >= VM_MAX_SCRIPT_DEPTH)
        [[unlikely]] {
        if (!VM_CallPrologue(code, argc, &sp, frame))
            return sp;
    }
    if (static_cast<int32_t>(code->arguments) > argc) [[unlikely]] {
        sp = VM_PadArguments(code, argc, sp, frame);
        if (frame->aborted)
            return sp;
        argc = static_cast<int32_t>(code->arguments);
    }
    while (sp - (sizeof(VMCallRecord) + 8) < frame->stackBase + VM_STACK_MARGIN)
        [[unlikely]]
        {
            sp = VM_GrowStack(sp, frame);
            if (frame->aborted)
                return sp;
        }
    // Arguments pushed above a 4-byte value (a repeat's counter) lie off a value's alignment: they
    // move down to it, and the record says so for the return.
    const bool moved = !VM_AtValueAlignment(sp);
    if (moved) [[unlikely]] {
        std::memmove(sp - 4, sp, sizeof(RValue) * static_cast<size_t>(argc));
        sp -= 4;
    }
    auto* args = reinterpret_cast<RValue*>(sp);
    VMCallRecord* record = VM_PlaceCallRecord(sp, frame, frame->pc);
    const uint32_t flags = code->flags;
    record->savedPrototype = nullptr; // a constructor's level keeps its self's prototype here
    record->argumentsMoved = moved;

    frame->callRecord = record;
    frame->arguments = args;
    frame->argumentSlots = argc;
    if ((flags & CODE_FLAG_CONSTRUCTOR) != 0) [[unlikely]] {
        record->constructs = true;
        if (frame->self != nullptr) {
            record->savedPrototype = frame->self->m_pPrototype;
            frame->self->m_pPrototype = VM_GetStaticStruct(code);
        }
    }
    g_ArgCount = argc;
    g_pArgs = args;
    g_CurrentArrayOwner = reinterpret_cast<int64_t>(frame->self);
    // The prepared words tell how many locals the level needs.
    if (code->bytecode->handlerTable == nullptr) [[unlikely]]
        VM_PrepareCode(code);
    if ((flags & (CODE_FLAG_NO_LOCALS | CODE_FLAG_KEEP_LOCALS)) == 0 && locals == nullptr) [[likely]] {
        VM_GiveLevelLocals(frame, VM_OwnLocalsOf(code));
    } else if ((flags & CODE_FLAG_NO_LOCALS) != 0) {
        frame->locals = nullptr;
        frame->localsSupplied = 1;
    } else if (locals != nullptr) {
        frame->locals = locals;
        frame->localsSupplied = 1;
    } else {
        frame->locals = VM_TakePooledLocals(VM_LocalsSlotCount(code));
        frame->localsSupplied = 0;
    }
    ++frame->callDepth;
    if (g_ProfilerActive) [[unlikely]]
        g_VMDebugHooks.profilerPush(PROFILE_CODE, static_cast<uint32_t>(code->index));
    if (VM_SetRunningCodeByPc(frame, code, 0))
        frame->handlerIndex = 0; // a prepared code's first word is instruction 0
    return reinterpret_cast<uint8_t*>(record);
}

// What VM_EnterQuickly asks of the code a call passing argc arguments enters: prepared bytecode,
// no constructor, its locals from the pool (or on first use), every argument it declares passed.
// A call site may keep the answer for its callee: none of it changes while the code exists, but
// for the preparation, which only makes a no a yes.
inline bool VM_IsQuickCallee(const CCode* code, int32_t argc)
{
    // A prepared buffer got its handler and ordinal tables together.
    return code != nullptr && code->bytecode != nullptr && code->bytecode->handlerTable != nullptr &&
           static_cast<int32_t>(code->arguments) <= argc &&
           (code->flags & (CODE_FLAG_CONSTRUCTOR | CODE_FLAG_NO_LOCALS | CODE_FLAG_KEEP_LOCALS)) == 0;
}

// What a call.i site asks of the script it enters quickly: as VM_IsQuickCallee, and code that builds
// no locals object may be entered too.
inline bool VM_IsQuickScriptCallee(const CCode* code, int32_t argc)
{
    return code != nullptr && code->bytecode != nullptr && code->bytecode->handlerTable != nullptr &&
           static_cast<int32_t>(code->arguments) <= argc &&
           (code->flags & (CODE_FLAG_CONSTRUCTOR | CODE_FLAG_KEEP_LOCALS)) == 0;
}

// What VM_EnterQuickly asks of the frame: room on the stack for the record, a depth below the
// limit, no trace and no profiler, and arguments at a value's alignment (VM_EnterScript moves them
// there).
[[gnu::always_inline]] inline bool VM_FrameTakesQuickCall(const uint8_t* sp, const uint8_t* stackLimit,
                                                          const VMExec* frame)
{
    return sp - (sizeof(VMCallRecord) + 8) >= stackLimit && frame->callDepth < VM_MAX_SCRIPT_DEPTH &&
           !VM_CallsWatched() && VM_AtValueAlignment(sp);
}

// True when the fast loop's call of the code may take VM_EnterQuickly.
[[gnu::always_inline]] inline bool VM_CanEnterQuickly(const CCode* code, int32_t argc, const uint8_t* sp,
                                                      const uint8_t* stackLimit, const VMExec* frame)
{
    return VM_IsQuickCallee(code, argc) && VM_FrameTakesQuickCall(sp, stackLimit, frame);
}

// VM_EnterScript for the calls VM_CanEnterQuickly or VM_IsQuickScriptCallee let through, with the
// caller's return pc, the call form that makes the level (null for none) and the level's locals as
// VM_QuickLocalsOf gives them for the code. The callee
// starts at pc 0, which the loop keeps: it writes the frame's pc and handler index before any
// handler runs. The argument globals are left behind: the loop sets them from the frame before
// anything that reads them can run. A call that gives the level another self (changesSelf, a
// method's) passes it as levelSelf; else the level keeps the caller's. Returns the new stack
// pointer (the record).
template <bool changesSelf = false>
[[gnu::always_inline]] inline uint8_t* VM_EnterQuickly(CCode* code, int32_t quickLocals, int32_t argc, uint8_t* sp,
                                                       VMExec* frame, int32_t returnPc, const VMFusedSite* callerSite,
                                                       KKObjectBase* levelSelf = nullptr)
{
    auto* args = reinterpret_cast<RValue*>(sp);
    VMCallRecord* record = VM_PlaceCallRecord(sp, frame, returnPc, callerSite);
    frame->callRecord = record;
    frame->arguments = args;
    frame->argumentSlots = argc;
    if constexpr (changesSelf)
        frame->self = levelSelf;
    g_CurrentArrayOwner = reinterpret_cast<int64_t>(frame->self);
    VM_GiveLevelLocals(frame, quickLocals);
    ++frame->callDepth;
    VM_SwitchToCode(frame, code);
    return reinterpret_cast<uint8_t*>(record);
}

// True when the return from the level the record introduces may take VM_LeaveQuickly: a sound
// record of a called level (not the base record) that ran no constructor, holds no try block and
// whose arguments were not moved, the profiler off. The four flags side by side are read as one
// word.
[[gnu::always_inline]] inline bool VM_CanLeaveQuickly(const VMCallRecord* record)
{
    const auto* flags = reinterpret_cast<const uint8_t*>(record) + offsetof(VMCallRecord, constructs);
    return record->marker == VM_CALL_RECORD_MARKER && VM_Read<uint32_t>(flags) == 0 && !g_ProfilerActive;
}

// Puts the caller's level back (self, other, call record, locals, code, arguments; the code's
// buffer is the caller's to switch), and gives back the leaving level's own locals object.
[[gnu::always_inline]] inline void VM_RestoreCallerLevel(VMExec* frame, const VMCallRecord* record)
{
    KKObjectBase* calleeLocals = frame->localsSupplied == 0 ? frame->locals : nullptr;
    VM_PutBackCallerLevel(frame, record);
    if (calleeLocals != nullptr)
        VM_GiveBackLocals(calleeLocals);
}

// Pops the leaving level's argument slots, releasing only the references they hold; returns the
// stack pointer above them.
[[gnu::always_inline]] inline uint8_t* VM_PopArgumentSlots(RValue* arguments, int32_t count)
{
    auto* argBytes = reinterpret_cast<uint8_t*>(arguments);
    // One argument, the most common call, without the loop's set-up.
    if (count == 1) [[likely]] {
        if (!RValue_IsRefKind(VM_Read<uint32_t>(argBytes + 12))) [[likely]]
            return argBytes + 16;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (RValue_IsRefKind(VM_Read<uint32_t>(argBytes + 16 * i + 12))) [[unlikely]] {
            RValue argument = VM_Read<RValue>(argBytes + 16 * i);
            RValue_FreeRef(&argument);
        }
    }
    return argBytes + 16 * count;
}

// VM_LeaveScript for the returns VM_CanLeaveQuickly lets through. Like VM_EnterQuickly, it leaves
// the argument globals behind, and the frame's pc: the loop goes on at the record's callerPc. The
// frame keeps the leaving level's buffer: VM_ReturnsToOtherBuffer tells whether the caller's is
// another, and VM_TakeCallerBuffer then takes it.
[[gnu::always_inline]] inline uint8_t* VM_LeaveQuickly(VMExec* frame, VMCallRecord* record)
{
    --frame->callDepth;
    RValue* calleeArgs = frame->arguments;
    const int32_t calleeCount = frame->argumentSlots;
    VM_RestoreCallerLevel(frame, record);
    uint8_t* top = VM_PopArgumentSlots(calleeArgs, calleeCount);
    g_CurrentArrayOwner = reinterpret_cast<int64_t>(frame->self);
    return top;
}

// True after VM_LeaveQuickly when the caller runs another buffer than the level that left.
[[gnu::always_inline]] inline bool VM_ReturnsToOtherBuffer(const VMExec* frame)
{
    return frame->codeBuffer != frame->code->bytecode;
}

// The caller's buffer back in the frame after a quick return from the level the record introduced.
// The caller's code ran before the call, so its buffer is prepared unless something since took its
// tables away: then the record's call form went with them, and the buffer is prepared again (a run
// whose code cannot be is aborted; null then). The buffer the frame runs, handed back so that the
// loop reads its tables without reading the frame again. Inline: every return to another code takes it.
[[gnu::always_inline]] inline const VMBuffer* VM_TakeCallerBuffer(VMExec* frame, VMCallRecord* record)
{
    CCode* const caller = frame->code;
    VMBuffer* const buffer = caller->bytecode;
    if (buffer->handlerTable != nullptr && buffer->ordinalTable != nullptr) [[likely]] {
        frame->codeBuffer = buffer;
        return buffer;
    }
    record->callerSite = nullptr;
    VM_SetUnpreparedCode(frame, caller, static_cast<int32_t>(record->callerPc));
    return frame->aborted ? nullptr : frame->codeBuffer;
}

// The body of VM_ReturnFromScript, inline for the fast loop's return form, which passes
// setHandlerIndex = false: it finds handlers by pc.
template <bool setHandlerIndex = true> [[gnu::always_inline]] inline uint8_t* VM_LeaveScript(uint8_t* sp, VMExec* frame)
{
    VMCallRecord* record = frame->callRecord;
    if (record == nullptr || record->marker != VM_CALL_RECORD_MARKER) [[unlikely]] {
        VM_BadCallRecord(frame);
        return sp;
    }
    --frame->callDepth;
    if (g_ProfilerActive) [[unlikely]]
        g_VMDebugHooks.profilerPop();
    if (record->callerCode == nullptr)
        return reinterpret_cast<uint8_t*>(record + 1);

    if (record->constructs && frame->self != nullptr) [[unlikely]]
        frame->self->m_pPrototype = record->savedPrototype;
    RValue* calleeArgs = frame->arguments;
    const int32_t calleeCount = frame->argumentSlots;
    VM_RestoreCallerLevel(frame, record);
    // The caller's buffer, names and source come back with its code: the record took them from it.
    if constexpr (setHandlerIndex)
        VM_SetRunningCode(frame, record->callerCode, static_cast<int32_t>(record->callerPc));
    else
        VM_SetRunningCodeByPc(frame, record->callerCode, static_cast<int32_t>(record->callerPc));
    if (record->tryBlock != nullptr) [[unlikely]] {
        JS_FreeTryRecords(record->tryBlock);
        VM_SetTryBlock(record, nullptr);
    }

    uint8_t* top = VM_CallerValuesStart(VM_PopArgumentSlots(calleeArgs, calleeCount), record);
    g_pArgs = frame->arguments;
    g_ArgCount = frame->argumentSlots;
    g_CurrentArrayOwner = reinterpret_cast<int64_t>(frame->self);
    return top;
}
