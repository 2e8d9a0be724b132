#include "support/GameFileBuilder_Debug.h"

#include "support/GameFileBuilder_Code.h"

#include <map>
#include <string_view>

namespace {
// Texts of one chunk, each written once after the chunk's records.
class TextPool {
public:
    explicit TextPool(GameFileBuilder& builder) : builder_(builder) {}

    // Texts of equal content are written once; null writes offset 0. The text must outlive Write:
    // the pool keeps no copy of it (a game's sources are hundreds of megabytes).
    void Offset(const std::string* text)
    {
        if (text == nullptr) {
            builder_.U32(0);
            return;
        }
        const auto [it, added] = labels_.try_emplace(std::string_view(*text), 0);
        if (added)
            it->second = builder_.NewLabel();
        builder_.Offset(it->second);
    }

    void Write()
    {
        for (const auto& [text, label] : labels_) {
            builder_.Align(4);
            builder_.Place(label);
            builder_.CString(text);
        }
        builder_.Align(4);
    }

private:
    GameFileBuilder& builder_;
    std::map<std::string_view, GameFileBuilder::Label> labels_;
};
} // namespace

DebugSymbols DebugSymbolsOf(const CodeTable& code)
{
    DebugSymbols symbols;
    std::map<const ZasmCode*, uint32_t> tables;
    for (uint32_t i = 0; i < code.EntryCount(); ++i) {
        const ZasmCode& block = code.BlockOf(i);
        const auto [it, added] = tables.emplace(&block, static_cast<uint32_t>(symbols.lineTables.size()));
        if (added)
            symbols.lineTables.push_back(block.lines);
        symbols.codes.push_back({block.source, it->second});
    }
    return symbols;
}

void WriteDebugSymbols(GameFileBuilder& b, const DebugSymbols& symbols)
{
    b.BeginChunk("DBGI");
    b.U32(static_cast<uint32_t>(symbols.codes.size()));
    for (const DebugSymbols::Code& code : symbols.codes)
        b.U32(code.lineTable.value_or(0xFFFFFFFF));
    const std::vector<GameFileBuilder::Label> tables = b.Table(symbols.lineTables.size());
    for (size_t i = 0; i < symbols.lineTables.size(); ++i) {
        b.Place(tables[i]);
        b.U32(static_cast<uint32_t>(2 * symbols.lineTables[i].size()));
        for (const ZasmLine& line : symbols.lineTables[i]) {
            b.U32(line.offset);
            b.U32(line.position);
        }
    }
    b.EndChunk();

    b.BeginChunk("SCPT");
    std::vector<GameFileBuilder::Label> records;
    for (const DebugSymbols::Code& code : symbols.codes) {
        records.push_back(b.NewLabel());
        if (code.source)
            b.Offset(records.back());
        else
            b.U32(0);
    }
    TextPool sources(b);
    for (size_t i = 0; i < symbols.codes.size(); ++i)
        if (symbols.codes[i].source) {
            b.Place(records[i]);
            sources.Offset(symbols.codes[i].source.get());
        }
    sources.Write();
    b.EndChunk();

    b.BeginChunk("INST");
    records = b.Table(symbols.instanceNames.size());
    TextPool names(b);
    for (size_t i = 0; i < symbols.instanceNames.size(); ++i) {
        b.Place(records[i]);
        names.Offset(symbols.instanceNames[i] ? &*symbols.instanceNames[i] : nullptr);
    }
    names.Write();
    b.EndChunk();
}
