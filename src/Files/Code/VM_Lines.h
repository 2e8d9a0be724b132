#pragma once
// Source lines of running code: debug info maps code offsets to character positions of the
// source text; a line table per source text (built once, cached by the text's address) maps
// positions to line numbers, honouring the "#line " directives of merged texts.

#include <cstdint>

class VMBuffer;

struct VMLineEntry {
    uint32_t position; // character index (code points) of the newline that ends the previous line
    uint32_t line;
    const char* file; // from a "#line " directive, or null
};

struct VMLineTable {
    int32_t lineCount;    // newlines + 1
    uint64_t textLength;  // bytes
    VMLineEntry* entries; // lineCount + 1
};

// The last {code offset, character position} record whose offset is not above pc; null without
// debug info, without records, or when the first record is already above pc.
const int32_t* VM_FindDebugEntry(const VMBuffer* debugInfo, int32_t pc);
// Line number of the record's position in the source text, or -1; with file, a copy of the
// line's file name (tracked allocation) when it has one.
int32_t GetLineForPC(const int32_t* record, const char* source, char** file);
// The source line that holds the record's position, in a static 256-byte buffer.
const char* VM_GetSourceLineText(const int32_t* record, const char* source);
void VM_BuildLineTable(VMLineTable* table, const char* source);
// The line table of a source text from the cache, built on first use.
const VMLineTable* VM_GetLineTable(const char* source);
// The line of pc in code with this debug info and source; -1 without debug info.
int32_t VM_LineOf(const VMBuffer* debugInfo, const char* source, int32_t pc);
