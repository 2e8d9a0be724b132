#pragma once
// zasm: the text form of the engine's bytecode, for tests and tools. One line per instruction. The
// assembler turns text into code blocks together with the variable, function and string references
// that the game-file builder links into the load-time reference chains; the disassembler turns a
// block back into the same text. Both bytecode forms are covered: the older one differs only in its
// opcode numbering and in what it cannot express.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class ZasmForm {
    Newer, // general settings format 15 or later
    Older, // converted to the newer numbering by the loader
};

struct ZasmRef {
    enum class Kind : uint8_t {
        Variable, // the operand is a variable reference: flags kept, slot id patched by the variable chunk
        Function, // the operand is a function id, patched by the function chunk
        String,   // the operand is an index into the string table
    };
    Kind kind = Kind::Variable;
    uint32_t offset = 0; // byte offset of the instruction word in the block; the operand follows it
    std::string name;    // variable or function name, or the text of the string
    int32_t scope = 0;   // variables: the scope written in the instruction (the variable chunk's kind)
};

struct ZasmEntryFlag {
    static constexpr uint8_t ArgumentsObject = 1; // a call builds an "Arguments" object
    static constexpr uint8_t KeepLocals = 2;      // a call keeps the callee's locals alive
    static constexpr uint8_t NoLocals = 4;        // a call builds no locals object
};

// One code entry of the code chunk. A block holds its own entry first, then the functions nested in
// it, which start inside the block's bytecode (newer form only).
struct ZasmEntry {
    std::string name;
    uint32_t start = 0; // byte offset in the block where the entry's instructions begin
    uint16_t locals = 0;
    uint16_t arguments = 0; // 0 to 8191
    uint8_t flags = 0;      // ZasmEntryFlag bits

    uint16_t ArgumentWord() const { return static_cast<uint16_t>(arguments | flags << 13); }
};

// Debug-info record: the instruction at the code offset comes from the character (code point) at
// the position in the block's source text.
struct ZasmLine {
    uint32_t offset = 0;
    uint32_t position = 0;
};

struct ZasmCode {
    std::vector<ZasmEntry> entries;
    std::vector<uint8_t> bytes;
    std::vector<ZasmRef> refs; // ascending offsets
    // The text the block was assembled from, one copy shared by every block of the text.
    std::shared_ptr<const std::string> source;
    std::vector<ZasmLine> lines;
};

struct ZasmUnit {
    ZasmForm form = ZasmForm::Newer;
    std::vector<ZasmCode> blocks;
};

struct ZasmError {
    std::string file;
    int line = 0;
    std::string message;

    std::string Text() const { return file + ":" + std::to_string(line) + ": " + message; }
};

struct ZasmOptions {
    ZasmForm form = ZasmForm::Newer;
    std::string file = "<text>";  // named in errors
    std::string defaultName = ""; // name of a block whose instructions come before any ".code"
    // Named constants: a push operand that is a bare name this gives a value for is that number.
    std::function<std::optional<int64_t>(std::string_view name)> constant;
    // The blocks keep their debug information: the text they come from and the line records.
    bool debugInfo = true;
};

// Assembles a whole text. Every bad line gives one error and assembly goes on with the next line;
// the result is false when there was any error, and the unit is then incomplete.
bool ZasmAssemble(std::string_view text, const ZasmOptions& options, ZasmUnit& unit, std::vector<ZasmError>& errors);
// The same for a text held in a shared string, which the blocks then keep as their source without a
// copy: a tool's large file is held once.
bool ZasmAssemble(std::shared_ptr<const std::string> text, const ZasmOptions& options, ZasmUnit& unit,
                  std::vector<ZasmError>& errors);
// A whole file read in one piece of its own size; null when it cannot be read.
std::shared_ptr<const std::string> ZasmReadFile(const std::string& path);

// The text of a unit or a block: ".code" and ".func" header lines and the instructions. A unit that
// was assembled from text in this canonical layout disassembles to exactly that text.
std::string ZasmDisassemble(const ZasmUnit& unit);
std::string ZasmDisassemble(const ZasmCode& block, ZasmForm form);

// Instruction lines only. The refs name the operands they cover (the operand bits that hold a chain
// link or an id are then not shown); nested entries are shown as ".func" lines.
std::string ZasmDisassembleInstructions(std::span<const uint8_t> bytes, ZasmForm form,
                                        std::span<const ZasmRef> refs = {}, std::span<const ZasmEntry> entries = {});
