/*
 * Rebuilds a unit of bytecode blocks from a game file, with names attached to the instructions
 * that refer to them. Code entries come first, because they create the blocks and the offset map
 * by which variable and function references are assigned. String references are found afterwards
 * by stepping through each block's instructions. The references of each block are sorted by offset
 * at the end, since they were gathered in three separate passes.
 */
#include "support/GameFileReader_Zasm.h"

#include "support/Zasm_Opcodes.h"

#include <algorithm>
#include <map>

ZasmForm BytecodeFormOf(const GameFileReader& file)
{
    return file.U8(file.Get("GEN8").body + 1) >= 15 ? ZasmForm::Newer : ZasmForm::Older;
}

ZasmUnit ReadZasmUnit(const GameFileReader& file, ZasmForm form)
{
    const bool newer = form == ZasmForm::Newer;
    ZasmUnit unit;
    unit.form = form;
    std::map<uint32_t, size_t> blockAt; // bytecode offset to block
    for (const GameFileReader::CodeEntry& entry : file.CodeEntries(newer)) {
        ZasmEntry e;
        e.name = entry.name.value_or("");
        e.start = entry.parentOffset;
        e.locals = entry.locals;
        // The word packs two values: 0x6002 gives 2 arguments and flags 3.
        e.arguments = entry.argumentWord & 0x1FFF;
        e.flags = static_cast<uint8_t>(entry.argumentWord >> 13);
        const auto shared = blockAt.find(entry.bytecode);
        // An entry with a parent joins a block only if an earlier entry opened one at the same
        // bytecode offset; otherwise it opens its own. Older entries have a parent offset of 0 and
        // so are not merged.
        if (shared != blockAt.end() && entry.parentOffset != 0) {
            unit.blocks[shared->second].entries.push_back(std::move(e));
            continue;
        }
        blockAt[entry.bytecode] = unit.blocks.size();
        ZasmCode& block = unit.blocks.emplace_back();
        block.entries.push_back(std::move(e));
        const auto bytes = file.Bytes(entry.bytecode, entry.length);
        block.bytes.assign(bytes.begin(), bytes.end());
    }

    // Finds the block holding an instruction at a file offset.
    auto place = [&](uint32_t instruction, ZasmRef ref) {
        // Stepping back from the first block beyond the position gives the last one that starts at
        // or before it.
        auto it = blockAt.upper_bound(instruction);
        if (it == blockAt.begin())
            return;
        --it;
        ZasmCode& block = unit.blocks[it->second];
        // The instruction and its operand, 8 bytes, must fit in the block, or the reference is
        // dropped. In a block of 16 bytes at 100, position 108 is accepted and 112 is not.
        if (instruction - it->first + 8 > block.bytes.size())
            return;
        ref.offset = instruction - it->first;
        block.refs.push_back(std::move(ref));
    };
    if (file.Has("VARI"))
        for (const auto& entry : file.Variables(newer).entries)
            for (uint32_t patched : entry.patched) {
                // Older variable entries carry no kind, so the signed low half of the instruction
                // word is used instead.
                const auto scope = static_cast<int16_t>(file.U16(patched - 4));
                place(patched - 4, {ZasmRef::Kind::Variable, 0, entry.name, newer ? entry.kind : scope});
            }
    if (file.Has("FUNC"))
        for (const auto& entry : file.Functions(newer).entries)
            for (uint32_t patched : entry.patched)
                place(patched - 4, {ZasmRef::Kind::Function, 0, entry.name, 0});

    // The first entry opened the block and stays in front; only those that joined it are ordered
    // by start, with ties left in file order.
    for (ZasmCode& block : unit.blocks)
        std::stable_sort(block.entries.begin() + 1, block.entries.end(),
                         [](const ZasmEntry& a, const ZasmEntry& b) { return a.start < b.start; });

    const std::vector<std::string> strings = file.Has("STRG") ? file.Strings() : std::vector<std::string>();
    for (ZasmCode& block : unit.blocks) {
        const auto size = static_cast<uint32_t>(block.bytes.size());
        for (uint32_t at = 0; size - at >= 4;) {
            uint32_t word = 0;
            for (int i = 0; i < 4; ++i)
                word |= static_cast<uint32_t>(block.bytes[at + static_cast<uint32_t>(i)]) << (8 * i);
            // Conversion gives both forms one word layout for the tests below. The bytes kept in
            // the block stay as they were read.
            if (!newer)
                word = ZasmConvertOlderWord(word);
            const uint32_t operand = (word & 0x40000000) != 0 ? ZasmOperandSize((word >> 16) & 15) : 0;
            const uint32_t opcode = word >> 24;
            if (opcode >= 0xC0 && opcode <= 0xC3 && ((word >> 16) & 15) == ZasmType::String && size - at >= 8) {
                const uint32_t index = block.bytes[at + 4] | block.bytes[at + 5] << 8 | block.bytes[at + 6] << 16 |
                                       static_cast<uint32_t>(block.bytes[at + 7]) << 24;
                // An index beyond the string list adds no reference.
                if (index < strings.size())
                    block.refs.push_back({ZasmRef::Kind::String, at, strings[index], 0});
            }
            // A cut-off operand advances by the instruction word alone, so the position cannot
            // pass the size and the unsigned subtraction in the loop condition cannot wrap.
            at += size - at - 4 >= operand ? 4 + operand : 4;
        }
        std::sort(block.refs.begin(), block.refs.end(),
                  [](const ZasmRef& a, const ZasmRef& b) { return a.offset < b.offset; });
    }
    return unit;
}
