#pragma once
// Switching a frame's running level to another code: the script call and return path runs this
// on every call, so the common case (a buffer prepared before) is inline.

#include "Files/Code/Code_Code.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Exec.h"

#include <algorithm>

// The running level's words and prepared tables, read through its buffer; none before a code runs.
inline const uint32_t* VM_FrameWords(const VMExec* frame)
{
    return frame->codeBuffer != nullptr ? frame->codeBuffer->words : nullptr;
}
// Bytes of whole instruction words.
inline int32_t VM_FrameCodeSize(const VMExec* frame)
{
    return frame->codeBuffer != nullptr ? frame->codeBuffer->size & ~3 : 0;
}
inline VMHandler* VM_FrameHandlers(const VMExec* frame)
{
    return frame->codeBuffer != nullptr ? frame->codeBuffer->handlerTable : nullptr;
}
inline const int32_t* VM_FrameOrdinals(const VMExec* frame)
{
    return frame->codeBuffer != nullptr ? frame->codeBuffer->ordinalTable : nullptr;
}

// True when the frame runs the code's buffer already: a recursive call and its return.
inline bool VM_RunsCode(const VMExec* frame, const CCode* code)
{
    return frame->code == code && frame->codeBuffer == code->bytecode;
}

// Switches the frame to the code's buffer, whose words and tables it reads from then on.
inline void VM_SwitchToCode(VMExec* frame, CCode* code)
{
    frame->code = code;
    frame->codeBuffer = code->bytecode;
}

// The code's tables and the pc into the frame; the handler index is the caller's to set.
inline void VM_TakeCode(VMExec* frame, CCode* code, int32_t pc)
{
    frame->pc = pc;
    if (!VM_RunsCode(frame, code))
        VM_SwitchToCode(frame, code);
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
    VM_SwitchToCode(frame, code);
    return true;
}

inline void VM_SetRunningCode(VMExec* frame, CCode* code, int32_t pc)
{
    if (VM_SetRunningCodeByPc(frame, code, pc))
        frame->handlerIndex = VM_FrameOrdinals(frame)[std::clamp(pc, 0, VM_FrameCodeSize(frame)) / 4];
}
