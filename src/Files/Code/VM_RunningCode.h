#pragma once
// Switching a frame's running level to another code: the script call and return path runs this
// on every call, so the common case (a buffer prepared before) is inline.

#include "Files/Code/Code_Code.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Exec.h"

#include <algorithm>

// True when the frame runs the code's prepared buffer already: a recursive call and its return.
inline bool VM_RunsCode(const VMExec* frame, const CCode* code)
{
    const VMBuffer* buffer = code->bytecode;
    return frame->code == code && frame->codeBuffer == buffer && frame->handlers == buffer->handlerTable;
}

// VM_RunsCode for a code whose buffer is known to be prepared: the frame runs that buffer's tables
// when it runs the buffer (a prepared buffer keeps its tables while code of it runs).
inline bool VM_RunsPreparedCode(const VMExec* frame, const CCode* code)
{
    return frame->code == code && frame->codeBuffer == code->bytecode;
}

// Takes the code's words, size and prepared tables into the frame.
inline void VM_CopyCode(VMExec* frame, CCode* code)
{
    VMBuffer* buffer = code->bytecode;
    frame->code = code;
    frame->codeBuffer = buffer;
    frame->codeWords = buffer->words;
    frame->codeSize = buffer->size & ~3;
    frame->handlers = buffer->handlerTable;
    frame->ordinals = buffer->ordinalTable;
    frame->fastOps = buffer->fastOpTable;
    frame->fused = buffer->fusedTable;
}

// The code's tables and the pc into the frame; the handler index is the caller's to set.
inline void VM_TakeCode(VMExec* frame, CCode* code, int32_t pc)
{
    frame->pc = pc;
    if (!VM_RunsCode(frame, code))
        VM_CopyCode(frame, code);
}

// Prepares the code's buffer first; a buffer that cannot be prepared ends the run.
void VM_SetUnpreparedCode(VMExec* frame, CCode* code, int32_t pc);

// VM_SetRunningCode without the handler index, for the fast loop, which finds handlers by pc and
// sets the index only around the handlers it calls. False when the code had to be prepared first
// (the index is set then).
inline bool VM_SetRunningCodeByPc(VMExec* frame, CCode* code, int32_t pc)
{
    if (VM_RunsCode(frame, code)) {
        frame->pc = pc;
        return true;
    }
    if (code->bytecode->handlerTable == nullptr || code->bytecode->ordinalTable == nullptr) [[unlikely]] {
        VM_SetUnpreparedCode(frame, code, pc);
        return false;
    }
    frame->pc = pc;
    VM_CopyCode(frame, code);
    return true;
}

inline void VM_SetRunningCode(VMExec* frame, CCode* code, int32_t pc)
{
    if (VM_SetRunningCodeByPc(frame, code, pc))
        frame->handlerIndex = frame->ordinals[std::clamp(pc, 0, frame->codeSize) / 4];
}
