#pragma once
// The debug-symbol file beside the game file: a container of the same form whose chunks give the
// line tables, source texts and creation-code names of the game's code entries.

#include "Files/GameFile/GameFile_Form.h"

#include <cstdint>

// What the debug-symbol file gave: the data and its tables, each a count and the address of that
// many u32 words.
struct DebugInfoTables {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    FormIndexList lineIndices;   // "DBGI": per code entry, an index into lineTables
    FormIndexList lineTables;    // "DBGI": debug-file offsets of line tables
    FormIndexList sourceTexts;   // "SCPT": per code entry, debug-file offset of a source record
    FormIndexList instanceCodes; // "INST": debug-file offsets of creation-code name records
};
extern DebugInfoTables g_DebugInfo;

// Walks a debug-symbol container and keeps its tables, here and in the code tables. False,
// keeping nothing, when the container or one of its tables does not fit the data. The data must
// stay valid until DebugInfo_Clear.
bool DebugInfo_ProcessChunks(uint8_t* data, uint32_t size);
// The line table of a code entry (a u32 count and that many u32 entries, all inside the
// debug-symbol data), or null when there is none.
const uint8_t* DebugInfo_GetLineTable(int32_t codeIndex);
// Forgets the tables, here and in the code tables.
void DebugInfo_Clear();
