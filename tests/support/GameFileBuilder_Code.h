#pragma once
// Chunk writers for the game's code: "CODE" (code entries and their bytecode), "VARI" (variable names
// with their reference chains) and "FUNC" (function names with their reference chains, and the
// names of each code's locals). All three are written from one CodeTable, in any order.
//
// Reference chains: every operand that names a variable or a function holds, before loading, the
// byte distance to the next reference of the same name; the chunk entry gives the first reference
// and the count. Variable links use the low 28 bits (older form: 29) and keep the flag bits above;
// function links fill the whole word. A variable entry and the function entries of the older form
// point at the instruction; those of the newer form at the operand word itself.

#include "support/GameFileBuilder.h"
#include "support/Zasm.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class CodeTable {
public:
    explicit CodeTable(ZasmForm form = ZasmForm::Newer) : form_(form) {}

    ZasmForm Form() const { return form_; }
    // Adds blocks; their entries take the next code indices in order. Returns the index of the first
    // entry added. Throws std::invalid_argument for a unit of the other form, a name given twice or
    // code added after a chunk was written.
    uint32_t Add(const ZasmUnit& unit);
    uint32_t Add(ZasmUnit&& unit); // takes the unit's blocks without a copy
    uint32_t Add(ZasmCode block);
    std::optional<uint32_t> IndexOf(std::string_view entryName) const;
    uint32_t EntryCount() const { return static_cast<uint32_t>(entries_.size()); }
    const ZasmEntry& Entry(uint32_t index) const;
    // The blocks as added, less their variable references: the table keeps those in its chains
    // (a tool's millions of references are held at a sixth of their size).
    const ZasmCode& BlockOf(uint32_t index) const;
    const std::vector<ZasmCode>& Blocks() const { return blocks_; }

    // Lets go of the blocks' source texts and line records once nothing will read them (the
    // debug symbols are written): they are most of a large game's memory.
    void ForgetDebugInfo();

    // Names the chunks list even when no code refers to them (count 0).
    void DeclareVariable(std::string name, int32_t kind);
    void DeclareFunction(std::string name);

    // Header of the newer variable chunk; each defaults to the number of distinct variable names.
    std::optional<uint32_t> globalCount;
    std::optional<uint32_t> instanceCount;
    std::optional<uint32_t> localSlotCount;

private:
    friend void WriteCode(GameFileBuilder&, CodeTable&);
    friend void WriteVariables(GameFileBuilder&, CodeTable&);
    friend void WriteFunctions(GameFileBuilder&, CodeTable&);

    struct Site {
        uint32_t block;
        uint32_t offset; // of the instruction in the block
    };
    struct Group {
        std::string name;
        int32_t kind = 0;
        std::vector<Site> sites;
        GameFileBuilder::Label label = 0; // of the first site, when there is one
    };
    struct EntryPlace {
        uint32_t block;
        uint32_t entry;
        std::vector<std::string> locals; // the names of its local variables, first use first
    };

    void TakeVariableReferences(ZasmCode& block, uint32_t index, uint32_t firstEntry);
    void Link(GameFileBuilder& builder);
    uint32_t DistinctVariableNames() const;

    ZasmForm form_;
    std::vector<ZasmCode> blocks_;
    std::vector<EntryPlace> entries_;
    std::unordered_map<std::string, uint32_t> entryIndices_; // by entry name
    std::vector<std::pair<std::string, int32_t>> declaredVariables_;
    std::vector<std::string> declaredFunctions_;
    // The variable references of the blocks added, a group per name and scope, in the order of
    // their first reference.
    std::vector<Group> referencedVariables_;
    std::unordered_map<std::string, std::vector<size_t>> referencedByName_; // groups of each name

    GameFileBuilder* linkedTo_ = nullptr;
    std::vector<Group> variables_;
    std::vector<Group> functions_;
    std::vector<GameFileBuilder::Label> entryLabels_;
};

void WriteCode(GameFileBuilder& builder, CodeTable& code);
void WriteVariables(GameFileBuilder& builder, CodeTable& code);
void WriteFunctions(GameFileBuilder& builder, CodeTable& code);
// The three chunks of the code: "CODE", "VARI", "FUNC" in that order, or with namesFirst the name
// tables ahead of the code chunk.
void WriteCodeChunks(GameFileBuilder& builder, CodeTable& code, bool namesFirst = false);
