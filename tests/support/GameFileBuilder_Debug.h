#pragma once
// Writer of the debug-symbol file that sits beside a game file (".kkdebug"): a "FORM" container of
// "DBGI" (per code entry an index into the line tables; the line tables), "SCPT" (per code entry a
// record holding the offset of its source text) and "INST" (names of the placed instances' creation
// code). All offsets count from the start of the symbol file. Write it into a builder of its own.

#include "support/GameFileBuilder.h"
#include "support/Zasm.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CodeTable;

struct DebugSymbols {
    struct Code {
        std::shared_ptr<const std::string> source; // null: offset 0
        std::optional<uint32_t> lineTable;         // index into lineTables; none: 0xFFFFFFFF
    };
    std::vector<Code> codes; // one per code entry, in code-index order
    // Each record maps a code offset to a character position in the code's source text; a table is
    // written as a u32 count of 32-bit words followed by the records. The tables are the code
    // table's own, which must outlive the builder's Finish.
    std::vector<std::span<const ZasmLine>> lineTables;
    std::vector<std::optional<std::string>> instanceNames;
};

// One line table per block of the code; every entry of a block shares the block's text and table.
// The line tables are views of the table's blocks, and the texts are shared with them, not copied.
DebugSymbols DebugSymbolsOf(const CodeTable& code);

void WriteDebugSymbols(GameFileBuilder& builder, const DebugSymbols& symbols);
