// With blocks: pushenv starts the block for the first instance of its target and leaves the
// iteration state on the value stack; popenv moves to the next instance or ends the block. Only
// active instances are visited (not destroyed, deactivated or waiting to be destroyed).
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/VM_Access.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Format.h"
#include "Files/Code/VM_Services.h"
#include "Files/Code/VM_Value.h"
#include "Platform/MemoryManager.h"

#include <vector>

namespace {
inline uint8_t* PushWord(uint8_t* sp, uint64_t word)
{
    sp -= 8;
    VM_Write(sp, word);
    return sp;
}

inline uint64_t Word(KKObjectBase* object)
{
    return reinterpret_cast<uint64_t>(object);
}

inline KKObjectBase* Object(uint64_t word)
{
    return reinterpret_cast<KKObjectBase*>(word);
}

uint8_t* Jump(uint32_t word, uint8_t* sp, VMExec* frame)
{
    VM_JumpTo(frame, int64_t(frame->instructionPc) + 4 * int64_t(VM_BranchOffset(word)));
    return sp;
}

// Pushes the record of a block visited once for instance (none: the block is skipped).
uint8_t* VisitOnce(uint32_t word, uint8_t* sp, VMExec* frame, KKObjectBase* instance)
{
    sp = PushWord(sp, Word(frame->self));
    sp = PushWord(sp, Word(frame->other));
    sp = PushWord(sp, 0);
    if (instance == nullptr)
        return Jump(word, sp, frame);
    frame->other = frame->self;
    frame->self = instance;
    return sp;
}

// Pushes the record for the c instances that take() hands out in order: one or two are visited in
// that order, three or more from the last backwards.
template <typename Take> uint8_t* VisitAll(uint32_t word, uint8_t* sp, VMExec* frame, int32_t c, Take take)
{
    if (c == 0)
        return VisitOnce(word, sp, frame, nullptr);
    sp = PushWord(sp, Word(frame->self));
    sp = PushWord(sp, Word(frame->other));
    KKObjectBase* first;
    if (c <= 2) {
        sp = PushWord(sp, 0);
        first = take();
        if (c == 2)
            sp = PushWord(sp, Word(take()));
    } else {
        auto* array = static_cast<uint64_t*>(MemoryManager::Alloc(8 * size_t(c), __FILE__, __LINE__, true));
        if (array == nullptr) {
            sp = PushWord(sp, 0);
            VM_FatalError(frame, "Out of memory in with statement");
            return sp;
        }
        for (int32_t i = 1; i < c; ++i)
            array[i] = Word(take());
        first = take();
        sp = PushWord(sp, reinterpret_cast<uint64_t>(array));
        sp = PushWord(sp, reinterpret_cast<uint64_t>(array + c));
        sp = PushWord(sp, ~uint64_t(0));
    }
    frame->other = frame->self;
    frame->self = first;
    return sp;
}

// The instances a with block over the target visits, gathered by the world in visiting order and
// handed out before the block's body runs.
std::vector<KKObjectBase*> g_withTargets;

uint8_t* VisitTargets(uint32_t word, uint8_t* sp, VMExec* frame, int32_t target)
{
    g_withTargets.clear();
    g_VMServices.gatherWithTargets(target, &g_withTargets);
    size_t next = 0;
    sp = VisitAll(word, sp, frame, static_cast<int32_t>(g_withTargets.size()),
                  [&next] { return g_withTargets[next++]; });
    g_withTargets.clear();
    return sp;
}

// Drops the iteration state; sp then points at the saved other.
uint8_t* DropState(uint8_t* sp)
{
    if (VM_Read<uint64_t>(sp) == ~uint64_t(0)) {
        MemoryManager::Free(reinterpret_cast<void*>(VM_Read<uint64_t>(sp + 16)));
        return sp + 24;
    }
    while (VM_Read<uint64_t>(sp) != 0)
        sp += 8;
    return sp + 8;
}

uint8_t* RestoreSelf(uint8_t* sp, VMExec* frame)
{
    frame->other = Object(VM_Read<uint64_t>(sp));
    frame->self = Object(VM_Read<uint64_t>(sp + 8));
    return sp + 16;
}
} // namespace

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    if ((word & 0x00800000u) != 0) {
        const RValue value = VM_Read<RValue>(sp);
        if ((value.kind & KIND_MASK) != KIND_OBJECT) {
            VM_FatalError(frame, "FOo");
            return sp;
        }
        sp += 16;
        sp = PushWord(sp, Word(frame->self));
        sp = PushWord(sp, Word(frame->other));
        sp = PushWord(sp, 0);
        frame->other = frame->self;
        frame->self = value.pObj;
        return sp;
    }
    int32_t target = VM_Read<int32_t>(sp);
    sp += 4;
    if (target == VM_SCOPE_STACKTOP) {
        RValue value = VM_Read<RValue>(sp);
        sp += 16;
        const uint32_t kind = value.kind & KIND_MASK;
        if (VM_IsNumberLike(kind) || kind == KIND_STRING || kind == KIND_REF) {
            target = VM_ValueToInt32(value);
            RValue_SetUndefined(&value);
        } else if (kind == KIND_UNDEFINED) {
            return VisitOnce(word, sp, frame, nullptr);
        } else if (kind == KIND_OBJECT) {
            return VisitOnce(word, sp, frame, value.pObj);
        } else {
            // What holds no instance is never visited, even when the error is only counted.
            JS_RaiseError("invalid with reference");
            RValue_SetUndefined(&value);
            return VisitOnce(word, sp, frame, nullptr);
        }
    }
    switch (target) {
    case VM_SCOPE_SELF:
    case VM_SCOPE_BUILTIN:
        sp = PushWord(sp, Word(frame->self));
        sp = PushWord(sp, Word(frame->other));
        sp = PushWord(sp, 0);
        frame->other = frame->self;
        return sp;
    case VM_SCOPE_OTHER: {
        sp = PushWord(sp, Word(frame->self));
        sp = PushWord(sp, Word(frame->other));
        sp = PushWord(sp, 0);
        KKObjectBase* self = frame->self;
        frame->self = frame->other;
        frame->other = self;
        return sp;
    }
    case VM_SCOPE_GLOBAL:
        VM_FatalError(frame, "Cannot use global in with statement");
        return sp;
    case VM_SCOPE_LOCAL:
        VM_FatalError(frame, "Cannot use local in with statement");
        return sp;
    case VM_SCOPE_ALL:
        return VisitTargets(word, sp, frame, target);
    default:
        break;
    }
    if (target >= 0)
        return VisitTargets(word, sp, frame, target);
    return VisitOnce(word, sp, frame, nullptr);
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    if (((word >> 16) & 0xFF) == 0xF0)
        return RestoreSelf(DropState(sp), frame);
    KKObjectBase* next;
    if (VM_Read<uint64_t>(sp) == ~uint64_t(0)) {
        auto* end = reinterpret_cast<uint64_t*>(VM_Read<uint64_t>(sp + 8)) - 1;
        VM_Write(sp + 8, reinterpret_cast<uint64_t>(end));
        next = Object(*end);
        if (next == nullptr) {
            MemoryManager::Free(reinterpret_cast<void*>(VM_Read<uint64_t>(sp + 16)));
            sp += 24;
        }
    } else {
        next = Object(VM_Read<uint64_t>(sp));
        sp += 8;
    }
    if (next != nullptr) {
        frame->self = next;
        return Jump(word, sp, frame);
    }
    return RestoreSelf(sp, frame);
}
