/*
 * Turns a code offset into a source line in two steps: a binary search over the debug records
 * gives a character position, and another over the text's line table gives the line number. The
 * table is built the first time a text is asked for and kept in a cache that later calls share.
 * Positions count code points, not bytes, so walks that track a position advance with
 * NextCodePoint. A line number that cannot be found is -1.
 */
#include "Files/Code/VM_Lines.h"

#include "Files/Code/VMBuffer.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

#include <cstdlib>
#include <cstring>

namespace {
// Dropping the low eight bits gives addresses in one 256-byte block the same hash: 0x12345 becomes
// 0x123 + 1 = 0x124. SameTextAddress then tells them apart.
uint32_t HashTextAddress(const char* text)
{
    return ((static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text) >> 8)) + 1) & 0x7FFFFFFFu;
}

// Compares the pointers, not the characters, so equal texts at two addresses get a table each.
bool SameTextAddress(const char* a, const char* b)
{
    return a == b;
}

using LineTableCache = CHashMap<const char*, VMLineTable*, HashTextAddress, SameTextAddress>;

LineTableCache& Cache()
{
    static LineTableCache* cache = nullptr;
    if (cache == nullptr)
        cache = new LineTableCache(128);
    return *cache;
}

bool IsContinuation(char c)
{
    // UTF-8 continuation bytes have the form 10xxxxxx: in 0xC3 0xA9 the second byte masks to 0x80,
    // so the pair counts as one character.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte offset of the code point after the one at byte i.
size_t NextCodePoint(const char* text, size_t i, size_t length)
{
    ++i;
    while (i < length && IsContinuation(text[i]))
        ++i;
    return i;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A "#line file number" directive that starts one code point after the newline at byte i:
// its file (a new tracked copy) and number.
bool ReadDirective(const char* text, size_t i, size_t length, char** file, int32_t* number)
{
    size_t at = NextCodePoint(text, i, length);
    if (at >= length)
        return false;
    // The first step passed the newline; this one passes the single code point that stands before
    // the '#'.
    at = NextCodePoint(text, at, length);
    if (length - at < 6 || std::memcmp(text + at, "#line ", 6) != 0)
        return false;
    at += 6;
    const size_t nameStart = at;
    while (at < length && !IsSpace(text[at]))
        ++at;
    const size_t nameLength = at - nameStart;
    while (at < length && IsSpace(text[at]) && text[at] != '\n')
        ++at;
    *number = static_cast<int32_t>(std::strtol(text + at, nullptr, 10));
    *file = static_cast<char*>(MemoryManager::Alloc(nameLength + 1, __FILE__, __LINE__, false));
    // When the copy cannot be allocated, file stays null but the directive still counts, so its
    // number is used.
    if (*file != nullptr) {
        std::memcpy(*file, text + nameStart, nameLength);
        (*file)[nameLength] = '\0';
    }
    return true;
}
} // namespace

const int32_t* VM_FindDebugEntry(const VMBuffer* debugInfo, int32_t pc)
{
    if (debugInfo == nullptr || debugInfo->words == nullptr)
        return nullptr;
    // A record is two int32 values, eight bytes. The search below needs the records in ascending
    // offset order.
    const int32_t count = debugInfo->size / 8;
    const auto* records = reinterpret_cast<const int32_t*>(debugInfo->words);
    if (count <= 0 || records[0] > pc)
        return nullptr;
    int32_t low = 0;
    int32_t high = count - 1;
    while (low < high) {
        // Rounding up keeps the loop moving: with low 1 and high 2, mid is 2, so either low rises
        // or high falls. For offsets 0, 8, 20 and pc 12 it ends on the record at 8.
        const int32_t mid = low + (high - low + 1) / 2;
        if (records[2 * mid] <= pc)
            low = mid;
        else
            high = mid - 1;
    }
    return records + 2 * low;
}

void VM_BuildLineTable(VMLineTable* table, const char* source)
{
    const size_t length = std::strlen(source);
    int32_t newlines = 0;
    for (size_t i = 0; i < length; ++i)
        newlines += source[i] == '\n';
    table->lineCount = newlines + 1;
    table->textLength = length;
    // One entry per line plus an end marker, hence newlines + 2.
    table->entries = static_cast<VMLineEntry*>(
        MemoryManager::Alloc(sizeof(VMLineEntry) * (uint64_t(newlines) + 2), __FILE__, __LINE__, true));
    if (table->entries == nullptr) {
        table->lineCount = 0;
        return;
    }
    table->entries[0] = {0, 1, nullptr};
    uint32_t index = 0;
    uint32_t line = 1;
    const char* file = nullptr;
    int32_t entry = 1;
    for (size_t i = 0; i < length; i = NextCodePoint(source, i, length), ++index) {
        if (source[i] != '\n')
            continue;
        char* directiveFile = nullptr;
        int32_t number = 0;
        if (ReadDirective(source, i, length, &directiveFile, &number)) {
            // The entries up to the next directive share this one string, so it must not be freed
            // per entry.
            file = directiveFile;
            line = static_cast<uint32_t>(number - 1);
        }
        ++line;
        table->entries[entry++] = {index, line, file};
    }
    table->entries[entry] = {index, line, nullptr};
}

// The cache knows a text only by its address, so the text must stay there unchanged while its
// table is in use. A table whose entries could not be allocated is cached too, with a lineCount of
// 0.
const VMLineTable* VM_GetLineTable(const char* source)
{
    if (source == nullptr)
        return nullptr;
    LineTableCache& cache = Cache();
    if (auto* element = cache.Find(source))
        return element->value;
    auto* table = static_cast<VMLineTable*>(MemoryManager::Alloc(sizeof(VMLineTable), __FILE__, __LINE__, true));
    if (table == nullptr)
        return nullptr;
    VM_BuildLineTable(table, source);
    cache.Insert(source, table);
    return table;
}

int32_t GetLineForPC(const int32_t* record, const char* source, char** file)
{
    if (record == nullptr)
        return -1;
    const VMLineTable* table = VM_GetLineTable(source);
    if (table == nullptr || table->lineCount <= 0 || record[1] < 0)
        return -1;
    const auto position = static_cast<uint32_t>(record[1]);
    const VMLineEntry* entries = table->entries;
    // The end marker's position is the first one outside the text.
    if (position < entries[0].position || position >= entries[table->lineCount].position)
        return -1;
    int32_t low = 0;
    int32_t high = table->lineCount - 1;
    while (low < high) {
        const int32_t mid = low + (high - low + 1) / 2;
        if (entries[mid].position <= position)
            low = mid;
        else
            high = mid - 1;
    }
    // The caller owns the copy. Without a file name *file is left untouched, so the caller should
    // set it beforehand.
    if (file != nullptr && entries[low].file != nullptr)
        *file = KKStrDup(entries[low].file);
    return static_cast<int32_t>(entries[low].line);
}

// Walks the text itself instead of using the line table. The next call overwrites the returned
// buffer.
const char* VM_GetSourceLineText(const int32_t* record, const char* source)
{
    static char buffer[256];
    if (record == nullptr || source == nullptr)
        return "<unknown source line>";
    const size_t length = std::strlen(source);
    uint64_t characters = 0;
    for (size_t i = 0; i < length; i = NextCodePoint(source, i, length))
        ++characters;
    // A negative position counts as 0 and one past the end as the last character.
    uint64_t steps = record[1] < 0 ? 0 : uint64_t(record[1]);
    if (steps >= characters)
        steps = characters > 0 ? characters - 1 : 0;
    size_t lineStart = 0;
    size_t at = 0;
    // Each newline passed moves the line start just behind it: in "ab\ncd", position 3 gives the
    // start of "cd".
    for (uint64_t k = 0; k < steps && at < length; ++k) {
        if (source[at] == '\n')
            lineStart = NextCodePoint(source, at, length);
        at = NextCodePoint(source, at, length);
    }
    size_t end = lineStart;
    while (end < length && source[end] != '\n')
        end = NextCodePoint(source, end, length);
    size_t bytes = end - lineStart;
    // Longer lines are cut to 255 bytes, leaving room for the terminator.
    if (bytes > sizeof(buffer) - 1)
        bytes = sizeof(buffer) - 1;
    std::memcpy(buffer, source + lineStart, bytes);
    buffer[bytes] = '\0';
    return buffer;
}

int32_t VM_LineOf(const VMBuffer* debugInfo, const char* source, int32_t pc)
{
    if (debugInfo == nullptr)
        return -1;
    // A null record, when pc lies before the first one, comes back as -1.
    return GetLineForPC(VM_FindDebugEntry(debugInfo, pc), source, nullptr);
}
