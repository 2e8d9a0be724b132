// Fused forms: a few instruction sequences that compiled loops repeat get one inline form at their
// first instruction, with their operands decoded into a record. Only the inline-form table changes:
// the words, ordinals and handlers stay, and every later instruction of a sequence keeps its own
// form, so a jump into the middle of one (or a fused form that finds values it does not serve and
// runs the first instruction alone) runs the instructions one by one as before.
#include "Files/Code/VM_FastOps.h"

#include <algorithm>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Access.h"
#include "Files/Code/VM_Format.h"
#include "Files/Code/VM_FusedSites.h"
#include "Files/Code/VM_Handlers.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_Services.h"
#include "Platform/MemoryManager.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {
// Instruction starts that some branch or environment instruction names as its target.
std::vector<bool> BranchTargets(const uint32_t* words, int32_t wordCount)
{
    std::vector<bool> targets(size_t(wordCount) + 1, false);
    for (int32_t pc = 0; pc < wordCount * 4; pc += VM_InstructionSize(words[pc / 4])) {
        const uint32_t opcode = words[pc / 4] >> 24;
        if (opcode < 0xB6 || opcode > 0xBB || opcode == 0xB9)
            continue;
        const int64_t to = int64_t(pc) + 4 * int64_t(VM_BranchOffset(words[pc / 4]));
        if (to >= 0 && to <= int64_t(wordCount) * 4)
            targets[size_t(to / 4)] = true;
    }
    return targets;
}

// The slot id in the operand of the variable instruction at pc.
int32_t SlotOf(const uint32_t* words, int32_t pc)
{
    return int32_t(words[pc / 4 + 1] & 0x7FFFFFFu);
}

// The size of the constant push at pc: push.i with its immediate or with a 4-byte operand, or
// push.d with an 8-byte one when doubles are taken; 0 for anything else, and for a pc at or past
// the end of the code's wordCount words or a push that runs past it.
int32_t ConstantSize(const uint32_t* words, const uint8_t* fastOps, int32_t wordCount, int32_t pc, bool doubles)
{
    if (pc < 0 || pc >= wordCount * 4)
        return 0;
    const uint32_t types = (words[pc / 4] >> 16) & 0xFF;
    int32_t size = 0;
    if (fastOps[pc / 4] == VM_FAST_PUSH_I16)
        size = 4;
    else if (fastOps[pc / 4] == VM_FAST_PUSH_4 && types == VMTYPE_INT32)
        size = 8;
    else if (doubles && fastOps[pc / 4] == VM_FAST_PUSH_8 && types == VMTYPE_DOUBLE)
        size = 12;
    return pc + size <= wordCount * 4 ? size : 0;
}

// add/sub/mul.v.v
bool IsValuesArith(uint8_t form)
{
    return form == VM_FAST_ADD_VV || form == VM_FAST_SUB_VV || form == VM_FAST_MUL_VV;
}

// add/sub/mul of a value and the constant that a push of `size` bytes (ConstantSize) leaves: .d.v
// after push.d, .i.v after push.i.
bool IsConstantArith(uint8_t form, int32_t size)
{
    return size == 12 ? form == VM_FAST_ARITH_VD
                      : form == VM_FAST_ADD_VI || form == VM_FAST_SUB_VI || form == VM_FAST_MUL_VI;
}

// The field instruction of a whole read (or write) of a field of the struct that the local pushed
// at pc holds: push local.s, then push.v (pop.v.v) stacktarget.f, or pushi.e -9 and push.v
// (pop.v.v) stack.f. 0 when the sequence is not there. The push itself may be a branch target.
int32_t LocalFieldAt(const uint32_t* words, const uint8_t* fastOps, int32_t wordCount, const std::vector<bool>& targets,
                     int32_t pc, bool write)
{
    const int32_t after = pc + 8;
    if (fastOps[pc / 4] != VM_FAST_PUSH_LOCAL || after >= wordCount * 4 || targets[size_t(after / 4)])
        return 0;
    if (fastOps[after / 4] == (write ? VM_FAST_POP_TARGET_FIELD : VM_FAST_PUSH_TARGET_FIELD))
        return after;
    const int32_t field = after + 4;
    if (fastOps[after / 4] != VM_FAST_PUSH_I16 || (words[after / 4] & 0xFFFF) != 0xFFF7 || field >= wordCount * 4 ||
        targets[size_t(field / 4)])
        return 0;
    return fastOps[field / 4] == (write ? VM_FAST_POP_FIELD : VM_FAST_PUSH_FIELD) ? field : 0;
}

// s.f op= constant on a struct local s, at its first push: the field read, push.i/push.d c,
// add/sub/mul .i.v/.d.v, then the write of the same field of the same local. The write's field
// instruction, 0 when the sequence is not there.
int32_t LocalFieldStepWrite(const uint32_t* words, const uint8_t* fastOps, int32_t wordCount,
                            const std::vector<bool>& targets, int32_t pc)
{
    const int32_t read = LocalFieldAt(words, fastOps, wordCount, targets, pc, false);
    const int32_t constant = read + 8;
    if (read == 0 || constant >= wordCount * 4 || targets[size_t(constant / 4)])
        return 0;
    const int32_t size = ConstantSize(words, fastOps, wordCount, constant, true);
    const int32_t operation = constant + size, push = operation + 4;
    if (size == 0 || push >= wordCount * 4 || targets[size_t(operation / 4)] || targets[size_t(push / 4)] ||
        !IsConstantArith(fastOps[operation / 4], size) || fastOps[push / 4] != VM_FAST_PUSH_LOCAL ||
        SlotOf(words, push) != SlotOf(words, pc))
        return 0;
    const int32_t write = LocalFieldAt(words, fastOps, wordCount, targets, push, true);
    return write != 0 && SlotOf(words, write) == SlotOf(words, read) ? write : 0;
}

// x op= s.f, at x's push: push local.x, the field read of struct local s, add/sub/mul.v.v, then
// pop.v.v local.x. The pop's offset, 0 when the sequence is not there.
int32_t LocalFieldAccumulatePop(const uint32_t* words, const uint8_t* fastOps, int32_t wordCount,
                                const std::vector<bool>& targets, int32_t pc)
{
    const int32_t object = pc + 8;
    if (object >= wordCount * 4 || targets[size_t(object / 4)])
        return 0;
    const int32_t read = LocalFieldAt(words, fastOps, wordCount, targets, object, false);
    const int32_t operation = read + 8, pop = operation + 4;
    if (read == 0 || pop >= wordCount * 4 || targets[size_t(operation / 4)] || targets[size_t(pop / 4)] ||
        !IsValuesArith(fastOps[operation / 4]) || fastOps[pop / 4] != VM_FAST_POP_LOCAL ||
        SlotOf(words, pop) != SlotOf(words, pc))
        return 0;
    return pop;
}

// x op= y on locals, at x's push: push local.x, push local.y, add/sub/mul.v.v, pop.v.v local.x.
bool IsLocalArithLocal(const uint32_t* words, const uint8_t* fastOps, int32_t wordCount,
                       const std::vector<bool>& targets, int32_t pc)
{
    const int32_t other = pc + 8, operation = pc + 16, pop = pc + 20;
    return pop < wordCount * 4 && !targets[size_t(other / 4)] && !targets[size_t(operation / 4)] &&
           !targets[size_t(pop / 4)] && fastOps[other / 4] == VM_FAST_PUSH_LOCAL &&
           IsValuesArith(fastOps[operation / 4]) && fastOps[pop / 4] == VM_FAST_POP_LOCAL &&
           SlotOf(words, pop) == SlotOf(words, pc);
}

// The single-instruction forms that read or write a named cell, or an item of the array it holds,
// through a VMFieldSite.
bool IsVariableSite(uint8_t form)
{
    return form == VM_FAST_PUSH_SELF || form == VM_FAST_POP_SELF || form == VM_FAST_PUSH_FIELD ||
           form == VM_FAST_POP_FIELD || form == VM_FAST_PUSH_TARGET_FIELD || form == VM_FAST_POP_TARGET_FIELD ||
           form == VM_FAST_PUSH_SELF_ITEM || form == VM_FAST_POP_SELF_ITEM;
}

// local += string constant, at the local's push: push.s c, conv.s.v, add.v.v, then pop.v.v of
// the same local.
bool IsStringAppend(const uint32_t* words, const uint8_t* fastOps, int32_t wordCount, const std::vector<bool>& targets,
                    int32_t pc)
{
    constexpr uint32_t conversion = (VMTYPE_VARIABLE << 4) | VMTYPE_STRING;
    constexpr uint32_t values = (VMTYPE_VARIABLE << 4) | VMTYPE_VARIABLE;
    const int32_t push = pc + 8, conv = pc + 16, add = pc + 20, pop = pc + 24;
    if (pop + 8 > wordCount * 4 || targets[size_t(push / 4)] || targets[size_t(conv / 4)] || targets[size_t(add / 4)] ||
        targets[size_t(pop / 4)])
        return false;
    const uint32_t pushWord = words[push / 4];
    return (pushWord >> 24) == 0xC0 && (pushWord & VM_OPERAND_FLAG) != 0 && ((pushWord >> 16) & 0xF) == VMTYPE_STRING &&
           VM_InstructionSize(pushWord) == 8 && words[conv / 4] == (0x07000000u | conversion << 16) &&
           words[add / 4] == (0x0C000000u | values << 16) && fastOps[pop / 4] == VM_FAST_POP_LOCAL &&
           (words[pc / 4 + 1] & 0x7FFFFFFu) == (words[pop / 4 + 1] & 0x7FFFFFFu);
}

// A method of the struct in a local called on it: push local.x, push local.x, pushi.e -9, push.v
// stack.f, callv.v, both pushes of the same local.
bool IsLocalMethodCall(const uint32_t* words, const uint8_t* fastOps, int32_t wordCount,
                       const std::vector<bool>& targets, int32_t pc)
{
    const int32_t callee = pc + 8, scope = pc + 16, field = pc + 20, call = pc + 28;
    if (call >= wordCount * 4 || targets[size_t(callee / 4)] || targets[size_t(scope / 4)] ||
        targets[size_t(field / 4)] || targets[size_t(call / 4)])
        return false;
    return fastOps[callee / 4] == VM_FAST_PUSH_LOCAL && SlotOf(words, pc) == SlotOf(words, callee) &&
           fastOps[scope / 4] == VM_FAST_PUSH_I16 && (words[scope / 4] & 0xFFFF) == 0xFFF7 &&
           fastOps[field / 4] == VM_FAST_PUSH_FIELD && fastOps[call / 4] == VM_FAST_CALL_METHOD;
}

// The arguments of a built-in with a quick entry pushed from locals: push local.a, call.i of one
// argument, or push local.a, push local.b, call.i of two. The number of pushes, 0 when the sequence
// is not there.
int32_t LocalsCallArguments(const uint32_t* words, const uint8_t* fastOps, int32_t wordCount,
                            const std::vector<bool>& targets, int32_t pc)
{
    const auto free = [&](int32_t at) { return at < wordCount * 4 && !targets[size_t(at / 4)]; };
    const int32_t pushes = free(pc + 8) && fastOps[(pc + 8) / 4] == VM_FAST_PUSH_LOCAL ? 2 : 1;
    const int32_t call = pc + 8 * pushes;
    if (!free(call) || fastOps[call / 4] != VM_FAST_CALL_BUILTIN || int32_t(words[call / 4] & 0xFFFF) != pushes ||
        Function_Quick(static_cast<int32_t>(words[call / 4 + 1])) == nullptr)
        return 0;
    return pushes;
}

// local op= a built-in's result on locals, at the accumulating local's push: the pushes and call
// that LocalsCallArguments finds, add/sub/mul.v.v, then pop.v.v of the same local. The pop's
// offset, or 0 when the sequence is not there.
int32_t BuiltinAccumulatePop(const uint32_t* words, const uint8_t* fastOps, int32_t wordCount,
                             const std::vector<bool>& targets, int32_t pc)
{
    const int32_t first = pc + 8;
    if (first >= wordCount * 4 || targets[size_t(first / 4)] || fastOps[first / 4] != VM_FAST_PUSH_LOCAL)
        return 0;
    const int32_t pushes = LocalsCallArguments(words, fastOps, wordCount, targets, first);
    const int32_t operation = first + 8 * pushes + 8, pop = operation + 4;
    if (pushes == 0 || pop + 8 > wordCount * 4 || targets[size_t(operation / 4)] || targets[size_t(pop / 4)])
        return 0;
    if (!IsValuesArith(fastOps[operation / 4]) || fastOps[pop / 4] != VM_FAST_POP_LOCAL ||
        SlotOf(words, pc) != SlotOf(words, pop))
        return 0;
    return pop;
}

// The fused form of the sequence starting at pc, VM_FAST_NONE when it starts none. Every
// instruction of the sequence lies inside the code: the inline forms are given only to whole ones.
// The forms that start with an argument's push: argument compared with a constant and the
// branch, or the argument with a constant added, subtracted or multiplied.
VMFastOp ArgumentForm(const uint32_t* words, const uint8_t* fastOps, int32_t wordCount,
                      const std::vector<bool>& targets, int32_t pc)
{
    const int32_t constant = pc + 8;
    if (constant >= wordCount * 4 || targets[size_t(constant / 4)])
        return VM_FAST_NONE;
    if (fastOps[constant / 4] == VM_FAST_RET_V)
        return VM_FAST_ARGUMENT_RETURN;
    const int32_t size = ConstantSize(words, fastOps, wordCount, constant, true);
    const int32_t operation = constant + size;
    if (size == 0 || operation >= wordCount * 4 || targets[size_t(operation / 4)])
        return VM_FAST_NONE;
    const uint8_t op = fastOps[operation / 4];
    if (IsConstantArith(op, size))
        return VM_FAST_ARGUMENT_ARITH_CONSTANT;
    const int32_t last = operation + 4;
    if (op != (size == 12 ? VM_FAST_SET_VD : VM_FAST_SET_VI) || last >= wordCount * 4 || targets[size_t(last / 4)])
        return VM_FAST_NONE;
    return fastOps[last / 4] == VM_FAST_BF || fastOps[last / 4] == VM_FAST_BT ? VM_FAST_ARGUMENT_COMPARE_BRANCH
                                                                              : VM_FAST_NONE;
}

// self.x op= a value: push.v self.x, then push.v argscope.#k with add/sub/mul.v.v or a constant
// with add/sub/mul .i.v/.d.v, then pop.v.v of the same self variable.
// self.x += string constant, at the self variable's push: push.s c, then conv.s.v and add.v.v or
// add.s.v, then pop.v.v of the same self variable. The pop's offset, or 0 when the sequence is not
// there.
int32_t SelfAppendPop(const uint32_t* words, const uint8_t* fastOps, int32_t wordCount,
                      const std::vector<bool>& targets, int32_t pc)
{
    constexpr uint32_t conversion = 0x07000000u | ((VMTYPE_VARIABLE << 4) | VMTYPE_STRING) << 16;
    constexpr uint32_t addValues = 0x0C000000u | ((VMTYPE_VARIABLE << 4) | VMTYPE_VARIABLE) << 16;
    constexpr uint32_t addString = 0x0C000000u | ((VMTYPE_VARIABLE << 4) | VMTYPE_STRING) << 16;
    const auto free = [&](int32_t at) { return at + 4 <= wordCount * 4 && !targets[size_t(at / 4)]; };
    const int32_t push = pc + 8;
    if (!free(push) || !free(push + 4))
        return 0;
    const uint32_t pushWord = words[push / 4];
    if ((pushWord >> 24) != 0xC0 || (pushWord & VM_OPERAND_FLAG) == 0 || ((pushWord >> 16) & 0xF) != VMTYPE_STRING ||
        VM_InstructionSize(pushWord) != 8)
        return 0;
    int32_t pop = push + 8;
    if (free(pop) && words[pop / 4] == conversion && free(pop + 4) && words[pop / 4 + 1] == addValues)
        pop += 8;
    else if (free(pop) && words[pop / 4] == addString)
        pop += 4;
    else
        return 0;
    if (!free(pop) || pop + 8 > wordCount * 4 || fastOps[pop / 4] != VM_FAST_POP_SELF ||
        SlotOf(words, pc) != SlotOf(words, pop))
        return 0;
    return pop;
}

VMFastOp SelfForm(const uint32_t* words, const uint8_t* fastOps, int32_t wordCount, const std::vector<bool>& targets,
                  int32_t pc)
{
    if (SelfAppendPop(words, fastOps, wordCount, targets, pc) != 0)
        return VM_FAST_SELF_APPEND_CONSTANT;
    const int32_t value = pc + 8;
    if (value >= wordCount * 4 || targets[size_t(value / 4)])
        return VM_FAST_NONE;
    const bool argument = fastOps[value / 4] == VM_FAST_PUSH_ARG;
    const int32_t size = argument ? 8 : ConstantSize(words, fastOps, wordCount, value, true);
    const int32_t operation = value + size;
    if (size == 0 || operation >= wordCount * 4 || targets[size_t(operation / 4)])
        return VM_FAST_NONE;
    const uint8_t op = fastOps[operation / 4];
    const bool arithmetic = argument ? IsValuesArith(op) : IsConstantArith(op, size);
    const int32_t store = operation + 4;
    if (!arithmetic || store >= wordCount * 4 || targets[size_t(store / 4)] || fastOps[store / 4] != VM_FAST_POP_SELF ||
        SlotOf(words, pc) != SlotOf(words, store))
        return VM_FAST_NONE;
    return VM_FAST_SELF_ARITH;
}

// A counter kept on the stack as an int32: its test (dup.i, push c, set.i.i, bf/bt) at a dup, its
// step (push c, add.i.i, b) at a constant.
VMFastOp TopCounterForm(const uint32_t* words, const uint8_t* fastOps, int32_t wordCount,
                        const std::vector<bool>& targets, int32_t pc)
{
    const auto free = [&](int32_t at) { return at < wordCount * 4 && !targets[size_t(at / 4)]; };
    if (fastOps[pc / 4] == VM_FAST_DUP_4) {
        if (((words[pc / 4] >> 16) & 0xFF) != VMTYPE_INT32 || !free(pc + 4))
            return VM_FAST_NONE;
        const int32_t compare = pc + 4 + ConstantSize(words, fastOps, wordCount, pc + 4, false);
        const int32_t branch = compare + 4;
        if (compare == pc + 4 || !free(compare) || fastOps[compare / 4] != VM_FAST_SET_II || !free(branch))
            return VM_FAST_NONE;
        return fastOps[branch / 4] == VM_FAST_BF || fastOps[branch / 4] == VM_FAST_BT ? VM_FAST_TOP_COMPARE_BRANCH
                                                                                      : VM_FAST_NONE;
    }
    const int32_t add = pc + ConstantSize(words, fastOps, wordCount, pc, false);
    const int32_t jump = add + 4;
    if (add == pc || !free(add) || fastOps[add / 4] != VM_FAST_ADD_II || !free(jump))
        return VM_FAST_NONE;
    return fastOps[jump / 4] == VM_FAST_B ? VM_FAST_TOP_ADD_JUMP : VM_FAST_NONE;
}

VMFastOp FusedForm(const uint32_t* words, const uint8_t* fastOps, int32_t wordCount, const std::vector<bool>& targets,
                   int32_t pc)
{
    const uint8_t first = fastOps[pc / 4];
    if (first == VM_FAST_DUP_4 || first == VM_FAST_PUSH_I16 || first == VM_FAST_PUSH_4)
        return TopCounterForm(words, fastOps, wordCount, targets, pc);
    if (first == VM_FAST_PUSH_ARGUMENT || first == VM_FAST_PUSH_ARG)
        return ArgumentForm(words, fastOps, wordCount, targets, pc);
    if (first == VM_FAST_PUSH_SELF)
        return SelfForm(words, fastOps, wordCount, targets, pc);
    // two number values combined into a local or returned: add/sub/mul.v.v, then pop.v.v local.x
    // or ret.v
    if (IsValuesArith(first)) {
        const int32_t next = pc + 4;
        if (next >= wordCount * 4 || targets[size_t(next / 4)])
            return VM_FAST_NONE;
        if (fastOps[next / 4] == VM_FAST_RET_V)
            return VM_FAST_ARITH_RETURN;
        return fastOps[next / 4] == VM_FAST_POP_LOCAL ? VM_FAST_ARITH_POP_LOCAL : VM_FAST_NONE;
    }
    if (first != VM_FAST_PUSH_LOCAL)
        return VM_FAST_NONE;
    const int32_t constant = pc + 8;
    if (constant >= wordCount * 4 || targets[size_t(constant / 4)])
        return VM_FAST_NONE;
    // a field of a struct local: push local, then push.v/pop.v.v stacktarget.f, or pushi.e -9 and
    // push.v/pop.v.v stack.f; a read may be combined with the value below it, or stepped and
    // written back
    if (LocalFieldAt(words, fastOps, wordCount, targets, pc, true) != 0)
        return VM_FAST_LOCAL_FIELD_WRITE;
    if (const int32_t field = LocalFieldAt(words, fastOps, wordCount, targets, pc, false)) {
        if (LocalFieldStepWrite(words, fastOps, wordCount, targets, pc) != 0)
            return VM_FAST_LOCAL_FIELD_ARITH_CONSTANT;
        const int32_t operation = field + 8;
        return operation < wordCount * 4 && !targets[size_t(operation / 4)] && IsValuesArith(fastOps[operation / 4])
                   ? VM_FAST_LOCAL_FIELD_ARITH
                   : VM_FAST_LOCAL_FIELD_READ;
    }
    if (IsLocalMethodCall(words, fastOps, wordCount, targets, pc))
        return VM_FAST_LOCAL_METHOD_CALL;
    if (LocalFieldAccumulatePop(words, fastOps, wordCount, targets, pc) != 0)
        return VM_FAST_LOCAL_FIELD_ACCUMULATE;
    if (IsLocalArithLocal(words, fastOps, wordCount, targets, pc))
        return VM_FAST_LOCAL_ARITH_LOCAL;
    if (BuiltinAccumulatePop(words, fastOps, wordCount, targets, pc) != 0)
        return VM_FAST_LOCALS_ACCUMULATE_BUILTIN;
    if (LocalsCallArguments(words, fastOps, wordCount, targets, pc) != 0)
        return VM_FAST_LOCALS_CALL_BUILTIN;
    if (IsStringAppend(words, fastOps, wordCount, targets, pc))
        return VM_FAST_LOCAL_APPEND_CONSTANT;
    // local op= an item of a local array at a local index: push local.x, then the item read's
    // sequence, add/sub/mul.v.v, pop.v.v local.x
    const int32_t combine = pc + 28, store = pc + 32;
    if (fastOps[constant / 4] == VM_FAST_PUSH_LOCAL && store + 8 <= wordCount * 4 && !targets[size_t(pc / 4 + 4)] &&
        !targets[size_t(pc / 4 + 5)] && !targets[size_t(combine / 4)] && !targets[size_t(store / 4)] &&
        fastOps[pc / 4 + 4] == VM_FAST_CONV_VI && fastOps[pc / 4 + 5] == VM_FAST_PUSH_LOCAL_ITEM &&
        IsValuesArith(fastOps[combine / 4]) && fastOps[store / 4] == VM_FAST_POP_LOCAL &&
        SlotOf(words, pc) == SlotOf(words, store))
        return VM_FAST_LOCAL_ITEM_ACCUMULATE;
    // an item of a local array at a local index: push local, conv.v.i, push.v/pop.v.v local.a[]
    const int32_t item = constant + 4;
    if (fastOps[constant / 4] == VM_FAST_CONV_VI && item < wordCount * 4 && !targets[size_t(item / 4)]) {
        if (fastOps[item / 4] == VM_FAST_PUSH_LOCAL_ITEM)
            return VM_FAST_LOCAL_ITEM_READ;
        if (fastOps[item / 4] == VM_FAST_POP_LOCAL_ITEM)
            return VM_FAST_LOCAL_ITEM_WRITE;
    }
    const bool argument = fastOps[constant / 4] == VM_FAST_PUSH_ARGUMENT;
    const int32_t size = argument ? 8 : ConstantSize(words, fastOps, wordCount, constant, true);
    const int32_t operation = constant + size;
    if (size == 0 || operation >= wordCount * 4 || targets[size_t(operation / 4)])
        return VM_FAST_NONE;
    const uint8_t op = fastOps[operation / 4];
    const bool arithmetic = !argument && IsConstantArith(op, size);
    const int32_t last = operation + 4;
    if (last >= wordCount * 4 || targets[size_t(last / 4)])
        return arithmetic ? VM_FAST_LOCAL_ARITH_CONSTANT_PUSH : VM_FAST_NONE;
    const uint8_t lastOp = fastOps[last / 4];
    const bool branch = lastOp == VM_FAST_BF || lastOp == VM_FAST_BT;
    // compare-local-with-constant-and-branch: push local, push.i/push.d, set.i.v/set.d.v, bf/bt
    if (!argument && op == (size == 12 ? VM_FAST_SET_VD : VM_FAST_SET_VI) && branch)
        return VM_FAST_LOCAL_COMPARE_BRANCH;
    // the same with an argument: push local, push.v argument.argumentN, set.v.v, bf/bt
    if (argument && op == VM_FAST_SET_VV && branch)
        return VM_FAST_LOCAL_ARGUMENT_COMPARE_BRANCH;
    if (argument)
        return VM_FAST_NONE;
    if (!arithmetic)
        return VM_FAST_NONE;
    // local op constant pushed: push local, push.i/push.d, add/sub/mul .i.v/.d.v
    // local op= constant: the same, then pop.v.v of the same local
    if (lastOp != VM_FAST_POP_LOCAL || (words[pc / 4 + 1] & 0x7FFFFFFu) != (words[last / 4 + 1] & 0x7FFFFFFu))
        return VM_FAST_LOCAL_ARITH_CONSTANT_PUSH;
    // a loop's step: the same followed by its branch back
    const int32_t jump = last + 8;
    if (jump < wordCount * 4 && !targets[size_t(jump / 4)] && fastOps[jump / 4] == VM_FAST_B)
        return VM_FAST_LOCAL_ARITH_CONSTANT_JUMP;
    return VM_FAST_LOCAL_ARITH_CONSTANT;
}

// A local's push that no fused form starts, followed by a site form (VM_FAST_LOCAL_PUSH_ON): a
// script call, a fused sequence, or more such pushes before one (a call's arguments). A run of
// more pushes than any call passes is left alone, which also keeps the scan linear.
bool PushesOnIntoASite(const uint32_t* words, const uint8_t* fastOps, int32_t wordCount,
                       const std::vector<bool>& targets, int32_t pc)
{
    constexpr int32_t kLongestRun = 16;
    for (int32_t run = 0; run < kLongestRun; ++run, pc += 8) {
        if (fastOps[pc / 4] != VM_FAST_PUSH_LOCAL || FusedForm(words, fastOps, wordCount, targets, pc) != VM_FAST_NONE)
            return false;
        const int32_t next = pc + 8;
        if (next >= wordCount * 4 || targets[size_t(next / 4)])
            return false;
        if (fastOps[next / 4] == VM_FAST_CALL_SCRIPT ||
            FusedForm(words, fastOps, wordCount, targets, next) != VM_FAST_NONE)
            return true;
    }
    return false;
}

// The constant of the push at pc (ConstantSize gives its size) as a number.
double DecodeConstant(const uint32_t* words, int32_t pc)
{
    const uint32_t word = words[pc / 4];
    if ((word >> 24) == 0x84)
        return static_cast<int16_t>(word & 0xFFFF);
    if (((word >> 16) & 0xF) == VMTYPE_INT32)
        return static_cast<int32_t>(words[pc / 4 + 1]);
    double d;
    std::memcpy(&d, words + pc / 4 + 1, sizeof d);
    return d;
}

VMFusedArith DecodeArith(uint32_t word)
{
    const uint32_t opcode = word >> 24;
    return opcode == 0x0C ? VM_FUSED_ADD : opcode == 0x0D ? VM_FUSED_SUB : VM_FUSED_MUL;
}

// The n of the argumentN that a slot id names; UINT32_MAX for the whole "argument" array and for
// slots below argument0 (or before the built-in variables are known).
uint32_t ArgumentIndex(int32_t slot)
{
    const int32_t argument0 = VM_Argument0Id();
    if (argument0 < 0 || slot < argument0 || slot == VM_ArgumentId())
        return UINT32_MAX;
    return uint32_t(slot - argument0);
}

// The comparison at pc and the bf/bt after it.
void DecodeTest(const uint32_t* words, int32_t compare, VMFusedSite* site)
{
    const uint32_t branch = words[compare / 4 + 1];
    const uint8_t holds = VM_ComparisonMask((words[compare / 4] >> 8) & 0xF);
    site->decision = VM_DecisionOf((branch >> 24) == 0xB7 ? holds : VM_OppositeMask(holds));
    site->next = compare + 8;
    site->target = compare + 4 + 4 * VM_BranchOffset(branch);
}

// A script, method or built-in call whose result the popz.v after it drops: a quick return (a quick
// entry's result holding no reference) goes on past the popz.v (the record's `target`).
void DecodeDroppedResult(const uint8_t* fastOps, int32_t wordCount, const std::vector<bool>& targets, VMFusedSite* site)
{
    const int32_t popz = site->next;
    site->dropsResult = popz < wordCount * 4 && !targets[size_t(popz / 4)] && fastOps[popz / 4] == VM_FAST_POPZ_V;
    if (site->dropsResult)
        site->target = popz + 4;
}

// The fused forms that go to their record's `target` (a branch, the jump of a step, or past the
// popz.v that drops a call's result).
bool GoesToTarget(VMFastOp form, const VMFusedSite& site)
{
    if (form == VM_FAST_CALL_SCRIPT || form == VM_FAST_LOCAL_METHOD_CALL || form == VM_FAST_LOCALS_CALL_BUILTIN)
        return site.dropsResult;
    return form == VM_FAST_LOCAL_COMPARE_BRANCH || form == VM_FAST_LOCAL_ARGUMENT_COMPARE_BRANCH ||
           form == VM_FAST_ARGUMENT_COMPARE_BRANCH || form == VM_FAST_LOCAL_ARITH_CONSTANT_JUMP ||
           form == VM_FAST_LOCAL_STEP_TEST || form == VM_FAST_TOP_COMPARE_BRANCH || form == VM_FAST_TOP_ADD_JUMP;
}

// The record of the fused form that FusedForm chose for the sequence at pc, in code of wordCount
// words. A script call is one instruction and may be the code's last: nothing after it is read.
VMFusedSite DecodeSite(const uint32_t* words, const uint8_t* fastOps, int32_t wordCount,
                       const std::vector<bool>& targets, VMFastOp form, int32_t pc)
{
    VMFusedSite site{};
    if (form == VM_FAST_CALL_SCRIPT) {
        site.other = static_cast<int32_t>(words[pc / 4 + 1]) - FUNCTION_SCRIPT_BASE;
        site.index = words[pc / 4] & 0xFFFF; // the argument count
        site.next = pc + 8;
        DecodeDroppedResult(fastOps, wordCount, targets, &site);
        return site;
    }
    if (form == VM_FAST_ARITH_RETURN) {
        site.operation = DecodeArith(words[pc / 4]);
        return site;
    }
    if (form == VM_FAST_TOP_COMPARE_BRANCH) {
        site.constant = DecodeConstant(words, pc + 4);
        DecodeTest(words, pc + 4 + ConstantSize(words, fastOps, wordCount, pc + 4, false), &site);
        return site;
    }
    if (form == VM_FAST_TOP_ADD_JUMP) {
        site.constant = DecodeConstant(words, pc);
        const int32_t jump = pc + ConstantSize(words, fastOps, wordCount, pc, false) + 4;
        site.next = jump + 4;
        site.target = jump + 4 * VM_BranchOffset(words[jump / 4]);
        return site;
    }
    if (form == VM_FAST_ARITH_POP_LOCAL) {
        site.local = uint32_t(SlotOf(words, pc + 4) - VARIABLE_ID_BASE);
        site.operation = DecodeArith(words[pc / 4]);
        site.next = pc + 12;
        return site;
    }
    const int32_t slot = SlotOf(words, pc);
    site.local = uint32_t(slot - VARIABLE_ID_BASE);
    site.resetsAccess = (words[pc / 4] >> 24) == 0xC0;
    site.other = slot;
    site.argument = ArgumentIndex(slot);
    if (fastOps[pc / 4] == VM_FAST_PUSH_ARG) {
        // push.v argscope.#k: argument k, read without touching the access globals.
        site.argument = words[pc / 4 + 1] & 0xFF;
        site.resetsAccess = false;
    }
    const int32_t second = pc + 8;
    const int32_t size = ConstantSize(words, fastOps, wordCount, second, true);
    switch (form) {
    case VM_FAST_LOCAL_COMPARE_BRANCH:
    case VM_FAST_ARGUMENT_COMPARE_BRANCH:
        site.constant = DecodeConstant(words, second);
        DecodeTest(words, second + size, &site);
        break;
    case VM_FAST_LOCAL_ARGUMENT_COMPARE_BRANCH:
        site.other = SlotOf(words, second);
        site.argument = ArgumentIndex(site.other);
        DecodeTest(words, second + 8, &site);
        break;
    case VM_FAST_LOCAL_ARITH_CONSTANT:
    case VM_FAST_LOCAL_ARITH_CONSTANT_JUMP:
    case VM_FAST_LOCAL_ARITH_CONSTANT_PUSH:
    case VM_FAST_ARGUMENT_ARITH_CONSTANT:
        site.constant = DecodeConstant(words, second);
        site.operation = DecodeArith(words[(second + size) / 4]);
        site.next = second + size + 4;
        if (form == VM_FAST_LOCAL_ARITH_CONSTANT || form == VM_FAST_LOCAL_ARITH_CONSTANT_JUMP)
            site.next += 8; // the pop
        if (form == VM_FAST_LOCAL_ARITH_CONSTANT_JUMP)
            site.target = site.next + 4 * VM_BranchOffset(words[site.next / 4]);
        VM_ArithAsMultiplyAdd(site.operation, site.constant, &site.factor, &site.addend);
        break;
    case VM_FAST_LOCAL_FIELD_READ:
    case VM_FAST_LOCAL_FIELD_WRITE:
    case VM_FAST_LOCAL_FIELD_ARITH: {
        const int32_t field = LocalFieldAt(words, fastOps, wordCount, targets, pc, form == VM_FAST_LOCAL_FIELD_WRITE);
        site.other = SlotOf(words, field);
        site.next = field + 8;
        if (form == VM_FAST_LOCAL_FIELD_ARITH) {
            site.operation = DecodeArith(words[site.next / 4]);
            site.next += 4;
        }
        break;
    }
    case VM_FAST_LOCAL_FIELD_ARITH_CONSTANT: {
        const int32_t read = LocalFieldAt(words, fastOps, wordCount, targets, pc, false);
        site.other = SlotOf(words, read);
        site.constant = DecodeConstant(words, read + 8);
        site.operation = DecodeArith(words[(read + 8 + ConstantSize(words, fastOps, wordCount, read + 8, true)) / 4]);
        site.next = LocalFieldStepWrite(words, fastOps, wordCount, targets, pc) + 8;
        break;
    }
    case VM_FAST_LOCAL_FIELD_ACCUMULATE: {
        const int32_t pop = LocalFieldAccumulatePop(words, fastOps, wordCount, targets, pc);
        site.index = uint32_t(SlotOf(words, second) - VARIABLE_ID_BASE);
        site.other = SlotOf(words, pop - 12); // the field instruction before the operation
        site.operation = DecodeArith(words[(pop - 4) / 4]);
        site.next = pop + 8;
        break;
    }
    case VM_FAST_LOCAL_ARITH_LOCAL:
        site.index = uint32_t(SlotOf(words, second) - VARIABLE_ID_BASE);
        site.indexResetsAccess = (words[second / 4] >> 24) == 0xC0;
        site.operation = DecodeArith(words[(second + 8) / 4]);
        site.next = second + 20; // past the pop
        break;
    case VM_FAST_LOCAL_ITEM_ACCUMULATE:
        site.index = uint32_t(SlotOf(words, pc + 8) - VARIABLE_ID_BASE);
        site.indexResetsAccess = (words[pc / 4 + 2] >> 24) == 0xC0;
        site.other = SlotOf(words, pc + 20);
        site.operation = DecodeArith(words[(pc + 28) / 4]);
        site.next = pc + 40;
        break;
    case VM_FAST_LOCAL_METHOD_CALL:
        site.other = SlotOf(words, pc + 20);
        site.index = words[(pc + 28) / 4] & 0xFFFF;
        site.next = pc + 32; // the call's return pc
        DecodeDroppedResult(fastOps, wordCount, targets, &site);
        break;
    case VM_FAST_LOCALS_ACCUMULATE_BUILTIN: {
        // The call's own record, then the accumulating local pushed before its arguments.
        const int32_t pop = BuiltinAccumulatePop(words, fastOps, wordCount, targets, pc);
        site = DecodeSite(words, fastOps, wordCount, targets, VM_FAST_LOCALS_CALL_BUILTIN, second);
        site.accumulator = uint32_t(slot - VARIABLE_ID_BASE);
        site.accumulatorResetsAccess = (words[pc / 4] >> 24) == 0xC0;
        site.operation = DecodeArith(words[(pop - 4) / 4]);
        site.dropsResult = false;
        site.next = pop + 8;
        site.callResetsAccess = site.callResetsAccess || site.accumulatorResetsAccess;
        break;
    }
    case VM_FAST_LOCALS_CALL_BUILTIN: {
        const bool two = fastOps[second / 4] == VM_FAST_PUSH_LOCAL;
        const int32_t call = two ? pc + 16 : pc + 8;
        site.index = two ? uint32_t(SlotOf(words, second) - VARIABLE_ID_BASE) : UINT32_MAX;
        site.indexResetsAccess = two && (words[second / 4] >> 24) == 0xC0;
        site.other = static_cast<int32_t>(words[call / 4 + 1]);
        site.next = call + 8;
        site.callResetsAccess = site.resetsAccess || site.indexResetsAccess;
        site.callLocalsBound = two ? std::max(site.index, site.local) : UINT32_MAX;
        DecodeDroppedResult(fastOps, wordCount, targets, &site);
        break;
    }
    case VM_FAST_LOCAL_ITEM_READ:
    case VM_FAST_LOCAL_ITEM_WRITE:
        site.other = SlotOf(words, pc + 12);
        site.next = pc + 20;
        break;
    case VM_FAST_SELF_ARITH: {
        const bool argument = fastOps[second / 4] == VM_FAST_PUSH_ARG;
        const int32_t length = argument ? 8 : size;
        site.argument = argument ? words[second / 4 + 1] & 0xFF : UINT32_MAX;
        site.constant = argument ? 0 : DecodeConstant(words, second);
        site.operation = DecodeArith(words[(second + length) / 4]);
        site.next = second + length + 12; // the operation and the pop
        break;
    }
    case VM_FAST_LOCAL_APPEND_CONSTANT:
        site.other = static_cast<int32_t>(words[pc / 4 + 3]);
        site.next = pc + 32;
        break;
    case VM_FAST_LOCAL_PUSH_ON:
        site.next = pc + 8;
        break;
    case VM_FAST_SELF_APPEND_CONSTANT: {
        site.index = words[pc / 4 + 3];
        // the pop after conv.s.v and add.v.v, or after add.s.v alone
        const int32_t pop = pc + 16 + ((words[pc / 4 + 4] >> 24) == 0x07 ? 8 : 4);
        site.next = pop + 8;
        break;
    }
    default:
        break;
    }
    return site;
}
} // namespace

CCode* VM_ResolveCallSite(const VMFusedSite& site)
{
    site.callee = g_VMServices.scriptCode(site.other);
    site.calleeVersion = g_ScriptTableVersion;
    return site.callee;
}

int32_t* VM_FuseInstructions(const uint32_t* words, int32_t size, uint8_t* fastOps)
{
    const int32_t wordCount = size / 4;
    const std::vector<bool> targets = BranchTargets(words, wordCount);
    struct Found {
        int32_t pc;
        VMFastOp form;
        VMFusedSite site;
    };
    std::vector<Found> sites;
    std::vector<int32_t> variableSites; // self and stack-target variable forms, which keep their cell
    for (int32_t pc = 0; pc < wordCount * 4; pc += VM_InstructionSize(words[pc / 4])) {
        VMFastOp fused = fastOps[pc / 4] == VM_FAST_CALL_SCRIPT ? VM_FAST_CALL_SCRIPT
                                                                : FusedForm(words, fastOps, wordCount, targets, pc);
        if (fused == VM_FAST_NONE && PushesOnIntoASite(words, fastOps, wordCount, targets, pc))
            fused = VM_FAST_LOCAL_PUSH_ON;
        if (fused != VM_FAST_NONE) {
            sites.push_back({pc, fused, DecodeSite(words, fastOps, wordCount, targets, fused, pc)});
            sites.back().site.at = pc;
        } else if (IsVariableSite(fastOps[pc / 4]))
            variableSites.push_back(pc);
    }
    if (sites.empty() && variableSites.empty())
        return nullptr;
    // The offsets first (one per word), the fused records after them, 8-byte aligned, then the
    // variable sites' records.
    const size_t recordsAt = (sizeof(int32_t) * (size_t(wordCount) + 1) + 7) & ~size_t(7);
    const size_t variablesAt = recordsAt + sizeof(VMFusedSite) * sites.size();
    auto* table = static_cast<int32_t*>(
        MemoryManager::Alloc(variablesAt + sizeof(VMFieldSite) * variableSites.size(), __FILE__, __LINE__, true));
    if (table == nullptr) {
        // Script calls and variable forms then take their handlers, which look up each time.
        for (const Found& found : sites)
            if (found.form == VM_FAST_CALL_SCRIPT)
                fastOps[found.pc / 4] = VM_FAST_NONE;
        for (int32_t pc : variableSites)
            fastOps[pc / 4] = VM_FAST_NONE;
        return nullptr;
    }
    auto* records = reinterpret_cast<VMFusedSite*>(reinterpret_cast<char*>(table) + recordsAt);
    for (size_t i = 0; i < sites.size(); ++i) {
        records[i] = sites[i].site;
        table[sites[i].pc / 4] = int32_t(recordsAt + sizeof(VMFusedSite) * i);
        fastOps[sites[i].pc / 4] = sites[i].form;
    }
    for (size_t i = 0; i < variableSites.size(); ++i)
        table[variableSites[i] / 4] = int32_t(variablesAt + sizeof(VMFieldSite) * i);
    // A loop's step that jumps to the loop's test of its own local, or that the test follows (a loop
    // tested at its bottom), runs the test itself: the test's pc becomes the step's target.
    for (size_t i = 0; i < sites.size(); ++i) {
        const bool jumps = sites[i].form == VM_FAST_LOCAL_ARITH_CONSTANT_JUMP;
        if (!jumps && sites[i].form != VM_FAST_LOCAL_ARITH_CONSTANT)
            continue;
        const int32_t test = jumps ? records[i].target : records[i].next;
        if (test <= 0 || test >= wordCount * 4)
            continue;
        const uint8_t testForm = fastOps[test / 4];
        if ((testForm == VM_FAST_LOCAL_COMPARE_BRANCH || testForm == VM_FAST_LOCAL_ARGUMENT_COMPARE_BRANCH) &&
            VM_FusedSiteAt(table, test).local == records[i].local) {
            records[i].target = test;
            records[i].roundBranches = jumps ? 2 : 1;
            sites[i].form = VM_FAST_LOCAL_STEP_TEST;
            fastOps[sites[i].pc / 4] = VM_FAST_LOCAL_STEP_TEST;
        }
    }
    // An argument's arithmetic pushed as the last argument of a script call goes into the call,
    // whose record is the next one.
    for (size_t i = 0; i + 1 < sites.size(); ++i) {
        if (sites[i].form == VM_FAST_ARGUMENT_ARITH_CONSTANT && sites[i + 1].form == VM_FAST_CALL_SCRIPT &&
            sites[i + 1].pc == records[i].next) {
            sites[i].form = VM_FAST_ARGUMENT_ARITH_CALL;
            fastOps[sites[i].pc / 4] = VM_FAST_ARGUMENT_ARITH_CALL;
        }
    }
    // Each record names the site forms where it goes on, so that the fast loop hands the record on
    // without looking it up in the table.
    const auto link = [&](size_t from, int32_t pc, uint8_t* form, bool* adjacent, int32_t* offset) {
        // Nothing goes on to the code's start: a record without a `next` holds 0 there.
        if (pc <= 0 || pc >= wordCount * 4 || fastOps[pc / 4] < VM_FAST_FIRST_SITE_FORM)
            return;
        *form = fastOps[pc / 4];
        *offset = table[pc / 4];
        *adjacent = *offset == int32_t(recordsAt + sizeof(VMFusedSite) * (from + 1));
    };
    for (size_t i = 0; i < sites.size(); ++i) {
        VMFusedSite& record = records[i];
        link(i, record.next, &record.nextForm, &record.nextAdjacent, &record.nextSite);
        if (GoesToTarget(sites[i].form, record))
            link(i, record.target, &record.targetForm, &record.targetAdjacent, &record.targetSite);
    }
    // An argument's test that goes straight on to returning that argument.
    for (size_t i = 0; i < sites.size(); ++i) {
        if (sites[i].form != VM_FAST_ARGUMENT_COMPARE_BRANCH)
            continue;
        VMFusedSite& test = records[i];
        const auto returnsIt = [&](uint8_t form, int32_t offset) {
            if (form != VM_FAST_ARGUMENT_RETURN)
                return false;
            const VMFusedSite& returned = VM_FusedSiteAtOffset(table, offset);
            return returned.argument == test.argument && returned.resetsAccess == test.resetsAccess;
        };
        test.returnsArgument = returnsIt(test.targetForm, test.targetSite) ? VM_RETURNS_ARGUMENT_WHEN_TAKEN
                               : returnsIt(test.nextForm, test.nextSite)   ? VM_RETURNS_ARGUMENT_WHEN_NOT_TAKEN
                                                                           : VM_RETURNS_ARGUMENT_NEVER;
    }
    // A step whose test goes straight back to it is the loop's whole body; so is a step whose test
    // goes back to one local combined into another (not the stepped one) that goes straight on to
    // the step.
    for (size_t i = 0; i < sites.size(); ++i) {
        if (sites[i].form != VM_FAST_LOCAL_STEP_TEST)
            continue;
        const VMFusedSite& test = VM_FusedSiteAt(table, records[i].target);
        const auto goesBack = [&](int32_t pc) {
            if (pc == sites[i].pc)
                return true;
            if (pc <= 0 || pc >= wordCount * 4 || fastOps[pc / 4] != VM_FAST_LOCAL_ARITH_LOCAL)
                return false;
            const VMFusedSite& body = VM_FusedSiteAt(table, pc);
            if (body.next != sites[i].pc || body.local == records[i].local)
                return false;
            records[i].bodySite = table[pc / 4];
            return true;
        };
        records[i].repeats = goesBack(test.target) ? VM_REPEATS_WHEN_TAKEN
                             : goesBack(test.next) ? VM_REPEATS_WHEN_NOT_TAKEN
                                                   : VM_REPEATS_NEVER;
    }
    return table;
}
