#pragma once
// The instruction word: operand sizes per type nibble, value-stack slot widths, instruction
// lengths and names. The interpreter, the handler pre-decoding and the code loader all walk the
// instruction stream with these sizes.

#include <cstdint>

constexpr uint32_t VM_OPERAND_FLAG = 0x40000000u; // bit 30: an operand follows the word
constexpr uint32_t VM_BRANCH_FLAG = 0x20000000u;  // bit 29: bits 0-22 are a branch offset
constexpr uint32_t VM_BREAKPOINT_WORD = 0xFFFF0000u;
constexpr uint32_t VM_STOP_WORD = 0xFF0F0000u;

// Operand bytes per type nibble. ".ds" takes a 4-byte operand (an index into the debugger string
// table), so the decoder skips exactly the four bytes the compiler wrote.
extern const int32_t g_VMOperandSize[16];

// The operand size of a type nibble for the code loader's walk; the same table as the decoder's.
int32_t GetVMTypeSize(uint32_t type);

inline uint32_t VM_Opcode(uint32_t word)
{
    return word >> 24;
}

inline uint32_t VM_HandlerIndex(uint32_t word)
{
    return (word >> 24) & 31;
}

// Bytes of the instruction that starts with the word: 4, plus the operand when bit 30 is set.
inline int32_t VM_InstructionSize(uint32_t word)
{
    return (word & VM_OPERAND_FLAG) != 0 ? 4 + g_VMOperandSize[(word >> 16) & 0xF] : 4;
}

// The signed word offset of a branch word (bits 0-22 sign-extended).
inline int32_t VM_BranchOffset(uint32_t word)
{
    return static_cast<int32_t>(word << 9) >> 9;
}

// Value-stack bytes of a typed slot: 8 for .d .l .s, 4 for .f .i .b, 16 for .v, 0 otherwise.
int32_t VM_SlotWidth(uint32_t type);

// Mnemonic of the word's opcode ("push", "call", "chkindex"...); "unknown" for unlisted opcodes
// and "break" for a break word whose sub-operation has no name.
const char* VM_GetOpcodeName(uint32_t word);
