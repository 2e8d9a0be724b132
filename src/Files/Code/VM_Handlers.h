#pragma once
// The instruction handler convention shared by the interpreter loop and every instruction.
// A handler gets the instruction word, the value-stack pointer (the stack grows downward), the
// address just after the word (its operand, when it has one) and the running frame, and returns
// the new value-stack pointer.

#include <cstdint>

struct RValue;
struct VMExec;

using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);

// Type nibbles of an instruction word (bits 16-19 first type, 20-23 second type).
enum VMType : uint32_t
{
    VMTYPE_DOUBLE = 0,   // .d
    VMTYPE_FLOAT = 1,    // .f
    VMTYPE_INT32 = 2,    // .i
    VMTYPE_INT64 = 3,    // .l
    VMTYPE_BOOL = 4,     // .b
    VMTYPE_VARIABLE = 5, // .v
    VMTYPE_STRING = 6,   // .s
    VMTYPE_DS = 7,       // .ds
    VMTYPE_DELETE = 8,   // .~
    VMTYPE_UNDEFINED = 9, // .u
    VMTYPE_ERROR = 15,   // .e
};

inline uint32_t VM_FirstType(uint32_t word)
{
    return (word >> 16) & 0xF;
}

inline uint32_t VM_SecondType(uint32_t word)
{
    return (word >> 20) & 0xF;
}

// Takes v from the typed stack slot at slot (a value or string slot is left empty: v owns what it
// held) and returns the address just past the slot.
uint8_t* VM_TypedSlotToRValue(uint8_t* slot, uint32_t type, RValue* v);

// Arithmetic, bitwise, unary, comparison and conversion instructions.
uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoMul(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoDiv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoRem(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoMod(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoAdd(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoSub(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoAnd(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoOr(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoXor(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoShl(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoShr(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame);
