#pragma once
// Switching a frame's running level to another code: the script call and return path runs this
// on every call, so the common case (a buffer prepared before) is inline.

#include "Files/Code/Code_Code.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Exec.h"

#include <algorithm>

// Inline slots a level's own locals object may be given beyond the code's local count to cover the
// local ids its words use; past this, such ids keep their cells in the object's property map.
constexpr int32_t VM_LOCALS_COVER_LIMIT = 256;

// The inline slots of a locals object of `declared` slots for a level running the code, widened to
// cover the highest local id its prepared words use (compiled games number locals game-wide, so a
// script's ids often lie past its own count, where they would be kept by name). An object without
// slots keeps none: its locals fail as they always do.
inline int32_t VM_CoveringSlotCount(const CCode* code, int32_t declared)
{
    const int32_t used = code->bytecode != nullptr ? code->bytecode->localSlots : -1;
    return declared > 0 && used > declared && used <= VM_LOCALS_COVER_LIMIT ? used : declared;
}

// The inline slots of a level's own locals object for the code, from its local count.
inline int32_t VM_LocalsSlotCount(const CCode* code)
{
    return VM_CoveringSlotCount(code, static_cast<int32_t>(code->locals));
}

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

// Prepares the code's buffer once its code is verified (VM_VerifyBeforeRun); refused code stays
// unprepared.
void VM_PrepareCode(CCode* code);
// Prepares the code's buffer first; code the verifier refuses, or a buffer that cannot be prepared,
// ends the run.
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
