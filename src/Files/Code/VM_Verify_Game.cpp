// Verification of a loaded game file's code entries, each once, before it first runs.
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
#include <string>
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

namespace {
using WalkedEntries = std::set<std::tuple<uint64_t, uint32_t, uint32_t>>;

// Walks entry i from its first instruction and, for an entry nested in another's code, from where it
// starts, skipping the ways in found sound before (walked). False with "code NAME pc N: REASON".
bool VerifyEntry(int32_t i, const VMVerifyLimits& limits, WalkedEntries& walked, char* message, size_t size)
{
    Entry entry;
    if (!ReadEntry(i, &entry))
        return true; // its record has no bytecode to run
    // The walk reads its words with memcpy, so they are read in place when the file keeps them
    // aligned, and copied only otherwise.
    std::vector<uint32_t> copy;
    const uint8_t* bytes = g_CodeTables.fileBase + entry.start;
    const auto* words = reinterpret_cast<const uint32_t*>(bytes);
    if (reinterpret_cast<uintptr_t>(bytes) % alignof(uint32_t) != 0) {
        // An entry shorter than a word has nothing to copy (and an empty copy no memory).
        copy.resize(entry.length / 4);
        if (!copy.empty())
            std::memcpy(copy.data(), bytes, copy.size() * 4);
        words = copy.data();
    }
    for (const uint32_t pc : {0u, entry.parentOffset}) {
        const std::tuple<uint64_t, uint32_t, uint32_t> way{entry.start, entry.length, pc};
        if (walked.contains(way))
            continue;
        VMVerifyFault fault;
        if (VM_Verify(words, int32_t(entry.length / 4 * 4), limits, &fault, int32_t(pc))) {
            walked.insert(way);
            continue;
        }
        if (entry.name != nullptr)
            std::snprintf(message, size, "code %s pc %d: %s", entry.name, fault.pc, fault.reason);
        else
            std::snprintf(message, size, "code entry %d pc %d: %s", i, fault.pc, fault.reason);
        return false;
    }
    return true;
}

// Has the names of entry i written into its bytecode while the loader has chains left to follow.
// False with "code NAME: REASON" when a chain of the file is bad there.
bool LinkEntry(int32_t i, char* message, size_t size)
{
    if (!g_CodeTables.linksPending)
        return true;
    char reason[512];
    if (g_VMServices.linkCode(i, reason, sizeof reason))
        return true;
    Entry entry;
    if (ReadEntry(i, &entry) && entry.name != nullptr)
        std::snprintf(message, size, "code %s: %s", entry.name, reason);
    else
        std::snprintf(message, size, "code entry %d: %s", i, reason);
    return false;
}

// What the runs so far have verified of the loaded file's entries: 0 not yet, 1 sound, 2 refused
// (with its message kept, since each later call of the entry is refused the same way).
struct RunVerification {
    const uint8_t* file = nullptr;
    int32_t count = 0;
    std::vector<uint8_t> state;
    std::vector<std::string> refusals;
    WalkedEntries walked;
    // The tables' sizes, taken at the first verification: they stay as the load left them, and
    // finding the try hook by name walks the function table.
    bool haveLimits = false;
    VMVerifyLimits limits;
};
RunVerification s_run;
} // namespace

void VM_ForgetVerifiedCode()
{
    s_run = {};
}

bool VM_VerifyBeforeRun(const CCode* code, char* message, size_t size)
{
    // Records past the code table carry code verified where it was made (debugger expressions).
    if (code->index < 0 || code->index >= g_CodeTables.codeCount)
        return true;
    if (s_run.file != g_CodeTables.fileBase || s_run.count != g_CodeTables.codeCount) {
        s_run = {};
        s_run.file = g_CodeTables.fileBase;
        s_run.count = g_CodeTables.codeCount;
        s_run.state.assign(size_t(g_CodeTables.codeCount), 0);
    }
    uint8_t& state = s_run.state[size_t(code->index)];
    if (state == 0) {
        if (!s_run.haveLimits) {
            s_run.limits = VM_GameVerifyLimits();
            s_run.haveLimits = true;
        }
        char refusal[768];
        state = LinkEntry(code->index, refusal, sizeof refusal) &&
                        VerifyEntry(code->index, s_run.limits, s_run.walked, refusal, sizeof refusal)
                    ? 1
                    : 2;
        if (state == 2) {
            s_run.refusals.resize(size_t(g_CodeTables.codeCount));
            s_run.refusals[size_t(code->index)] = refusal;
        }
    }
    if (state == 1)
        return true;
    if (message != nullptr && size > 0)
        std::snprintf(message, size, "%s", s_run.refusals[size_t(code->index)].c_str());
    return false;
}
