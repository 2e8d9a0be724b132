// What each instruction takes from and leaves on the value stack, as its handler does it, and the
// operand indices it must find in their tables.
#include "Files/Code/VM_Access.h"
#include "Files/Code/VM_Format.h"
#include "Files/Code/VM_Handlers.h"
#include "Files/Code/VM_TypeLetters.h"
#include "Files/Code/VM_Verify_State.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
// Call ids fall into ranges: below 100000 built-in functions, from 100000 to 500000 scripts, above
// that extension functions. 499999 lies inside the script range, so Call tests for it first;
// otherwise it would be checked as script 399999.
constexpr uint32_t kCallScriptById = 499999;
constexpr int32_t kScriptBase = 100000;
constexpr int32_t kExtensionBase = 500000;
constexpr int32_t kVariableBase = 100000;

// The returned text is static, so messages can use it freely. The position in the table is the
// type nibble, and the mask keeps a wider argument inside the 16 entries.
const char* TypeName(uint32_t type)
{
    static const char* const names[16] = {".d", ".f", ".i",   ".l",   ".b",   ".v",   ".s",   ".ds",
                                          ".~", ".u", ".t10", ".t11", ".t12", ".t13", ".t14", ".e"};
    return names[type & 0xF];
}

} // namespace

// Names the kind of a slot for fault messages. The names match those of TypeName where a kind has
// a type letter, so "reads a .s slot as .i" uses one vocabulary.
const char* VM_VerifySlotName(VSlot kind)
{
    switch (kind) {
    case VSlot::Double:
        return ".d";
    case VSlot::Float:
        return ".f";
    case VSlot::Int32:
        return ".i";
    case VSlot::Int64:
        return ".l";
    case VSlot::Bool:
        return ".b";
    case VSlot::Value:
        return ".v";
    case VSlot::String:
        return ".s";
    case VSlot::With:
        return "with record";
    case VSlot::Scalar4:
        return "4-byte number";
    case VSlot::Scalar8:
        return "8-byte number";
    }
    // Reached only by a value outside the cases above. With no default label, a compiler can point
    // out a newly added kind that has no name here.
    return "?";
}

namespace {

// Kinds of one width can stand in for each other in PopSlot, so adding a kind here also lets it be
// read as every other 4-byte type.
bool IsFour(VSlot kind)
{
    return kind == VSlot::Float || kind == VSlot::Int32 || kind == VSlot::Bool || kind == VSlot::Scalar4;
}

// A string slot is 8 bytes wide too but is left out: it may be moved by size in TopSlotsOfBytes,
// yet never read as a number.
bool IsEight(VSlot kind)
{
    return kind == VSlot::Double || kind == VSlot::Int64 || kind == VSlot::Scalar8;
}

// Bytes of a slot; 0 for the with record, whose size only the running code knows.
int32_t WidthOf(VSlot kind)
{
    if (IsFour(kind))
        return 4;
    if (IsEight(kind))
        return 8;
    return kind == VSlot::Value ? 16 : kind == VSlot::String ? 8 : 0;
}

// A type nibble that names a stack slot (.d .f .i .l .b .v .s).
bool IsSlotType(uint32_t type)
{
    // Rests on the slot types being the lowest nibbles, 0 to 6. Dup and Ret pass a whole byte, so
    // one with a nonzero upper nibble, such as 0x15, is refused as well.
    return type <= VMTYPE_STRING;
}

VSlot SlotOf(uint32_t type)
{
    // Indexed by the type nibble, with no entry past 6, so callers must have passed IsSlotType or
    // matched the type in a case before asking.
    static const VSlot kinds[7] = {VSlot::Double, VSlot::Float, VSlot::Int32, VSlot::Int64,
                                   VSlot::Bool,   VSlot::Value, VSlot::String};
    return kinds[type];
}

using namespace VMTypeLetters;
// Lies outside the nibbles, so a result of .d, which is nibble 0, is not mistaken for a refusal.
// This is why the result functions return int rather than an unsigned type.
constexpr int kRefused = -1;

// The number pairs that sub, mul and div share, and shl and shr too.
int NumericResult(uint32_t l, uint32_t r)
{
    // A double on either side wins over .i and .l, then .l wins over .i: .d with .l gives .d, .i
    // with .l gives .l, .i with .i stays .i. Pairs with .b, .f, .v or .s match none of the tests
    // and are refused.
    if ((l == D && (r == D || r == I || r == L)) || (r == D && (l == I || l == L)))
        return D;
    if (l == I && r == I)
        return I;
    if ((l == I || l == L) && (r == I || r == L))
        return L;
    return kRefused;
}

// Covers and, or, xor and the two shifts, which share the rule in IsGeneric that any nonzero mode
// is generic.
bool IsBitwise(uint32_t opcode)
{
    return opcode == 0x0E || opcode == 0x0F || opcode == 0x10 || opcode == 0x13 || opcode == 0x14;
}

// Result type of the typed form of a two-operand instruction on operands of these (effective)
// types, or kRefused for a pair the handler stops on.
int TypedResult(uint32_t opcode, uint32_t l, uint32_t r)
{
    // All but add and mul read string operands as numbers.
    if (opcode != 0x0C && opcode != 0x08) {
        // With this step a sub of .s and .i is judged as .d and .i and gives .d. Add and mul must
        // skip it, because there a string operand has rules of its own.
        l = l == S ? D : l;
        r = r == S ? D : r;
    }
    switch (opcode) {
    case 0x0C: // add
        // The sides are not symmetric: a string on the left needs a string on the right, while a
        // number on the left takes a string on the right and keeps its own type, so .i plus .s
        // gives .i.
        if (l == S)
            return r == S ? int(S) : kRefused;
        if (r == S)
            return l == D || l == I || l == L ? int(l) : kRefused;
        return NumericResult(l, r);
    case 0x08: // mul
        // A .d or .i on the left of a string gives a string. The reverse order falls through to
        // NumericResult, which knows no strings and refuses it.
        if (r == S)
            return l == D || l == I ? int(S) : kRefused;
        return NumericResult(l, r);
    case 0x0D: // sub
    case 0x09: // div
    case 0x13: // shl
    case 0x14: // shr
        return NumericResult(l, r);
    case 0x0A: // rem
        // Differs from NumericResult in one pair: .d on the left with .l on the right gives .l
        // here, where the shared table would say .d. These tests must therefore come before the
        // shared table.
        if (r == D && (l == D || l == I || l == L))
            return D;
        if (l == D)
            return r == I ? int(D) : r == L ? int(L) : kRefused;
        return NumericResult(l, r);
    case 0x0B: // mod
        if (l == D && (r == I || r == L))
            return D;
        return NumericResult(l, r);
    case 0x0E: // and
    case 0x0F: // or
    case 0x10: // xor
        if (l == B && r == B)
            return B;
        // A bool mixed with a double is allowed for and and or only. For xor the pair goes on to
        // NumericResult, which refuses it.
        if (opcode != 0x10 && ((l == B && r == D) || (l == D && r == B)))
            return D;
        return NumericResult(l, r);
    default:
        return kRefused;
    }
}

// A whole-value operand takes its type from the value it holds when the instruction runs: the
// pair is sound when some such type makes it one the handler knows.
bool KnownPair(uint32_t opcode, uint32_t l, uint32_t r)
{
    // Only .v operands are replaced by the held types; a typed one stays fixed. An add of .v and
    // .b tries all four held types on the left, finds no pair with .b on the right and is refused.
    static const uint32_t held[] = {D, I, L, S};
    for (uint32_t a : held)
        for (uint32_t b : held)
            if (TypedResult(opcode, l == V ? a : l, r == V ? b : r) != kRefused)
                return true;
    return false;
}

// A generic form gives a whole value whatever its operand types, so Binary asks this before it
// looks at any pair. The mode is bits 8 to 11 of the word; rem has no generic form.
bool IsGeneric(uint32_t opcode, uint32_t mode)
{
    switch (opcode) {
    case 0x0C:
        return mode == 1 || mode == 2;
    case 0x0D:
    case 0x08:
    case 0x09:
    case 0x0B:
        return mode == 1;
    case 0x0A:
        return false;
    default:
        return IsBitwise(opcode) && mode != 0;
    }
}

// Applies one instruction to the modelled stack. Run picks the handler by opcode; the handler pops
// and checks operands, pushes results and records branch targets with the stack they start from. A
// refusal writes the reason and returns false, and may leave the stack partly popped, so the stack
// is of no use afterwards.
class Step {
public:
    // Everything but the word is held by reference or pointer, so results land directly in the
    // caller's objects. Only Branch, Ret and the exit case write falls, so it must be true on
    // entry for straight code to continue.
    Step(const VInstruction& in, VStack& stack, std::vector<VEdge>& jumps, bool& falls, char* reason, size_t size)
        : m_in(in), m_word(in.word), m_stack(stack), m_jumps(jumps), m_falls(falls), m_reason(reason),
          m_reasonSize(size)
    {
    }

    bool Run()
    {
        const uint32_t opcode = m_word >> 24;
        switch (opcode) {
        // Both pop forms share a handler, since PopReference looks at the operand flag in the word
        // itself.
        case 0x05:
        case 0x45:
            return Pop();
        case 0x07:
            return Conv();
        case 0x08:
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x0E:
        case 0x0F:
        case 0x10:
        case 0x13:
        case 0x14:
            return Binary(opcode);
        case 0x11:
        case 0x12:
            return Unary(opcode);
        case 0x15:
            return Compare();
        case 0x80:
        case 0xC0:
            return Push(opcode == 0xC0);
        case 0xC1:
        case 0xC2:
        case 0xC3:
            return PushNamed(opcode);
        case 0x84:
            // The constant sits in the low 16 bits and is sign-extended, so 0xFFFF is recorded as
            // -1. It is marked known because it may later serve as a scope or a with target.
            PushSlot(VSlot::Int32, true, int16_t(m_word & 0xFFFF));
            return true;
        case 0x86:
            return Dup();
        case 0x99:
        case 0xD9:
            return Call(opcode == 0xD9);
        case 0x9C:
            return Ret();
        case 0x9D:
            // Exit ends the path: no jump is recorded and nothing falls through, so only the final
            // stack top is left to check.
            m_falls = false;
            return End();
        case 0x9E:
        case 0x9F: // the older form's popz: the loader keeps its byte, and entry 31 runs popz
            return PopNull();
        case 0xB6:
        case 0xB7:
        case 0xB8:
            return Branch(opcode);
        case 0xBA:
            return PushEnv();
        case 0xBB:
            return PopEnv();
        case 0xFF:
            return Break();
        default:
            return Fail("unknown opcode 0x%02X", opcode);
        }
    }

private:
    // Returns false each time, so a handler can write "return Fail(...)". The format positions 2
    // and 3 count the hidden this argument. Text longer than the reason buffer is cut off by
    // vsnprintf.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        std::vsnprintf(m_reason, m_reasonSize, format, args);
        va_end(args);
        return false;
    }

    uint32_t First() const { return VM_FirstType(m_word); }

    uint32_t Second() const { return VM_SecondType(m_word); }

    // A slot that is not known gets value 0, whatever the caller passed, so a number that no
    // longer holds never travels with it.
    void PushSlot(VSlot kind, bool known = false, int32_t value = 0)
    {
        m_stack.push_back({kind, known, known ? value : 0});
    }

    bool Underflow() { return Fail("pops below the stack base"); }

    // Takes the top slot, which must hold what the type nibble says.
    bool PopSlot(uint32_t type, VStackSlot* taken = nullptr)
    {
        // The type must already be a slot type, because SlotOf does no range check.
        if (m_stack.empty())
            return Underflow();
        // Copied before pop_back, since the caller may want its known value after the slot is
        // gone.
        const VStackSlot top = m_stack.back();
        const VSlot want = SlotOf(type);
        // Numbers of equal width may be read as one another: an .i slot passes as .f or .b, and .l
        // as .d. Strings, whole values and with records must match exactly.
        const bool fits =
            top.kind == want || (IsFour(top.kind) && IsFour(want)) || (IsEight(top.kind) && IsEight(want));
        if (!fits)
            return Fail("reads a %s slot as %s", VM_VerifySlotName(top.kind), TypeName(type));
        m_stack.pop_back();
        if (taken != nullptr)
            *taken = top;
        return true;
    }

    // The number of top slots that make exactly bytes; none of them may be a with record.
    bool TopSlotsOfBytes(int32_t bytes, size_t skip, size_t* count)
    {
        // Counts down from the top, past the skip slots that an earlier call already claimed. For
        // 16 bytes, slots .i, .i and .d add up exactly and give a count of 3; .i above .v reaches
        // 20 and is refused, as the move would cut the value in two.
        int32_t sum = 0;
        size_t n = 0;
        while (sum < bytes) {
            if (skip + n >= m_stack.size())
                return Underflow();
            const VSlot kind = m_stack[m_stack.size() - 1 - skip - n].kind;
            // Must be tested before adding the width: a with record counts as 0 bytes here, so it
            // would otherwise slip into the group unnoticed.
            if (kind == VSlot::With)
                return Fail("moves the record of a with block");
            sum += WidthOf(kind);
            ++n;
        }
        if (sum != bytes)
            return Fail("moves %d bytes that split a slot", bytes);
        *count = n;
        return true;
    }

    // The top group of `top` slots goes below the `below` slots under it.
    void Sink(size_t top, size_t below)
    {
        // With one top slot c above a and b, the order a b c becomes c a b. Each group keeps its
        // inner order. The casts to long keep the iterator arithmetic signed.
        const auto end = m_stack.end();
        std::rotate(end - long(top + below), end - long(top), end);
    }

    // The code ends: the frame takes its top value as the result.
    bool End()
    {
        // An empty stack is accepted. Otherwise the top must be a whole value, since it becomes
        // the result.
        if (!m_stack.empty() && m_stack.back().kind != VSlot::Value)
            return Fail("the code ends with a %s on top of the stack instead of a value",
                        VM_VerifySlotName(m_stack.back().kind));
        return true;
    }

    bool CheckVariableId(int32_t scope, int32_t slot)
    {
        if (scope == VM_SCOPE_ARGUMENT_DEPTH || scope == VM_SCOPE_NONE)
            return true; // the slot id holds other fields, or is never read
        const VMVerifyLimits& limits = *m_in.limits;
        // Ids from 100000 count from the start of the name table, so 100005 is entry 5 there.
        // Callers mask the id to 27 bits, so it cannot be negative.
        if (slot < kVariableBase) {
            if (limits.builtinVariables >= 0 && slot >= limits.builtinVariables)
                return Fail("variable id %d is out of the built-in variable table (%d entries)", slot,
                            limits.builtinVariables);
        } else if (limits.variableNames >= 0 && slot - kVariableBase >= limits.variableNames) {
            return Fail("variable id %d is out of the variable table (%d names)", slot, limits.variableNames);
        }
        return true;
    }

    // The operands of a variable reference that lie on the stack: index, scope and, for the
    // stack-target and keyed scopes, the values they name.
    bool PopReference(bool forRead)
    {
        // Operands come off in a fixed order: index, then scope, then the values that the scope
        // names. Without the operand flag, the sign-extended low 16 bits give the scope, and only
        // the last step applies.
        int32_t scope = int16_t(m_word & 0xFFFF);
        if ((m_word & VM_OPERAND_FLAG) != 0) {
            const uint32_t reference = m_in.operand;
            const bool noIndex = (reference & 0x80000000u) != 0;
            // A reference without an index still takes one from the stack when it is read with the
            // 0x10000000 bit set; a store ignores that bit.
            const bool grows = forRead && noIndex && (reference & 0x10000000u) != 0;
            if (!noIndex || grows) {
                if (!PopSlot(VMTYPE_INT32))
                    return false;
            }
            if ((reference & 0x20000000u) == 0) {
                VStackSlot taken{};
                if (!PopSlot(VMTYPE_INT32, &taken))
                    return false;
                // The scope decides how many more slots are popped below, so with an unknown scope
                // the depth after this instruction could not be told.
                if (!taken.known)
                    return Fail("the scope of a variable is taken from the stack but is not a constant");
                scope = taken.value;
            }
            // Applied before the comparisons that follow, so a scope of 5 with this bit is
            // compared as 100005.
            if ((reference & 0x40000000u) != 0)
                scope += 100000;
            if (!CheckVariableId(scope, int32_t(reference & 0x7FFFFFFu)))
                return false;
        }
        // One value names the target for the stack-top scope and two for the keyed scope. They lie
        // under the index and the scope, so they must come off last.
        if (scope == VM_SCOPE_STACKTOP)
            return PopSlot(VMTYPE_VARIABLE);
        if (scope == VM_SCOPE_KEYED)
            return PopSlot(VMTYPE_VARIABLE) && PopSlot(VMTYPE_VARIABLE);
        return true;
    }

    bool CheckString(int32_t index, int32_t count, const char* table)
    {
        if (count >= 0 && (index < 0 || index >= count))
            return Fail("string index %d is out of the %s (%d entries)", index, table, count);
        return true;
    }

    bool Push(bool hasOperand)
    {
        const uint32_t type = First();
        const auto constant = static_cast<int32_t>(m_in.operand);
        // Handled ahead of the operand test, because a variable reference may be given by the word
        // alone.
        if (type == VMTYPE_VARIABLE) {
            if (!PopReference(true))
                return false;
            PushSlot(VSlot::Value);
            return true;
        }
        // This form carries its number in the low 16 bits of the word and so needs no operand
        // either.
        if (type == VMTYPE_ERROR) {
            PushSlot(VSlot::Int32, true, int16_t(m_word & 0xFFFF));
            return true;
        }
        if (!hasOperand)
            return Fail("push%s without an operand", TypeName(type));
        switch (type) {
        case VMTYPE_DOUBLE:
        case VMTYPE_INT64:
        case VMTYPE_FLOAT:
        case VMTYPE_BOOL:
            // Left unknown: scopes, with targets and try targets are whole numbers, so only .i
            // constants are worth following.
            PushSlot(SlotOf(type));
            return true;
        case VMTYPE_INT32:
            PushSlot(VSlot::Int32, true, constant);
            return true;
        case VMTYPE_STRING:
            if (!CheckString(constant, m_in.limits->strings, "string table"))
                return false;
            PushSlot(VSlot::String);
            return true;
        case VMTYPE_DS:
            if (!CheckString(constant, m_in.limits->debugStrings, "expression's string table"))
                return false;
            PushSlot(VSlot::String);
            return true;
        default:
            return Fail("push of unknown type %s", TypeName(type));
        }
    }

    // The opcode fixes the scope, so nothing comes off the stack and only the id needs checking.
    bool PushNamed(uint32_t opcode)
    {
        if (First() != VMTYPE_VARIABLE)
            return Fail("push of a variable with type %s", TypeName(First()));
        const int32_t slot = int32_t(m_in.operand & 0x7FFFFFFu);
        const int32_t scope = opcode == 0xC1 ? VM_SCOPE_LOCAL : opcode == 0xC2 ? VM_SCOPE_GLOBAL : VM_SCOPE_BUILTIN;
        if (!CheckVariableId(scope, slot))
            return false;
        PushSlot(VSlot::Value);
        return true;
    }

    // The value a pop stores, read by its type nibble.
    bool PopStored(uint32_t type)
    {
        // Refuses .f although it is a slot type, as a pop has no such store.
        if (type == VMTYPE_FLOAT || !IsSlotType(type))
            return Fail("pop of unknown type %s", TypeName(type));
        return PopSlot(type);
    }

    bool Pop()
    {
        const uint32_t first = First();
        const uint32_t second = Second();
        if (first == VMTYPE_ERROR)
            return StackMove(second);
        // With .i first, the stored value lies above the operands of the reference and comes off
        // before them. With .v first the order is reversed: the reference goes first, then the
        // value. Swapping the two would check the wrong slots.
        if (first == VMTYPE_INT32)
            return (second != VMTYPE_FLOAT || Fail("pop of unknown type %s", TypeName(second))) && PopStored(second) &&
                   PopReference(false);
        if (first != VMTYPE_VARIABLE)
            return Fail("pop with unknown type %s", TypeName(first));
        if (!PopReference(false))
            return false;
        // The delete form stores nothing and leaves a value behind; the undefined form takes no
        // stored value from the stack.
        if (second == VMTYPE_DELETE) {
            PushSlot(VSlot::Value);
            return true;
        }
        if (second == VMTYPE_UNDEFINED)
            return true;
        return PopStored(second);
    }

    // pop.e: the top item of the second type's width sinks k bytes; then m bytes are dropped.
    bool StackMove(uint32_t type)
    {
        const int32_t width = IsSlotType(type) ? WidthOf(SlotOf(type)) : 0;
        // Both counts are signed bytes in units of 4 bytes. A low byte of 4 sinks the top item
        // under 16 bytes, which for .v swaps two values. A second byte of 0xFF gives m = -4 and is
        // refused below.
        const int32_t k = int8_t(m_word & 0xFF) * 4;
        const int32_t m = int8_t((m_word >> 8) & 0xFF) * 4;
        if (width > 0 && k > 0) {
            size_t top = 0;
            size_t below = 0;
            if (!TopSlotsOfBytes(width, 0, &top) || !TopSlotsOfBytes(k, top, &below))
                return false;
            Sink(top, below);
        }
        if (m < 0)
            return Fail("raises the stack by %d bytes that hold nothing", -m);
        size_t dropped = 0;
        if (m > 0 && !TopSlotsOfBytes(m, 0, &dropped))
            return false;
        // When m is 0, dropped is still 0 and the stack keeps its size.
        m_stack.resize(m_stack.size() - dropped);
        return true;
    }

    bool Dup()
    {
        const uint32_t type = (m_word >> 16) & 0xFF;
        if (!IsSlotType(type))
            return Fail("dup of unknown type 0x%02X", type);
        // The swap form: the low 11 bits give the size of the top group and the next 4 bits that
        // of the group below it, in units of one .i or .v. For .v, 0x8801 gives a = 16 and b = 16,
        // so the two top values change places.
        if ((m_word & 0x8000u) != 0) {
            if (type != VMTYPE_INT32 && type != VMTYPE_VARIABLE)
                return Fail("dup swap of unknown type %s", TypeName(type));
            const int32_t unit = type == VMTYPE_INT32 ? 4 : 16;
            const int32_t a = int32_t(m_word & 0x7FF) * unit;
            const int32_t b = int32_t((m_word >> 11) & 0xF) * unit;
            // An empty group moves nothing, so the stack is left alone without a depth check.
            if (a == 0 || b == 0)
                return true;
            size_t top = 0;
            size_t below = 0;
            if (!TopSlotsOfBytes(a, 0, &top) || !TopSlotsOfBytes(b, top, &below))
                return false;
            Sink(top, below);
            return true;
        }
        // The field holds one less than the number of items: 0 copies one, and 3 with .i copies 16
        // bytes.
        const int32_t n = int32_t(m_word & 0x7FFF) + 1;
        size_t count = 0;
        if (!TopSlotsOfBytes(WidthOf(SlotOf(type)) * n, 0, &count))
            return false;
        const size_t from = m_stack.size() - count;
        // The byte count alone does not show what is copied. Values and strings must match their
        // type, while a number type may cover numbers of another width, such as one .l copied as
        // two .i.
        for (size_t i = from; i < from + count; ++i) {
            const VSlot kind = m_stack[i].kind;
            const bool fits = type == VMTYPE_VARIABLE ? kind == VSlot::Value
                              : type == VMTYPE_STRING ? kind == VSlot::String
                                                      : IsFour(kind) || IsEight(kind);
            if (!fits)
                return Fail("dup%s copies a %s slot", TypeName(type), VM_VerifySlotName(kind));
        }
        // The bounds are fixed before the first push, so the loop does not run into its own
        // copies. Indexing rather than iterators matters, because growth may move the elements.
        for (size_t i = from; i < from + count; ++i)
            m_stack.push_back(m_stack[i]);
        return true;
    }

    bool Conv()
    {
        const uint32_t from = First();
        const uint32_t to = Second();
        const uint32_t mode = (m_word >> 8) & 0xF;
        if (!IsSlotType(from))
            return Fail("conv from unknown type %s", TypeName(from));
        VStackSlot taken{};
        if (!PopSlot(from, &taken))
            return false;
        // The two generic modes settle the result by themselves, so the target type is not looked
        // at for them.
        if ((mode & 1) != 0) {
            PushSlot(VSlot::Bool);
            return true;
        }
        if ((mode & 2) != 0) {
            PushSlot(VSlot::Value);
            return true;
        }
        if (!IsSlotType(to))
            return Fail("conv to unknown type %s", TypeName(to));
        // Whole numbers stay known through conversions between int32 and value slots, so that
        // constant targets reach the instructions that need them.
        const bool keeps = taken.known && (to == VMTYPE_INT32 || to == VMTYPE_VARIABLE);
        // For example, a pushed .i constant turned into .v keeps its number, which is how a try
        // target reaches FollowTry. Conversion to another type drops it.
        PushSlot(SlotOf(to), keeps, taken.value);
        return true;
    }

    bool Binary(uint32_t opcode)
    {
        // The right operand was pushed last, so it is the first type and the first to come off.
        const uint32_t right = First();
        const uint32_t left = Second();
        if (!IsSlotType(right) || !IsSlotType(left))
            return Fail("%s%s%s has unknown types", VM_GetOpcodeName(m_word), TypeName(right), TypeName(left));
        if (!PopSlot(right) || !PopSlot(left))
            return false;
        if (IsGeneric(opcode, (m_word >> 8) & 0xF)) {
            PushSlot(VSlot::Value);
            return true;
        }
        // The result type depends on what the value holds at run time, so it is modelled as a
        // whole value, provided some held type fits.
        if (left == V || right == V) {
            if (!KnownPair(opcode, left, right))
                return Fail("%s%s%s has unknown types", VM_GetOpcodeName(m_word), TypeName(right), TypeName(left));
            PushSlot(VSlot::Value);
            return true;
        }
        const int result = TypedResult(opcode, left, right);
        if (result == kRefused)
            return Fail("%s%s%s has unknown types", VM_GetOpcodeName(m_word), TypeName(right), TypeName(left));
        PushSlot(SlotOf(uint32_t(result)));
        return true;
    }

    // neg and not: in place by type, or the language's forms.
    bool Unary(uint32_t opcode)
    {
        const uint32_t type = First();
        const uint32_t mode = (m_word >> 8) & 0xF;
        if (!IsSlotType(type))
            return Fail("%s of unknown type %s", opcode == 0x11 ? "neg" : "not", TypeName(type));
        VStackSlot taken{};
        if (!PopSlot(type, &taken))
            return false;
        // In the typed form the slot keeps the kind it had, not the one the instruction names, but
        // loses its known number: a negated constant no longer counts as one.
        if (opcode == 0x12 && mode == 1)
            PushSlot(VSlot::Bool);
        else if (mode == 1 || mode == 2 || type == VMTYPE_STRING)
            PushSlot(VSlot::Value);
        else
            PushSlot(taken.kind);
        return true;
    }

    // Accepts slot types in any pairing and leaves a bool, so there is no pair table to consult.
    bool Compare()
    {
        if (!IsSlotType(First()) || !IsSlotType(Second()))
            return Fail("set%s%s has unknown types", TypeName(First()), TypeName(Second()));
        if (!PopSlot(First()) || !PopSlot(Second()))
            return false;
        PushSlot(VSlot::Bool);
        return true;
    }

    bool Jump(int32_t offset)
    {
        // The offset counts words from this instruction: pc 100 with offset -5 leads to 80. The
        // stack is copied as it stands, so a handler must finish the pops that the target should
        // see before calling this.
        m_jumps.push_back({m_in.pc + 4 * offset, m_stack});
        return true;
    }

    bool Branch(uint32_t opcode)
    {
        // The condition comes off before the jump is recorded, so both ways out start from the
        // same depth. A bool slot passes, being 4 bytes wide.
        if (opcode != 0xB6 && !PopSlot(VMTYPE_INT32))
            return false;
        m_falls = opcode != 0xB6;
        return Jump(VM_BranchOffset(m_word));
    }

    bool PushEnv()
    {
        if ((m_word & 0x00800000u) != 0) {
            if (!PopSlot(VMTYPE_VARIABLE))
                return false;
        } else {
            // The number must be known because a stack-top target takes one more value from the
            // stack, which changes the depth.
            VStackSlot target{};
            if (!PopSlot(VMTYPE_INT32, &target))
                return false;
            if (!target.known)
                return Fail("the target of a with block is not a constant");
            if (target.value == VM_SCOPE_STACKTOP && !PopSlot(VMTYPE_VARIABLE))
                return false;
        }
        // Pushed before the jump is recorded, so the branch target as well as the next instruction
        // starts with the record on top, where PopEnv looks for it.
        PushSlot(VSlot::With);
        return Jump(VM_BranchOffset(m_word));
    }

    bool PopEnv()
    {
        if (m_stack.empty())
            return Underflow();
        if (m_stack.back().kind != VSlot::With)
            return Fail("popenv finds a %s slot instead of a with record", VM_VerifySlotName(m_stack.back().kind));
        // The form with 0xF0 in the third byte only drops the record and has no branch back.
        const bool breaksOut = ((m_word >> 16) & 0xFF) == 0xF0;
        if (!breaksOut)
            Jump(VM_BranchOffset(m_word));
        // Follows the jump on purpose in effect: the next round of the block starts with the
        // record still there, while the code after popenv goes on without it.
        m_stack.pop_back();
        return true;
    }

    bool PopNull()
    {
        const uint32_t type = First();
        if (!IsSlotType(type))
            return Fail("popz of unknown type %s", TypeName(type));
        return PopSlot(type);
    }

    bool Ret()
    {
        m_falls = false;
        const uint32_t type = (m_word >> 16) & 0xFF;
        // This form supplies its own result, so nothing is popped, and the pushed value already
        // satisfies the check that End makes.
        if (type == 0x0F) {
            PushSlot(VSlot::Value);
            return true;
        }
        if (!IsSlotType(type))
            return Fail("ret of unknown type 0x%02X", type);
        if (m_stack.empty())
            return Underflow();
        // Taken off to check its type, then put back for End to judge. A .v result passes both; an
        // .i slot returned as .i passes the first and is refused by End.
        VStackSlot result = m_stack.back();
        if (!PopSlot(type))
            return false;
        m_stack.push_back(result);
        return End();
    }

    bool Call(bool hasOperand)
    {
        const auto n = int32_t(m_word & 0xFFFF);
        const uint32_t type = First();
        if (!hasOperand) {
            if (type != VMTYPE_VARIABLE)
                return Fail("call%s without a function", TypeName(type));
            // callv: the callee, then the self it runs with, then the arguments.
            if (!PopSlot(VMTYPE_VARIABLE) || !PopSlot(VMTYPE_VARIABLE) || !PopArguments(n, nullptr))
                return false;
            PushSlot(VSlot::Value);
            return true;
        }
        if (type != VMTYPE_INT32)
            return Fail("call%s with a function id", TypeName(type));
        const auto id = static_cast<int32_t>(m_in.operand);
        const VMVerifyLimits& limits = *m_in.limits;
        if (uint32_t(id) == kCallScriptById) {
            if (n < 1)
                return Fail("a call by script id without the id");
        } else if (id > kExtensionBase) {
            // An extension function: an id the packages do not make callable gives undefined.
        } else if (id >= kScriptBase) {
            // Ids count from 100000, so with 20 scripts the last one accepted is 100019.
            if (limits.scripts >= 0 && id - kScriptBase >= limits.scripts)
                return Fail("script id %d is out of the script table (%d scripts)", id - kScriptBase, limits.scripts);
        } else if (id < 0 || (limits.builtinFunctions >= 0 && id >= limits.builtinFunctions)) {
            return Fail("function id %d is out of the function table (%d functions)", id, limits.builtinFunctions);
        }
        // Only the try hook's arguments are looked at again: other calls keep none.
        VStack arguments;
        if (!PopArguments(n, id == limits.tryHook ? &arguments : nullptr))
            return false;
        // Runs after the arguments are gone, so m_stack is what a resumed path should find. A
        // tryHook of -1 matches no call, since negative ids were refused above.
        if (id == limits.tryHook && !FollowTry(arguments))
            return false;
        PushSlot(VSlot::Value);
        return true;
    }

    // Each argument must be a whole value. They are collected in the order they come off, the top
    // one first.
    bool PopArguments(int32_t n, VStack* taken)
    {
        for (int32_t i = 0; i < n; ++i) {
            VStackSlot slot{};
            if (!PopSlot(VMTYPE_VARIABLE, &slot))
                return false;
            if (taken != nullptr)
                taken->push_back(slot);
        }
        return true;
    }

    // The try hook names where a throw resumes: there the stack is as before the hook's
    // arguments, with the thrown value on top.
    bool FollowTry(const VStack& arguments)
    {
        if (arguments.size() != 2)
            return Fail("the try hook takes 2 arguments, not %zu", arguments.size());
        for (const VStackSlot& target : arguments) {
            if (!target.known)
                return Fail("the targets of a try block are not constants");
            // A target of -1 means there is none to follow.
            if (target.value == -1)
                continue;
            VStack resume = m_stack;
            resume.push_back({VSlot::Value});
            // Unlike in Jump, the number is already a byte offset in the code and is used as it
            // is.
            m_jumps.push_back({target.value, std::move(resume)});
        }
        return true;
    }

    bool Break()
    {
        // The low 16 bits choose the operation; each case models what that one does to the stack.
        const uint32_t operation = m_word & 0xFFFF;
        switch (operation) {
        case 0xFFF6: // isnullish: a bool above the value it looks at
            if (m_stack.empty())
                return Underflow();
            if (m_stack.back().kind != VSlot::Value)
                return Fail("reads a %s slot as .v", VM_VerifySlotName(m_stack.back().kind));
            PushSlot(VSlot::Bool);
            return true;
        case 0xFFF7: // restorearef
        case 0xFFF8: // savearef
        case 0xFFF9: // setstatic
            return true;
        case 0xFFFA: // isstaticok
            PushSlot(VSlot::Bool);
            return true;
        case 0xFFFB: // setowner
            return PopSlot(VMTYPE_INT32);
        case 0xFFFC: // pushac
        case 0xFFFE: // pushaf
            // The index is on top with the array's value under it; both are replaced by one value.
            // The store form, popaf, takes a third slot, also a value.
            if (!PopSlot(VMTYPE_INT32) || !PopSlot(VMTYPE_VARIABLE))
                return false;
            PushSlot(VSlot::Value);
            return true;
        case 0xFFFD: // popaf
            return PopSlot(VMTYPE_INT32) && PopSlot(VMTYPE_VARIABLE) && PopSlot(VMTYPE_VARIABLE);
        case 0xFFFF: // chkindex: looks at the index on top
            // The index stays where it is, so its kind is checked without a pop.
            if (m_stack.empty())
                return Underflow();
            if (!IsFour(m_stack.back().kind))
                return Fail("reads a %s slot as .i", VM_VerifySlotName(m_stack.back().kind));
            return true;
        default:
            return Fail("unknown break operation 0x%04X", operation);
        }
    }

    // Only a reference, so the instruction must outlive the Step. VM_VerifyRun keeps both within
    // one round of its loop.
    const VInstruction& m_in;
    uint32_t m_word;
    VStack& m_stack;
    std::vector<VEdge>& m_jumps;
    bool& m_falls;
    char* m_reason;
    size_t m_reasonSize;
};
} // namespace

// Steps through straight code on one stack, changed in place, until something needs the caller: a
// jump, the end of the path or a stopping point. The pc moves only when the loop goes on, so on
// return it names the last instruction stepped, which for a refusal is the faulty one.
__attribute__((flatten)) bool VM_VerifyRun(const VRun& run, int32_t* pc, VStack& stack, std::vector<VEdge>& jumps,
                                           bool& falls, char* reason, size_t size)
{
    for (;;) {
        VInstruction in;
        in.pc = *pc;
        in.length = run.length[size_t(in.pc / 4)];
        std::memcpy(&in.word, reinterpret_cast<const uint8_t*>(run.words) + in.pc, 4);
        in.operand = 0;
        // Only the first operand word is read, even for a longer instruction such as a push of an
        // 8-byte constant. One-word instructions see an operand of 0.
        if (in.length > 4)
            std::memcpy(&in.operand, reinterpret_cast<const uint8_t*>(run.words) + in.pc + 4, 4);
        in.limits = run.limits;
        if (!Step(in, stack, jumps, falls, reason, size).Run())
            return false;
        const int32_t next = in.pc + in.length;
        // The comparison with the size must stay ahead of the slot lookup, so that the table is
        // not read at the end offset. An offset whose slot entry is not negative also ends the
        // run.
        if (!jumps.empty() || !falls || next == run.size || run.slot[size_t(next / 4)] >= 0 || next == run.stopPc)
            return true;
        *pc = next;
    }
}
