/*
 * Runs the sub-operations of the break instruction and keeps the table of breakpoints that are
 * patched into code. DoBreak picks the case: sub-operation 0 is a breakpoint, the others test the
 * top value, save the variable owner, mark statics or walk nested arrays. For arrays, one step
 * leaves a pointer on the stack and its array in g_pCurrentVariableOwner, which the storing step
 * then uses up. A breakpoint hit needs a fixed order: put the saved words back, call the debugger
 * hook, run the one original instruction, then patch again.
 */
#include "Files/Code/VM_Break.h"

#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Format.h"
#include "Files/Code/VM_RunningCode.h"
#include "Files/Code/VM_Services.h"
#include "Files/Code/VM_Value.h"
#include "Files/Code/VM_DebugHooks.h"

VMBreakpoint g_VMBreakpoints[VM_BREAKPOINT_COUNT];
bool g_BreakpointsLifted = false;
KKObjectBase* g_pSavedVariableOwner = nullptr;
int32_t g_DebugInstructionCount = 0;

namespace {
constexpr int32_t VM_MAX_CHECKED_INDEX = 32000;

// Only the table entry changes. The word in the code is not written back and the condition bytes
// are not freed here.
void EmptyEntry(VMBreakpoint& entry)
{
    entry.address = VM_BREAKPOINT_EMPTY;
    entry.savedWord = 0;
    entry.conditionLength = 0;
    entry.condition = nullptr;
}

// Entries never filled since start-up hold address 0 and count as empty too.
bool IsEmpty(const VMBreakpoint& entry)
{
    return entry.address == VM_BREAKPOINT_EMPTY || entry.address == 0;
}

uint32_t* WordAt(uint64_t address)
{
    return reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(address));
}

// Booleans take a 4-byte slot, not a 16-byte value, so the stack pointer moves down by 4.
uint8_t* PushBool(uint8_t* sp, bool value)
{
    sp -= 4;
    VM_Write(sp, static_cast<int32_t>(value ? 1 : 0));
    return sp;
}

// The value at p, dereferenced when it is a pointer value.
RValue* Deref(RValue* value)
{
    if ((value->kind & KIND_MASK) == KIND_PTR && value->ptr != nullptr)
        return static_cast<RValue*>(value->ptr);
    return value;
}

// Replaces an array value and an index with a pointer to the array's item, for one step into a
// nested array. The 4-byte index is popped and the pointer overwrites the 16-byte value under it,
// so the stack ends 4 bytes higher.
uint8_t* PushArrayContainer(uint8_t* sp, VMExec*)
{
    const int32_t index = VM_Read<int32_t>(sp);
    sp += 4;
    RValue holder = VM_Read<RValue>(sp);
    RValue* value = Deref(&holder);
    if ((value->kind & KIND_MASK) != KIND_ARRAY || value->pArray == nullptr) {
        KKError("variable is not an array");
        return sp;
    }
    RefDynamicArrayOfRValue* array = value->pArray;
    array->SetOwnerIfNone();
    RValue* item = index >= 0 ? array->ItemForWrite(index) : nullptr;
    if (item == nullptr) {
        VariableIndexError_Set(index, array->GetLength());
        VariableIndexError_Raise();
        return sp;
    }
    // An item that is not yet an array becomes a new empty one, so a store can create the nested
    // levels on its way. The write barrier tells the collector that the outer array now refers to
    // the new one.
    if ((item->kind & KIND_MASK) != KIND_ARRAY) {
        RValue_SetUndefined(item);
        item->pArray = CreateArray();
        item->kind = KIND_ARRAY;
        GCWriteBarrier(array, item->pArray);
    }
    RValue pointer = VM_MakeValue(KIND_PTR);
    pointer.ptr = item;
    if (value == &holder)
        RValue_Free(&holder);
    VM_Write(sp, pointer);
    // PopArrayElement takes this array as the container of the item it writes through the pointer.
    g_pCurrentVariableOwner = array;
    return sp;
}

// Stores a value in an element of the array that a pointer on the stack leads to. The stack holds,
// from the top, the index (4 bytes), the pointer (16) and the value (16), hence the offsets 4 and
// 20 and the 36 bytes popped.
uint8_t* PopArrayElement(uint8_t* sp, VMExec*)
{
    const int32_t index = VM_Read<int32_t>(sp);
    RValue pointer = VM_Read<RValue>(sp + 4);
    RValue value = VM_Read<RValue>(sp + 20);
    sp += 36;
    if ((pointer.kind & KIND_MASK) != KIND_PTR || pointer.ptr == nullptr) {
        KKError("Array setup incorrect");
        RValue_SetUndefined(&value);
        RValue_SetUndefined(&pointer);
        return sp;
    }
    KKObjectBase* container = g_pCurrentVariableOwner;
    // The owning array stays on the context stack for just the duration of the store, and the push
    // and pop must test the same container to stay balanced.
    if (container != nullptr)
        PushContextStack(container);
    g_VariableIndexError.pending = 0;
    RValue_SetElement(static_cast<RValue*>(pointer.ptr), &value, nullptr, index);
    if (container != nullptr)
        PopContextStack(1);
    g_pCurrentVariableOwner = nullptr;
    RValue_SetUndefined(&value);
    // Raised last, once the context is popped, the owner cleared and the value released, so an
    // error that does not return here skips none of that.
    VariableIndexError_Raise();
    return sp;
}

// Replaces an array and an index with the element read. Clearing the pending flag first means that
// an error raised below comes from this read and not from an earlier one.
uint8_t* PushArrayElement(uint8_t* sp, VMExec*)
{
    const int32_t index = VM_Read<int32_t>(sp);
    sp += 4;
    RValue holder = VM_Read<RValue>(sp);
    RValue* source = Deref(&holder);
    RValue element = VM_MakeValue(KIND_UNDEFINED);
    g_VariableIndexError.pending = 0;
    if (!RValue_GetElement(&element, source, nullptr, index, false, false)) {
        VariableIndexError_Raise();
        return sp;
    }
    // Only a value held directly on the stack is released. One reached through a pointer belongs
    // to its variable.
    if (source == &holder)
        RValue_Free(&holder);
    VM_Write(sp, element);
    return sp;
}

// Runs the instruction that a break word hides, with the original words in place for the hook and
// for the handler.
uint8_t* HitBreakpoint(uint32_t, uint8_t* sp, VMExec* frame, bool rewind)
{
    // The pc already stands behind the break word. The pc and the handler index must go back
    // together, since they name the same instruction.
    if (rewind) {
        frame->pc = frame->instructionPc;
        --frame->handlerIndex;
    }
    VM_RestoreBreakpointWords();
    g_VMDebugHooks.breakpointHit(frame);
    // Read again after the hook, with the words restored, so this is the instruction to run and
    // not the marker.
    const int32_t pc = frame->pc;
    const uint32_t* at = VM_FrameWords(frame) + pc / 4;
    const uint32_t word = *at;
    if (VM_Opcode(word) == 0xFF && (word & 0xFFFF) == 0) {
        // A break word that is no breakpoint of the table stands for nothing.
        frame->pc = pc + VM_InstructionSize(word);
        ++frame->handlerIndex;
        VM_PatchBreakpoints();
        return sp;
    }
    // The length comes from the restored word, so the pc moves past that instruction's own
    // operands.
    const int32_t length = VM_InstructionSize(word);
    frame->instructionPc = pc;
    frame->pc = pc + length;
    ++frame->handlerIndex;
    g_pCurrentExec = frame;
    // An instruction whose operands would run past the end of the code goes to the truncated-code
    // handler instead of its own.
    if (pc + length > VM_FrameCodeSize(frame))
        sp = DoTruncatedCode(word, sp, nullptr, frame);
    else
        sp = g_VMHandlers[VM_HandlerIndex(word)](word, sp, reinterpret_cast<const uint8_t*>(at + 1), frame);
    g_pCurrentExec = frame;
    VM_PatchBreakpoints();
    return sp;
}
} // namespace

uint8_t* DoBreak(uint16_t subOp, uint32_t highBits, uint8_t* sp, const uint8_t*, VMExec* frame, bool rewind)
{
    switch (subOp) {
    case 0:
        return HitBreakpoint(highBits, sp, frame, rewind);
    case 0xFFF6: {
        // The tested value stays on the stack and the result goes on top of it. Undefined and a
        // null pointer both give 1.
        const RValue below = VM_Read<RValue>(sp);
        const uint32_t kind = below.kind & KIND_MASK;
        return PushBool(sp, kind == KIND_UNDEFINED || (kind == KIND_PTR && below.ptr == nullptr));
    }
    case 0xFFF7:
        g_pCurrentVariableOwner = g_pSavedVariableOwner;
        g_pSavedVariableOwner = nullptr;
        return sp;
    case 0xFFF8:
        // There is one saved owner, so a second save before the restore replaces the first.
        g_pSavedVariableOwner = g_pCurrentVariableOwner;
        return sp;
    case 0xFFF9:
        if (KKObjectBase* statics = VM_GetStaticStruct(frame->code)) {
            // Slot 99999 of the static struct serves as a flag. The next case only asks whether it
            // is set, so the number stored does not matter.
            RValue one = VM_MakeNumber(1.0);
            RValue_Copy(statics->GetOrAddSlot(99999), &one);
        }
        return sp;
    case 0xFFFA: {
        KKObjectBase* statics = VM_GetStaticStruct(frame->code);
        const RValue* cell = statics != nullptr ? statics->FindSlot(99999) : nullptr;
        return PushBool(sp, cell != nullptr && (cell->kind & KIND_MASK) != KIND_UNSET);
    }
    case 0xFFFB:
        g_CurrentArrayOwner = VM_Read<int32_t>(sp);
        return sp + 4;
    case 0xFFFC:
        return PushArrayContainer(sp, frame);
    case 0xFFFD:
        return PopArrayElement(sp, frame);
    case 0xFFFE:
        return PushArrayElement(sp, frame);
    case 0xFFFF: {
        // Checks the index without popping it: 0 to 31999 pass, while -1 and 32000 are fatal.
        const int32_t index = VM_Read<int32_t>(sp);
        if (index < 0)
            VM_FatalError(frame, "Array index must be positive");
        else if (index >= VM_MAX_CHECKED_INDEX)
            VM_FatalError(frame, "Array index must be < %d", VM_MAX_CHECKED_INDEX);
        return sp;
    }
    default:
        VM_FatalError(frame, "Unhandled break instruction %08x", static_cast<unsigned>(subOp));
        return sp;
    }
}

void VM_ClearBreakpoints()
{
    for (VMBreakpoint& entry : g_VMBreakpoints)
        EmptyEntry(entry);
}

void VM_InitBreakpoints()
{
    VM_ClearBreakpoints();
    g_DebugInstructionCount = 0;
}

// Takes the first empty entry and saves the word found at the address. The original word must be
// there at that moment, or the saved copy would be the break word. A repeated address keeps its
// first condition, and with no entry free the call does nothing.
void VM_AddBreakpoint(uint64_t address, uint32_t conditionLength, uint8_t* condition)
{
    if (address == 0 || address == VM_BREAKPOINT_EMPTY)
        return;
    for (const VMBreakpoint& entry : g_VMBreakpoints) {
        if (entry.address == address)
            return;
    }
    for (int32_t i = 0; i < VM_BREAKPOINT_COUNT - 1; ++i) {
        VMBreakpoint& entry = g_VMBreakpoints[i];
        if (IsEmpty(entry)) {
            entry.address = address;
            entry.conditionLength = conditionLength;
            entry.condition = condition;
            entry.savedWord = *WordAt(address);
            return;
        }
    }
}

// Forgets the saved word without writing it back, so call it while the original words are in the
// code.
void VM_RemoveBreakpoint(uint64_t address)
{
    for (VMBreakpoint& entry : g_VMBreakpoints) {
        if (entry.address == address) {
            EmptyEntry(entry);
            return;
        }
    }
}

// Ignores g_BreakpointsLifted, and repeating it is harmless because it writes the same saved words
// again.
void VM_RestoreBreakpointWords()
{
    for (const VMBreakpoint& entry : g_VMBreakpoints) {
        if (!IsEmpty(entry))
            *WordAt(entry.address) = entry.savedWord;
    }
}

void VM_PatchBreakpoints()
{
    if (g_BreakpointsLifted)
        return;
    for (const VMBreakpoint& entry : g_VMBreakpoints) {
        if (!IsEmpty(entry))
            *WordAt(entry.address) = VM_BREAKPOINT_WORD;
    }
}
