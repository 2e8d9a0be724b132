/*
 * Frees the string and value references that script levels still hold on the value stack when a
 * run is aborted. A walk of the level's code gives the kinds of its slots, which are laid against
 * the stack from the level's call record downwards. The failed level and a caller stopped at its
 * call go through the same routine and differ only in where their code, pc and bounds come from.
 * Nothing is freed until the layout has been matched to the bounds.
 */
#include "Files/Code/VM_ReleaseLevel.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Format.h"
#include "Files/Code/VM_Value.h"
#include "Files/Code/VM_Verify_State.h"

#include <cstring>

namespace {
// Bytes of a slot; 0 for a with record, whose size the layout does not tell.
int32_t SlotBytes(VSlot kind)
{
    switch (kind) {
    case VSlot::Float:
    case VSlot::Int32:
    case VSlot::Bool:
    case VSlot::Scalar4:
        return 4;
    case VSlot::Double:
    case VSlot::Int64:
    case VSlot::Scalar8:
    case VSlot::String:
        return 8;
    case VSlot::Value:
        return 16;
    case VSlot::With:
        break;
    }
    return 0;
}
} // namespace

void VM_ReleaseLevelValues(const uint32_t* words, int32_t size, int32_t pc, uint8_t* low, uint8_t* high)
{
    VM_ReleaseLevelValuesBelow(words, size, pc, low, high, high);
}

bool VM_ReleaseLevelValuesBelow(const uint32_t* words, int32_t size, int32_t pc, uint8_t* low, uint8_t* keep,
                                uint8_t* high)
{
    if (words == nullptr || low >= keep || keep > high)
        return false;
    VStack layout;
    if (!VM_StackLayoutAt(words, size, pc, &layout))
        return false;
    // The slots below a with record are known; a with record ends the part that can be told.
    const ptrdiff_t span = high - low;
    // The first layout entry lies right below high and later ones at lower addresses. Entries left
    // over once the span is full are ignored, so low may lie above the last slots the layout
    // knows.
    ptrdiff_t filled = 0;
    size_t count = 0;
    bool exact = false;
    for (; count < layout.size(); ++count) {
        const int32_t bytes = SlotBytes(layout[count].kind);
        if (bytes == 0 || filled + bytes > span)
            break;
        filled += bytes;
        if (filled == span) {
            exact = true;
            ++count;
            break;
        }
    }
    // Without an exact fit, only a with record is accepted as the reason for stopping. A layout
    // that runs out early, or a slot that would cross low, does not describe this stack, and
    // freeing by it would read wrong bytes as pointers.
    const bool stoppedAtWith = count < layout.size() && SlotBytes(layout[count].kind) == 0;
    if (!exact && !stoppedAtWith)
        return false;
    // The kept slots at the bottom of the level must end exactly at keep.
    size_t first = 0;
    // With high 128, keep 112, low 100 and the slots Value, Int32, String, the first loop steps
    // over the Value to 112. The second then passes the Int32 at 108 and frees the String at 100.
    uint8_t* slot = high;
    while (first < count && slot > keep)
        slot -= SlotBytes(layout[first++].kind);
    if (slot != keep)
        return false;
    for (size_t i = first; i < count; ++i) {
        slot -= SlotBytes(layout[i].kind);
        if (layout[i].kind == VSlot::Value) {
            RValue value = VM_Read<RValue>(slot);
            RValue_Free(&value);
        } else if (layout[i].kind == VSlot::String) {
            // A string slot holds the bare record pointer, so it is wrapped in a value for
            // RValue_Free. The stack bytes are not cleared: releasing the same slots again would
            // drop their references twice.
            RValue value = VM_MakeValue(KIND_STRING);
            value.pRefString = VM_Read<RefString*>(slot);
            RValue_Free(&value);
        }
    }
    return true;
}

// Walks forward from the start because instruction lengths vary and cannot be told backwards. With
// instructions of 4 and 12 bytes, next = 16 gives 4, while next = 8 falls inside the second one
// and gives -1.
int32_t VM_InstructionEndingAt(const uint32_t* words, int32_t size, int32_t next)
{
    for (int32_t pc = 0; pc + 4 <= size && pc < next;) {
        uint32_t word;
        std::memcpy(&word, reinterpret_cast<const uint8_t*>(words) + pc, 4);
        const int32_t length = VM_InstructionSize(word);
        if (length <= 0)
            return -1;
        if (pc + length == next)
            return pc;
        pc += length;
    }
    return -1;
}

void VM_ReleaseCallerValues(VMExec* frame, uint8_t* keep)
{
    const VMCallRecord* record = frame->callRecord;
    const VMBuffer* code = record->callerCode->bytecode;
    if (code == nullptr || code->words == nullptr)
        return;
    const int32_t size = static_cast<int32_t>(code->size & ~3);
    // The record keeps the pc to return to, but the layout is wanted at the call itself, the
    // instruction before it.
    const int32_t call = VM_InstructionEndingAt(code->words, size, static_cast<int32_t>(record->callerPc));
    if (call < 0)
        return;
    uint8_t* low = VM_CallerValuesStart(reinterpret_cast<uint8_t*>(frame->arguments + frame->argumentSlots), record);
    auto* high = reinterpret_cast<uint8_t*>(record->callerRecord);
    VM_ReleaseLevelValuesBelow(code->words, size, call, low, keep != nullptr ? keep : high, high);
}

void VM_ReleaseFailedLevel(VMExec* frame, uint8_t* sp)
{
    if (frame->failedRecord == nullptr)
        return;
    VM_ReleaseLevelValues(frame->failedWords, frame->failedCodeSize, frame->failedPc, sp,
                          reinterpret_cast<uint8_t*>(frame->failedRecord));
    // Clearing the record marks the level as released, so a second call does nothing.
    frame->failedRecord = nullptr;
}
