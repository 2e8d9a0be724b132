/*
 * Keeps the tables of the debug-symbol container and finds line tables in them.
 * DebugInfo_ProcessChunks gathers the tables in a local copy and publishes them only after its
 * checks have passed, to g_DebugInfo and the code tables together, so that the two agree. The
 * tables point into the caller's data. DebugInfo_GetLineTable goes from a code entry to its line
 * table through two index lists.
 */
#include "Files/GameFile/GameFile_DebugInfo.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"

#include <vector>

DebugInfoTables g_DebugInfo;

namespace {
constexpr size_t kMessageBytes = 1024;

// The code records read their source texts and line tables through the code tables.
void SetDebugInfo(const DebugInfoTables& tables)
{
    g_DebugInfo = tables;
    CodeTables& code = g_CodeTables;
    code.debugBase = tables.data;
    code.debugSize = tables.size;
    code.debugTexts = tables.sourceTexts.indices;
    code.debugTextCount = static_cast<int32_t>(tables.sourceTexts.count);
    code.debugLineIndices = tables.lineIndices.indices;
    code.debugLineIndexCount = static_cast<int32_t>(tables.lineIndices.count);
    code.debugLineTables = tables.lineTables.indices;
    code.debugLineTableCount = static_cast<int32_t>(tables.lineTables.count);
}
} // namespace

void DebugInfo_Clear()
{
    SetDebugInfo({});
}

bool DebugInfo_ProcessChunks(uint8_t* data, uint32_t size)
{
    // The old tables go first, so a file that is refused leaves none behind.
    SetDebugInfo({});
    std::vector<FormChunkEntry> chunks;
    char message[kMessageBytes];
    if (!Form_ReadChunkTable(ByteReader(data, size), chunks, message, sizeof message)) {
        DebugConsole.Output("Debug symbol file ignored: %s\n", message);
        return false;
    }
    DebugInfoTables tables;
    tables.data = data;
    tables.size = size;
    for (const FormChunkEntry& chunk : chunks) {
        const FormTagText name = Form_TagText(chunk.tag);
        ErrorConsole->Output("Process Chunk: %s   %d\n", name.text, static_cast<int32_t>(chunk.length));
        ByteReader body(data + chunk.offset, chunk.length);
        bool ok = true;
        // The two lists lie back to back: the second read starts where the first stopped, and is
        // skipped when the first fails.
        if (chunk.tag == Form_Tag("DBGI")) {
            ok = Form_ReadIndexList(body, tables.lineIndices) && Form_ReadIndexList(body, tables.lineTables);
        } else if (chunk.tag == Form_Tag("SCPT")) {
            // This chunk has no count word; its length gives the count, so 12 bytes are 3 entries
            // and 10 bytes are refused.
            ok = chunk.length % 4 == 0;
            tables.sourceTexts = {body.Data(), chunk.length / 4};
        } else if (chunk.tag == Form_Tag("INST")) {
            ok = Form_ReadIndexList(body, tables.instanceCodes);
        }
        if (!ok) {
            DebugConsole.Output("Debug symbol file ignored: chunk %s of %u bytes does not hold its table\n", name.text,
                                chunk.length);
            return false;
        }
    }
    SetDebugInfo(tables);
    return true;
}

const uint8_t* DebugInfo_GetLineTable(int32_t codeIndex)
{
    Code_NeedDebugSymbols();
    const DebugInfoTables& info = g_DebugInfo;
    if (codeIndex < 0 || static_cast<uint32_t>(codeIndex) >= info.lineIndices.count)
        return nullptr;
    // If word 3 of lineIndices is 5 and word 5 of lineTables is 400, code entry 3 has its line
    // table at byte 400 of the data.
    uint32_t table = info.lineIndices.Get(static_cast<uint32_t>(codeIndex));
    if (table >= info.lineTables.count)
        return nullptr;
    uint32_t offset = info.lineTables.Get(table);
    if (offset == 0)
        return nullptr;
    ByteReader r = ByteReader(info.data, info.size).At(offset);
    // Checks that the count and its entries fit. The returned pointer is to the count word, not to
    // the first entry.
    r.Count(4);
    return r.Ok() ? info.data + offset : nullptr;
}
