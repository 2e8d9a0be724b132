#include "MkGame_SourceFile.h"

#include "support/Zasm.h"

#include <algorithm>
#include <map>
#include <memory>

namespace {
uint32_t CodePoints(const std::string& text)
{
    return static_cast<uint32_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool HasWhiteSpace(const std::string& text)
{
    return text.find_first_of(" \t\r\n\v\f") != std::string::npos;
}
} // namespace

void MkGameNameSourceFile(ZasmUnit& unit, const std::string& file)
{
    if (file.empty() || HasWhiteSpace(file))
        return;
    // The engine reads a directive one character into the line after a newline, and gives the
    // directive's own line its number: line 0 here, so the file's first line is line 1.
    const std::string prefix = "\n;#line " + file + " 0\n";
    const uint32_t shift = CodePoints(prefix);
    // Keyed by the text they replace, which the map keeps alive while the blocks let go of it.
    std::map<std::shared_ptr<const std::string>, std::shared_ptr<const std::string>> named;
    for (ZasmCode& block : unit.blocks) {
        if (!block.source)
            continue;
        auto& source = named[block.source];
        if (!source)
            source = std::make_shared<const std::string>(prefix + *block.source);
        block.source = source;
        for (ZasmLine& line : block.lines)
            line.position += shift;
    }
}
