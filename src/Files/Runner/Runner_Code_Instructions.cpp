/*
 * Steps through bytecode one instruction word at a time and rewrites older opcodes in place, with
 * each converted instruction giving the offset at which the next one starts.
 */
#include "Files/Runner/Runner_Code_Instructions.h"

#include "Files/Code/VM_Format.h"

#include <cstring>

namespace {
constexpr uint8_t kCompareOpcode = 0x15;

// Low five bits of an older opcode to those of the newer one.
constexpr uint8_t kOldOpcodes[32] = {0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                                     0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15,
                                     0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1F};

uint32_t ReadWord(const uint8_t* at)
{
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

uint64_t NextAfter(uint32_t word, uint32_t offset)
{
    // Added in 64 bits, so an instruction near the top of the 32-bit range cannot wrap round to a
    // small offset and make the walk repeat.
    return uint64_t{offset} + static_cast<uint32_t>(VM_InstructionSize(word));
}
} // namespace

uint64_t NextInstructionOffset(const uint8_t* code, uint32_t offset)
{
    return NextAfter(ReadWord(code + offset), offset);
}

uint32_t ConvertOldWord(uint32_t word)
{
    const uint32_t old = word >> 24;
    const uint32_t low = kOldOpcodes[old & 0x1F];
    uint32_t converted = (word & 0x00FFFFFFu) | ((old & 0xE0u) | low) << 24;
    // The old word 0x13520000 has opcode 0x13, which maps to 0x15; its kind is 0x13 - 0x10 = 3, so
    // the result is 0x15520300.
    if (low == kCompareOpcode)
        converted = (converted & ~0xFF00u) | ((old - 0x10u) & 0xFFu) << 8;
    return converted;
}

uint64_t ConvertOldInstruction(uint8_t* code, uint32_t offset)
{
    const uint32_t word = ReadWord(code + offset);
    const uint32_t converted = ConvertOldWord(word);
    std::memcpy(code + offset, &converted, 4);
    return NextAfter(word, offset);
}

bool ConvertOldCode(uint8_t* code, uint32_t length)
{
    uint64_t at = 0;
    while (at + 4 <= length)
        at = ConvertOldInstruction(code, static_cast<uint32_t>(at));
    // With length 8, an instruction at 4 that has a 4-byte operand leaves at = 12, which is
    // refused.
    return at == length;
}
