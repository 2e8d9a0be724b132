// Verification of a loaded game file's code entries, once, before any of them runs.
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Services.h"
#include "Files/Code/VM_Verify.h"
#include "Files/Code/Variable_BuiltInTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

namespace {
bool ReadU32(uint64_t offset, uint32_t* value)
{
    if (g_CodeTables.fileBase == nullptr || offset > g_CodeTables.fileSize || g_CodeTables.fileSize - offset < 4)
        return false;
    std::memcpy(value, g_CodeTables.fileBase + offset, 4);
    return true;
}

// The entry's name when it ends inside the file.
const char* EntryName(uint32_t offset)
{
    if (offset == 0 || offset >= g_CodeTables.fileSize)
        return nullptr;
    const auto* text = reinterpret_cast<const char*>(g_CodeTables.fileBase + offset);
    return std::memchr(text, 0, g_CodeTables.fileSize - offset) != nullptr ? text : nullptr;
}

struct Entry {
    const char* name = nullptr;
    uint64_t start = 0;
    uint32_t length = 0;
    uint32_t parentOffset = 0; // where a nested function starts inside its script's code
};

// Entry i of the code table, read as the code records read it; false when it leaves the file.
bool ReadEntry(int32_t i, Entry* entry)
{
    uint32_t at = 0;
    uint32_t nameOffset = 0;
    if (g_CodeTables.codeOffsets == nullptr)
        return false;
    std::memcpy(&at, g_CodeTables.codeOffsets + size_t(i) * 4, 4);
    if (!ReadU32(at, &nameOffset) || !ReadU32(uint64_t(at) + 4, &entry->length))
        return false;
    entry->name = EntryName(nameOffset);
    entry->start = uint64_t(at) + 8;
    if (g_CodeTables.newerBytecode) {
        uint32_t relative = 0;
        if (!ReadU32(uint64_t(at) + 12, &relative) || !ReadU32(uint64_t(at) + 16, &entry->parentOffset))
            return false;
        const int64_t start = int64_t(at) + 12 + static_cast<int32_t>(relative);
        if (start < 0)
            return false;
        entry->start = uint64_t(start);
    }
    return entry->start <= g_CodeTables.fileSize && entry->length <= g_CodeTables.fileSize - entry->start;
}
} // namespace

VMVerifyLimits VM_GameVerifyLimits()
{
    VMVerifyLimits limits;
    limits.strings = g_StringCount;
    limits.builtinVariables = g_BuiltInVariableCount;
    limits.variableNames = std::max(g_VariableNames.count, g_OldVariableCount);
    limits.builtinFunctions = g_BuiltinFunctions.count;
    limits.scripts = g_VMServices.scriptCount();
    int32_t tryHook = -1;
    if (Function_Find("@@try_hook@@", &tryHook))
        limits.tryHook = tryHook;
    return limits;
}

bool VM_VerifyGameCode(char* message, size_t size)
{
    const VMVerifyLimits limits = VM_GameVerifyLimits();
    // Each way into the code is walked once: its first instruction and, for an entry nested in
    // another's code, the instruction where it starts.
    std::set<std::tuple<uint64_t, uint32_t, uint32_t>> walked;
    for (int32_t i = 0; i < g_CodeTables.codeCount; ++i) {
        Entry entry;
        if (!ReadEntry(i, &entry))
            continue;
        // The walk reads its words with memcpy, so they are read in place when the file keeps them
        // aligned, and copied only otherwise.
        std::vector<uint32_t> copy;
        const uint8_t* bytes = g_CodeTables.fileBase + entry.start;
        const auto* words = reinterpret_cast<const uint32_t*>(bytes);
        if (reinterpret_cast<uintptr_t>(bytes) % alignof(uint32_t) != 0) {
            copy.resize(entry.length / 4);
            std::memcpy(copy.data(), bytes, copy.size() * 4);
            words = copy.data();
        }
        for (const uint32_t pc : {0u, entry.parentOffset}) {
            if (!walked.insert({entry.start, entry.length, pc}).second)
                continue;
            VMVerifyFault fault;
            if (VM_Verify(words, int32_t(entry.length / 4 * 4), limits, &fault, int32_t(pc)))
                continue;
            if (entry.name != nullptr)
                std::snprintf(message, size, "code %s pc %d: %s", entry.name, fault.pc, fault.reason);
            else
                std::snprintf(message, size, "code entry %d pc %d: %s", i, fault.pc, fault.reason);
            return false;
        }
    }
    return true;
}
