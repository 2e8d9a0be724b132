#include "MkGame_Verify.h"

#include "Files/Code/VM_Lines.h"
#include "Files/Code/VM_Verify.h"
#include "Files/Runner/Runner_Code_Instructions.h"

#include <cstring>

std::string MkGameWhere(const MkGameEntryFiles& files, const ZasmCode& block, uint32_t offset)
{
    const auto file = files.find(block.entries.front().name);
    const std::string shown = file != files.end() ? file->second : block.entries.front().name;
    return shown + ":" + std::to_string(MkGameLineOf(block, offset));
}

int MkGameLineOf(const ZasmCode& block, uint32_t offset)
{
    if (block.source == nullptr || block.lines.empty())
        return 0;
    const ZasmLine* found = &block.lines.front();
    for (const ZasmLine& line : block.lines)
        if (line.offset <= offset)
            found = &line;
    // The line the engine's own line table gives, which follows the "#line" naming the file.
    const int32_t record[2] = {static_cast<int32_t>(found->offset), static_cast<int32_t>(found->position)};
    return GetLineForPC(record, block.source->c_str(), nullptr);
}

void MkGameVerifyCode(MkGameContext& c, const CodeTable& code, const MkGameEntryFiles& files)
{
    for (const ZasmCode& block : code.Blocks()) {
        std::vector<uint32_t> words(block.bytes.size() / 4);
        std::memcpy(words.data(), block.bytes.data(), words.size() * 4);
        // The engine converts the older numbering when it loads the code, and verifies the result.
        if (code.Form() == ZasmForm::Older)
            ConvertOldCode(reinterpret_cast<uint8_t*>(words.data()), static_cast<uint32_t>(words.size() * 4));
        for (const ZasmEntry& entry : block.entries) {
            // Operand indices are the loaded game's: the file's tables are checked when it loads.
            VMVerifyFault fault;
            if (VM_Verify(words.data(), static_cast<int32_t>(words.size() * 4), VMVerifyLimits{}, &fault,
                          static_cast<int32_t>(entry.start)))
                continue;
            c.FileError(MkGameWhere(files, block, static_cast<uint32_t>(fault.pc)) + ": code " + entry.name + " pc " +
                        std::to_string(fault.pc) + ": " + fault.reason);
        }
    }
}
