#pragma once
// The interpreter tests' instruction encoder, growing instruction list and code records made from
// words, and the few values they build programs around. Free of the test framework, so the fuzz
// targets build their programs with it too.

#include "Files/Code/Code_Code.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Value.h"
#include "Platform/MemoryManager.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Kept apart from the handler tests' helpers (VMOps_Stack.h), whose instruction encoder orders its
// type arguments the other way.
namespace vmrun {
inline uint32_t Word(uint32_t opcode, uint32_t t1 = 0, uint32_t t2 = 0, uint32_t imm = 0)
{
    return opcode << 24 | (t2 & 0xF) << 20 | (t1 & 0xF) << 16 | (imm & 0xFFFF);
}

// A growing instruction list with forward labels.
struct Asm {
    std::vector<uint32_t> words;

    Asm& Add(uint32_t w)
    {
        words.push_back(w);
        return *this;
    }
    int32_t Here() const { return static_cast<int32_t>(words.size()); }
    Asm& PushI(int32_t v) { return Add(Word(0x84, 2, 0, uint32_t(v))); }
    Asm& PushInt(int32_t v) { return Add(Word(0xC0, 2)).Add(uint32_t(v)); }
    Asm& PushBool(int32_t v) { return Add(Word(0xC0, 4)).Add(uint32_t(v)); }
    Asm& PushFloat(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return Add(Word(0xC0, 1)).Add(bits);
    }
    Asm& PushD(double d)
    {
        uint32_t bits[2];
        std::memcpy(bits, &d, 8);
        return Add(Word(0xC0, 0)).Add(bits[0]).Add(bits[1]);
    }
    Asm& PushL(int64_t v)
    {
        uint32_t bits[2];
        std::memcpy(bits, &v, 8);
        return Add(Word(0xC0, 3)).Add(bits[0]).Add(bits[1]);
    }
    Asm& PushS(int32_t index) { return Add(Word(0xC0, 6)).Add(uint32_t(index)); }
    Asm& PushDs(int32_t index) { return Add(Word(0xC0, 7)).Add(uint32_t(index)); }
    Asm& PushE(int32_t v) { return Add(Word(0xC0, 15, 0, uint32_t(v))); }
    // push.v of a whole variable with the scope in the word.
    Asm& PushVar(int32_t scope, int32_t slot)
    {
        return Add(Word(0xC0, 5, 0, uint32_t(scope))).Add(0xA0000000u | uint32_t(slot));
    }
    // push.v with an index popped from the stack (scope in the word).
    Asm& PushVarIndexed(int32_t scope, int32_t slot)
    {
        return Add(Word(0xC0, 5, 0, uint32_t(scope))).Add(0x20000000u | uint32_t(slot));
    }
    Asm& PushLocal(int32_t slot) { return Add(Word(0xC1, 5, 0, 0xFFF9)).Add(uint32_t(slot)); }
    Asm& PushGlobal(int32_t slot) { return Add(Word(0xC2, 5, 0, 0xFFFB)).Add(uint32_t(slot)); }
    Asm& PushBuiltin(int32_t slot) { return Add(Word(0xC3, 5, 0, 0xFFFA)).Add(uint32_t(slot)); }
    Asm& PopVar(int32_t scope, int32_t slot, uint32_t type = 5)
    {
        return Add(Word(0x45, 5, type, uint32_t(scope))).Add(0xA0000000u | uint32_t(slot));
    }
    Asm& PopVarIndexed(int32_t scope, int32_t slot, uint32_t type = 5)
    {
        return Add(Word(0x45, 5, type, uint32_t(scope))).Add(0x20000000u | uint32_t(slot));
    }
    Asm& PopIVar(int32_t scope, int32_t slot, uint32_t type)
    {
        return Add(Word(0x45, 2, type, uint32_t(scope))).Add(0xA0000000u | uint32_t(slot));
    }
    Asm& Popz(uint32_t type) { return Add(Word(0x9E, type)); }
    Asm& Dup(uint32_t type, uint32_t imm) { return Add(0x86000000u | (type & 0xFF) << 16 | (imm & 0xFFFF)); }
    Asm& CallI(int32_t id, int32_t n) { return Add(Word(0xD9, 2, 0, uint32_t(n))).Add(uint32_t(id)); }
    Asm& CallV(int32_t n) { return Add(Word(0x99, 5, 0, uint32_t(n))); }
    Asm& ConvIV() { return Add(Word(0x07, 2, 5)); }
    Asm& Ret(uint32_t type) { return Add(0x9C000000u | (type & 0xFF) << 16); }
    Asm& Exit() { return Add(Word(0x9D, 9)); }
    Asm& Break(uint32_t sub) { return Add(0xFFFF0000u | sub); }
    Asm& Branch(uint32_t opcode, int32_t offsetWords) { return Add(opcode << 24 | (uint32_t(offsetWords) & 0x7FFFFF)); }
    // A branch to a later label: returns the word to patch with Patch.
    int32_t BranchForward(uint32_t opcode)
    {
        Add(opcode << 24);
        return Here() - 1;
    }
    void Patch(int32_t at) { words[size_t(at)] |= uint32_t(Here() - at) & 0x7FFFFF; }
};

// push.v stack.<slot> and pop.v.v stack.<slot> (type 5: variable values): the scope on top of the
// stack, the target below it.
inline Asm& PushField(Asm& a, int32_t slot)
{
    return a.Add(Word(0xC0, 5)).Add(0x80000000u | uint32_t(slot));
}

inline Asm& PopField(Asm& a, int32_t slot)
{
    return a.Add(Word(0x45, 5, 5)).Add(0x80000000u | uint32_t(slot));
}

// A code record over a private copy of the words.
inline CCode* MakeCode(const std::vector<uint32_t>& words, const char* name, uint32_t arguments = 0,
                       uint32_t locals = 4)
{
    auto* code = new CCode(g_CodeTables.codeCount + 1000000);
    auto* buffer = new VMBuffer();
    buffer->size = static_cast<int32_t>(words.size() * 4);
    buffer->words = static_cast<uint32_t*>(MemoryManager::Alloc(words.size() * 4 + 4, __FILE__, __LINE__, true));
    std::memcpy(buffer->words, words.data(), words.size() * 4);
    buffer->ownsWords = true;
    delete code->bytecode;
    code->bytecode = buffer;
    code->name = name;
    code->source = nullptr;
    code->arguments = arguments;
    code->locals = locals;
    return code;
}

inline RValue Number(double d)
{
    return VM_MakeNumber(d);
}

inline RValue Undefined()
{
    return VM_MakeValue(KIND_UNDEFINED);
}

inline std::string Text(const RValue& v)
{
    return (v.kind & KIND_MASK) == KIND_STRING && v.pRefString != nullptr && v.pRefString->m_pText != nullptr
               ? v.pRefString->m_pText
               : std::string("<not a string>");
}
} // namespace vmrun
