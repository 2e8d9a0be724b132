#pragma once
// One instruction line to bytes: the assembler's core, also used by the disassembler to check that
// every line it writes reads back to the bytes it came from.

#include "support/Zasm.h"
#include "support/Zasm_Text.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

struct ZasmEncoded {
    std::vector<uint8_t> bytes;
    std::optional<ZasmRef> ref; // offset 0: the caller places it
    std::string targetLabel;    // a branch to a label: the caller writes the offset
};

// tokens[0] is the mnemonic. False with a message when the line is not a valid instruction of the
// given form.
bool ZasmEncodeInstruction(std::span<const ZasmToken> tokens, ZasmForm form, ZasmEncoded& encoded, std::string& error);

// Writes a branch's word offset into its word; false when the distance does not fit in 23 bits.
bool ZasmSetBranchOffset(std::vector<uint8_t>& bytes, size_t at, int64_t words);

uint32_t ZasmReadWord(std::span<const uint8_t> bytes, size_t at);
void ZasmWriteWord(std::vector<uint8_t>& bytes, size_t at, uint32_t word);
