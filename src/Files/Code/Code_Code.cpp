/*
 * Turns entries of the game file's code table into CCode records and keeps them on one global
 * doubly linked list. The constructor reads its entry through bounds-checked spans, wraps the
 * bytecode in a VMBuffer that points into the file instead of copying it, and looks up source text
 * and line table in the debug data. While that data is still pending, Source and LineTable first
 * have it read, and a walk over the list fills in records made earlier. The list and its count are
 * plain globals, changed here without a lock.
 */
#include "Files/Code/Code_Code.h"

#include "Files/Base/Console.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Services.h"

#include <cstring>
#include <limits>
#include <new>

CodeTables g_CodeTables = {};
CCode* g_pCCodeList = nullptr;
int32_t g_CCodeCount = 0;

namespace {
// A block of loaded data; every read is checked against its bounds.
struct DataSpan {
    const uint8_t* base;
    size_t size;

    bool Has(uint64_t offset, uint64_t length) const
    {
        // Subtracting once offset <= size is known avoids the wrap that offset + length could
        // have. With size 100, offset 96 and length 8, the test 8 <= 4 fails.
        return base != nullptr && offset <= size && length <= size - offset;
    }

    // Offset of p inside the block, or false when p lies outside it.
    bool OffsetOf(const void* p, uint64_t* offset) const
    {
        const auto address = reinterpret_cast<uintptr_t>(p);
        const auto start = reinterpret_cast<uintptr_t>(base);
        // An address exactly at the end passes and gives an offset equal to size; the bounds check
        // of the read that follows then turns it down.
        if (base == nullptr || address < start || address - start > size)
            return false;
        *offset = address - start;
        return true;
    }

    bool ReadU32(uint64_t offset, uint32_t* value) const
    {
        if (!Has(offset, 4))
            return false;
        // Copied byte by byte in effect, because the tables may start at addresses that are not
        // multiples of four.
        std::memcpy(value, base + offset, 4);
        return true;
    }

    // Reads at offsets already checked with Has.
    uint32_t U32At(uint64_t offset) const
    {
        uint32_t value;
        std::memcpy(&value, base + offset, 4);
        return value;
    }

    uint16_t U16At(uint64_t offset) const
    {
        uint16_t value;
        std::memcpy(&value, base + offset, 2);
        return value;
    }

    // Entry i of a table of count u32 words at table.
    bool ReadEntry(const uint8_t* table, int32_t count, int32_t i, uint32_t* value) const
    {
        uint64_t start;
        if (table == nullptr || i < 0 || i >= count || !OffsetOf(table, &start))
            return false;
        // Entry 3 of a table at offset 0x100 is read at 0x10C. The product is formed in 64 bits,
        // so a large index cannot overflow it.
        return ReadU32(start + uint64_t(i) * 4, value);
    }

    // The NUL-terminated text at offset, or null when it does not end inside the block.
    const char* TextAt(uint64_t offset) const
    {
        if (!Has(offset, 1))
            return nullptr;
        const void* end = std::memchr(base + offset, 0, size - offset);
        return end != nullptr ? reinterpret_cast<const char*>(base + offset) : nullptr;
    }

    // A buffer over length bytes of words at offset, made in room when there is some; null when
    // they leave the block, are not word-aligned in memory or are too many for a buffer.
    VMBuffer* WordsAt(uint64_t offset, uint64_t length, void* room = nullptr) const
    {
        if (!Has(offset, length) || length > uint64_t(std::numeric_limits<int32_t>::max()) ||
            reinterpret_cast<uintptr_t>(base + offset) % alignof(uint32_t) != 0)
            return nullptr;
        // The words stay in the block and are not copied, so the block must outlive the buffer. A
        // buffer made in room must be destroyed without delete.
        auto* buffer = room != nullptr ? new (room) VMBuffer() : new VMBuffer();
        buffer->words = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(base + offset));
        // The size counts bytes, not words.
        buffer->size = static_cast<int32_t>(length);
        return buffer;
    }
};

DataSpan GameFile()
{
    return {g_CodeTables.fileBase, g_CodeTables.fileBase != nullptr ? g_CodeTables.fileSize : 0};
}

DataSpan DebugData()
{
    return {g_CodeTables.debugBase, g_CodeTables.debugBase != nullptr ? g_CodeTables.debugSize : 0};
}

// Takes two hops: the table gives the offset of a record, whose first word gives the offset of the
// text. A zero at either hop, or an index outside the table, quietly means no text; a non-zero
// offset that leads outside the data is reported.
const char* FindSourceText(int32_t index)
{
    const DataSpan debug = DebugData();
    uint32_t record;
    if (!debug.ReadEntry(g_CodeTables.debugTexts, g_CodeTables.debugTextCount, index, &record) || record == 0)
        return nullptr;
    uint32_t textOffset;
    const char* text = nullptr;
    if (debug.ReadU32(record, &textOffset)) {
        if (textOffset == 0)
            return nullptr;
        text = debug.TextAt(textOffset);
    }
    if (text == nullptr)
        ErrorConsole->Output("Code entry %d: source text lies outside the debug data\n", index);
    return text;
}

// Goes from the code index to a position, from there to an offset, and at that offset finds the
// entry count. The buffer begins after the count: a table at 200 with 6 entries covers the 24
// bytes from 204. The caller owns the result.
VMBuffer* MakeLineTable(int32_t index)
{
    const DataSpan debug = DebugData();
    uint32_t position;
    uint32_t offset;
    if (!debug.ReadEntry(g_CodeTables.debugLineIndices, g_CodeTables.debugLineIndexCount, index, &position) ||
        !debug.ReadEntry(g_CodeTables.debugLineTables, g_CodeTables.debugLineTableCount, int32_t(position), &offset) ||
        offset == 0)
        return nullptr;
    uint32_t count;
    VMBuffer* table =
        debug.ReadU32(offset, &count) ? debug.WordsAt(uint64_t(offset) + 4, uint64_t(count) * 4) : nullptr;
    if (table == nullptr)
        ErrorConsole->Output("Code entry %d: line table lies outside the debug data\n", index);
    return table;
}
} // namespace

CCode::CCode(int32_t codeIndex, uint8_t kindByte, void* bytecodeRoom)
{
    const uint32_t raw = static_cast<uint32_t>(codeIndex);
    // Masking keeps the index from being negative: -1 becomes 0x7FFFFFFF, which is past every
    // possible table and so takes the first branch below.
    index = static_cast<int32_t>(raw & 0x7FFFFFFFu);
    flags = raw & CODE_FLAG_CONSTRUCTOR;
    kind = 1 + kindByte;
    state = 1;

    const DataSpan file = GameFile();
    const bool newer = g_CodeTables.newerBytecode;
    uint32_t entry = 0;
    if (index >= g_CodeTables.codeCount) {
        source = "";
    } else if (!file.ReadEntry(g_CodeTables.codeOffsets, g_CodeTables.codeCount, index, &entry) ||
               !file.Has(entry, newer ? 20 : 8)) {
        ErrorConsole->Output("Code entry %d lies outside the game file\n", index);
        source = "";
    } else {
        // The Has check above covers the whole header, 20 bytes in the newer layout and 8 in the
        // older, so the unchecked reads below stay inside the file.
        const uint32_t nameOffset = file.U32At(entry);
        const uint32_t length = file.U32At(uint64_t(entry) + 4);
        if (nameOffset != 0) {
            name = file.TextAt(nameOffset);
            if (name == nullptr)
                ErrorConsole->Output("Code entry %d: name lies outside the game file\n", index);
        }
        source = FindSourceText(index);

        uint64_t start = uint64_t(entry) + 8;
        uint16_t localsWord = 0;
        uint16_t argumentWord = 0;
        if (newer) {
            // Older entries have no counts: their bytecode begins where the counts would be.
            localsWord = file.U16At(uint64_t(entry) + 8);
            argumentWord = file.U16At(uint64_t(entry) + 10);
            const auto relative = static_cast<int32_t>(file.U32At(uint64_t(entry) + 12));
            parentOffset = file.U32At(uint64_t(entry) + 16);
            // The distance counts from the field that holds it, at entry + 12: an entry at 1000
            // with a distance of -212 has its bytecode at 800.
            const int64_t target = int64_t(entry) + 12 + relative;
            // A target before the file becomes the largest offset, which WordsAt rejects, so it is
            // reported below like any other bad position.
            start = target < 0 ? std::numeric_limits<uint64_t>::max() : uint64_t(target);
            locals = localsWord;
            // The low 13 bits are the argument count and the top three become flag bits 0 to 2:
            // 0x4002 gives two arguments and CODE_FLAG_KEEP_LOCALS.
            arguments = argumentWord & 0x1FFFu;
            flags |= uint32_t(argumentWord) >> 13;
        }
        bytecode = file.WordsAt(start, length, bytecodeRoom);
        bytecodeInRoom = bytecode != nullptr && bytecodeRoom != nullptr;
        if (bytecode != nullptr) {
            bytecode->locals = localsWord;
            // Unlike the record's own arguments field, the buffer gets the raw word with its three
            // flag bits.
            bytecode->arguments = argumentWord;
        } else {
            ErrorConsole->Output("Code entry %d: bytecode lies outside the game file\n", index);
        }
        lineTable = MakeLineTable(index);
    }
    text = source;

    // The list holds the record's own address, so a record has to stay where it was made until it
    // is unlisted.
    next = g_pCCodeList;
    if (next != nullptr)
        next->previous = this;
    g_pCCodeList = this;
    ++g_CCodeCount;
}

const char* CCode::Source() const
{
    Code_NeedDebugSymbols();
    return source;
}

VMBuffer* CCode::LineTable() const
{
    Code_NeedDebugSymbols();
    return lineTable;
}

void Code_NeedDebugSymbols()
{
    if (!g_CodeTables.debugPending)
        return;
    // Cleared before the call, so a request for source or lines made during the reading does not
    // start it again.
    g_CodeTables.debugPending = false;
    g_VMServices.readDebugSymbols();
}

void Code_AttachDebugSymbols()
{
    for (CCode* code = g_pCCodeList; code != nullptr; code = code->next) {
        // Records past the code table or outside the file have "" for a source and stay so.
        if (code->source != nullptr || code->index >= g_CodeTables.codeCount)
            continue;
        code->source = FindSourceText(code->index);
        if (code->text == nullptr)
            code->text = code->source;
        // Only a missing table is made; replacing an existing one would lose the buffer that the
        // record owns.
        if (code->lineTable == nullptr)
            code->lineTable = MakeLineTable(code->index);
    }
}

// A second call does nothing, so the destructor can follow an explicit Unlist without lowering the
// count twice. A record without a previous one is the head, and the head pointer then moves on to
// its next.
void CCode::Unlist()
{
    if (unlisted)
        return;
    unlisted = true;
    if (previous != nullptr)
        previous->next = next;
    else if (g_pCCodeList == this)
        g_pCCodeList = next;
    if (next != nullptr)
        next->previous = previous;
    next = previous = nullptr;
    --g_CCodeCount;
}

CCode::~CCode()
{
    Unlist();
    if (bytecodeInRoom)
        bytecode->~VMBuffer();
    else
        delete bytecode;
    delete lineTable;
}
