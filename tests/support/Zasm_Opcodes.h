#pragma once
// Instruction tables shared by the zasm assembler and disassembler.
//
// Word layout: opcode << 24 | second type << 20 | first type << 16 | 16-bit immediate; branch words
// hold a signed word offset in bits 0-22 instead of types. When bit 6 of the opcode is set, an
// operand follows the word, sized by the first type nibble.
//
// Operand size of ".ds": 4 bytes, the index into the debugger's string table. The interpreter and
// the code loader's instruction walk both use this one table, so the two walks always agree.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ZasmType {
constexpr uint8_t Double = 0, Float = 1, Int = 2, Long = 3, Bool = 4, Variable = 5, String = 6, DebugString = 7,
                  Delete = 8, Undefined = 9, Extra = 15;
}

// Opcodes the assembler and disassembler treat one by one (newer numbering).
namespace ZasmOp {
constexpr uint8_t PopV = 0x05, Pop = 0x45, Set = 0x15, PushV = 0x80, PushI = 0x84, Dup = 0x86, CallV = 0x99,
                  Call = 0xD9, PopZ = 0x9E, PushEnv = 0xBA, PopEnv = 0xBB;
// popz in the older numbering; the loader's conversion keeps it.
constexpr uint8_t OlderPopZ = 0x9F;
} // namespace ZasmOp

enum class ZasmOpForm {
    TwoTypes, // mnemonic.first.second
    OneType,  // mnemonic.first (a second nibble other than 0 is written as a second suffix)
    Branch,   // no types: bits 0-22 are the target's word offset
    Break,    // break sub-operations; one or two types like a one-type instruction
};

struct ZasmOpcode {
    std::string_view mnemonic;
    uint8_t opcode; // newer numbering
    ZasmOpForm form;
};

// Operand bytes that follow a word with the operand bit, by first type nibble.
uint32_t ZasmOperandSize(uint8_t type);
// ".d", ".i", ... without the dot; nibbles 10 to 14, which have no meaning, are "t10" to "t14".
std::string_view ZasmTypeSuffix(uint8_t type);
std::optional<uint8_t> ZasmTypeFromSuffix(std::string_view suffix);

const ZasmOpcode* ZasmFindMnemonic(std::string_view mnemonic);
const ZasmOpcode* ZasmFindOpcode(uint8_t opcode);

// The loader's conversion of one older instruction word to the newer numbering. Older popz (0x9F)
// keeps its byte: the handler table runs entry 31 as popz.
uint32_t ZasmConvertOlderWord(uint32_t word);
// The newer instruction an older word stands for: the loader's conversion, with the kept 0x9F named
// as the popz it runs.
uint32_t ZasmOlderAsNewerWord(uint32_t word);
// The older word that stands for the given newer word, or none when the older form has no such
// instruction (the pushes of locals, globals, built-ins and immediates, and comparisons other than
// the six typed kinds).
std::optional<uint32_t> ZasmOlderWord(uint32_t newerWord);

// Variable reference operand bits.
namespace ZasmRefBits {
constexpr uint32_t SlotId = 0x07FFFFFF;
constexpr uint32_t ForWriting = 1u << 28;
constexpr uint32_t ScopeInWord = 1u << 29;
constexpr uint32_t InstanceScope = 1u << 30; // 100000 is added to the scope
constexpr uint32_t NoIndex = 1u << 31;
// Bits that hold the chain link before loading: newer form 28 bits, older form 29 bits.
constexpr uint32_t LinkNewer = 0x0FFFFFFF;
constexpr uint32_t LinkOlder = 0x1FFFFFFF;
} // namespace ZasmRefBits

// Named scopes -1 to -16 ("self" ... "static").
std::string_view ZasmScopeName(int32_t scope);
std::optional<int32_t> ZasmScopeFromName(std::string_view name);

// Break sub-operations with a name ("chkindex", "pushaf", ...; 0 is "breakpoint").
std::string_view ZasmBreakName(uint16_t subOp);
std::optional<uint16_t> ZasmBreakFromName(std::string_view name);

// Keywords for the immediate of the arithmetic, bitwise, conversion and comparison instructions: the
// mode nibble (bits 8-11: "generic", "numeric", "tobool", the comparison kinds "lt" ... "!==") and
// bit 15 of shr ("unsigned").
std::string_view ZasmModeName(uint8_t opcode, uint16_t imm);
std::optional<uint16_t> ZasmModeFromName(uint8_t opcode, std::string_view name);
