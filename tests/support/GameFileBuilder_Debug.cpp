/*
 * Builds the debug symbols of a code table and writes them as the "DBGI", "SCPT" and "INST"
 * chunks. DebugSymbolsOf gives each code entry its source text and the index of its block's line
 * table; instance names are left for the caller to fill. The writer puts the records of a chunk
 * first and lets a text pool append the texts after them, each distinct text once. Line tables and
 * texts are shared with the code table rather than copied.
 */
#include "support/GameFileBuilder_Debug.h"

#include "support/GameFileBuilder_Code.h"

#include <bit>
#include <map>
#include <string_view>

namespace {
// Texts of one chunk, each written once after the chunk's records.
class TextPool {
public:
    explicit TextPool(GameFileBuilder& builder) : builder_(builder) {}

    // Texts of equal content are written once; null writes offset 0. The texts are shared with the
    // builder, not copied (a game's sources are hundreds of megabytes).
    void Offset(std::shared_ptr<const std::string> text)
    {
        if (text == nullptr) {
            builder_.U32(0);
            return;
        }
        // The key views the very text that the map entry then holds, so it stays valid while the
        // entry does. A later text of equal content finds this entry and reuses its label.
        const auto [it, added] = texts_.try_emplace(std::string_view(*text), 0, nullptr);
        if (added)
            it->second = {builder_.NewLabel(), std::move(text)};
        builder_.Offset(it->second.first);
    }

    // Call once, after the last Offset, since it moves the texts out of the pool. They come out in
    // sorted order, not in order of use.
    void Write()
    {
        for (auto& [view, text] : texts_) {
            builder_.Align(4);
            builder_.Place(text.first);
            builder_.SharedCString(std::move(text.second));
        }
        builder_.Align(4);
    }

private:
    GameFileBuilder& builder_;
    std::map<std::string_view, std::pair<GameFileBuilder::Label, std::shared_ptr<const std::string>>> texts_;
};
} // namespace

DebugSymbols DebugSymbolsOf(const CodeTable& code)
{
    DebugSymbols symbols;
    // Entries of one block yield the same block address, which serves as the key: a block with
    // three entries gives three codes and one line table.
    std::map<const ZasmCode*, uint32_t> tables;
    for (uint32_t i = 0; i < code.EntryCount(); ++i) {
        const ZasmCode& block = code.BlockOf(i);
        const auto [it, added] = tables.emplace(&block, static_cast<uint32_t>(symbols.lineTables.size()));
        if (added)
            symbols.lineTables.emplace_back(block.lines);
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
        const std::span<const ZasmLine> lines = symbols.lineTables[i];
        // Counts words, not records: three lines give 6.
        b.U32(static_cast<uint32_t>(2 * lines.size()));
        // A record is two little-endian words, as the table holds it in memory on such a machine.
        static_assert(sizeof(ZasmLine) == 8);
        if constexpr (std::endian::native == std::endian::little) {
            // The null owner means the builder gets no share in the lines, so they must stay alive
            // and unchanged until it finishes.
            b.SharedBytes({reinterpret_cast<const uint8_t*>(lines.data()), lines.size_bytes()}, nullptr);
        } else {
            for (const ZasmLine& line : lines) {
                b.U32(line.offset);
                b.U32(line.position);
            }
        }
    }
    b.EndChunk();

    b.BeginChunk("SCPT");
    std::vector<GameFileBuilder::Label> records;
    for (const DebugSymbols::Code& code : symbols.codes) {
        // A label is made even for a code without source, so that records[i] matches codes[i];
        // such a label is not used.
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
            sources.Offset(symbols.codes[i].source);
        }
    sources.Write();
    b.EndChunk();

    b.BeginChunk("INST");
    records = b.Table(symbols.instanceNames.size());
    TextPool names(b);
    for (size_t i = 0; i < symbols.instanceNames.size(); ++i) {
        b.Place(records[i]);
        // An instance without a name still has a record, holding offset 0, whereas a code without
        // source has no record at all.
        names.Offset(symbols.instanceNames[i] ? std::make_shared<const std::string>(*symbols.instanceNames[i])
                                              : nullptr);
    }
    names.Write();
    b.EndChunk();
}
