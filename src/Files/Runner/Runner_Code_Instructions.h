#pragma once
// The code loader's instruction walk: how far each instruction reaches, and the conversion of
// older bytecode to the current opcode numbering, in place. The walk takes its operand sizes from
// the interpreter's table (GetVMTypeSize, VM_Format.h), so both agree on where instructions begin.

#include <cstdint>
// Offset of the instruction after the one whose word is at offset (the caller checked that the
// word lies in the code): 4, plus the operand size when bit 30 is set.
uint64_t NextInstructionOffset(const uint8_t* code, uint32_t offset);
// The newer form of one older instruction word: the opcode renumbered; the six typed comparisons
// become the comparison instruction with their kind in bits 8-15.
uint32_t ConvertOldWord(uint32_t word);
// Converts the word at offset in place and returns the offset of the next instruction, which the
// old word's operand bit and type decide.
uint64_t ConvertOldInstruction(uint8_t* code, uint32_t offset);
// Converts a block of older bytecode of length bytes, in place. False when the last instruction
// or its operand runs past the block; the whole instructions before it are converted.
bool ConvertOldCode(uint8_t* code, uint32_t length);
