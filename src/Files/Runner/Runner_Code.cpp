#include "Files/Runner/Runner_Code.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Access.h"
#include "Files/Code/VM_Format.h"
#include "Files/Code/VM_Services.h"
#include "Files/Code/VM_Verify.h"
#include "Files/Runner/Runner_Code_Instructions.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/Runner/Runner_Directories.h"
#include "Files/Code/Variable_Global.h"
#include "Host/Os/WholeFile.h"
#include "Platform/ByteReader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

CodeChunkTables g_CodeChunks = {};

namespace {
// Variable ids take bits 0-26 of the operand; the bits above the link are the reference's flags.
constexpr uint32_t kVariableIdMask = 0x07FFFFFFu;
// Bits of a variable reference that hold the chain link before loading.
constexpr uint32_t kVariableLinkNewer = 0x0FFFFFFFu;
constexpr uint32_t kVariableLinkOlder = 0x1FFFFFFFu;
constexpr uint32_t kVariableHeaderBytes = 12;
constexpr uint32_t kVariableEntryBytes = 20;
constexpr uint32_t kOldEntryBytes = 12;

constexpr uint32_t Tag(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

uint32_t ReadWord(const uint8_t* at)
{
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

void WriteWord(uint8_t* at, uint32_t word)
{
    std::memcpy(at, &word, 4);
}

// The bytecode of one code entry, as file offsets checked against the code chunk.
struct CodeBlock {
    uint32_t index;
    uint64_t start;
    uint32_t length;
    uint32_t parentOffset;
};

// Merged bytecode ranges of the code chunk, and one bit per word of them that marks an operand
// already written by a reference chain.
struct CodeRange {
    uint64_t start;
    uint64_t end;
    uint64_t firstWord;
};

enum class ChainKind { Variable, Function };

// A reference chain under way: the next reference and how many are left.
struct Chain {
    ChainKind kind;
    const char* name;
    uint32_t reference;
    uint32_t remaining;
    uint32_t id;
    size_t range = 0;
};

// Where a chain enters a window of the file, as the read walk met it: linking the window follows
// the chain from here until it leaves the window again.
struct WindowEntry {
    uint32_t chain;
    uint32_t reference;
    uint32_t remaining;
};

// The chains of one chunk. They are read a window of the file at a time, in file order, as far as
// code is asked for: each chain waits in the window of its next reference, and the windows before
// nextWindow are read. Reading writes nothing; it notes in entries where each chain enters each
// window, so that a window is linked alone, when code in it is first asked for.
struct ChainWalk {
    std::vector<Chain> chains;
    std::vector<std::vector<uint32_t>> waiting;
    std::vector<std::vector<WindowEntry>> entries;
    size_t nextWindow = 0;
};

// A block from calloc: large ones come as fresh pages that the system zeroes when first touched,
// so the bits of code no walk reaches cost nothing.
struct CallocFree {
    void operator()(uint64_t* block) const { std::free(block); }
};

struct CodeLinks {
    uint8_t* file = nullptr;
    size_t size = 0;
    const uint8_t* codeBody = nullptr; // the code chunk the header pass read
    bool fromHeaderPass = false;       // read by the header pass and not yet by the dispatcher
    std::vector<CodeBlock> blocks;
    std::vector<CodeRange> ranges;
    std::unique_ptr<uint64_t[], CallocFree> met; // one bit per word: an operand a chain has reached
    bool converted = false;
    // The variable chunk's chains, then the function chunk's, in the order the loads met them.
    ChainWalk variables;
    ChainWalk functions;
    // One flag per window: its references hold their ids, and its code may have run.
    std::vector<uint8_t> linkedWindows;
    // The first fault a walk met; the walks stop there, and code past it cannot be linked.
    std::string failure;
};

CodeLinks s_links;
// The texts of the string table, as the push-string instruction reads them (g_ppStrings).
std::unique_ptr<const char*[]> s_strings;

bool ReadStringTable(const FormChunk& chunk)
{
    ByteReader r(chunk.body, chunk.length);
    const uint32_t count = r.Count(4);
    const uint8_t* offsets = r.Bytes(size_t{count} * 4);
    if (!r.Ok()) {
        Form_LoadError("the string count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    const ByteReader file = chunk.File();
    // Every entry is written below: the table is not cleared first.
    std::unique_ptr<const char*[]> texts(new const char*[count]);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadWord(offsets + size_t{i} * 4);
        if (offset == 0) {
            texts[i] = nullptr;
            continue;
        }
        texts[i] = file.StoredCStringAt(size_t{offset} + 4);
        if (texts[i] == nullptr) {
            Form_LoadError("string %u at offset %u does not lie in the file", i, offset);
            return false;
        }
    }
    g_CodeChunks.strings = offsets;
    g_CodeChunks.stringCount = count;
    s_strings = std::move(texts);
    g_ppStrings = s_strings.get();
    g_StringCount = static_cast<int32_t>(count);
    return true;
}

// Entry i of the code chunk: its header and its bytecode must lie inside the chunk.
bool ReadCodeBlock(const FormChunk& chunk, const uint8_t* table, uint32_t i, bool newer, CodeBlock& block)
{
    const ByteReader file = chunk.File();
    const uint64_t bodyStart = static_cast<uint64_t>(chunk.body - file.Data());
    const uint64_t bodyEnd = bodyStart + chunk.length;
    const uint32_t entry = ReadWord(table + size_t{i} * 4);
    const uint32_t headerBytes = newer ? 20 : 8;
    if (entry < bodyStart || uint64_t{entry} + headerBytes > bodyEnd) {
        Form_LoadError("code entry %u at offset %u does not lie in the code chunk", i, entry);
        return false;
    }
    const uint8_t* at = file.Data() + entry;
    block.index = i;
    block.length = ReadWord(at + 4);
    block.parentOffset = 0;
    int64_t start = int64_t{entry} + 8;
    if (newer) {
        start = int64_t{entry} + 12 + static_cast<int32_t>(ReadWord(at + 12));
        block.parentOffset = ReadWord(at + 16);
    }
    if (start < static_cast<int64_t>(bodyStart) || static_cast<uint64_t>(start) + block.length > bodyEnd) {
        Form_LoadError("the bytecode of code entry %u (%u bytes) does not lie in the code chunk", i, block.length);
        return false;
    }
    block.start = static_cast<uint64_t>(start);
    return true;
}

// Records the code entries and the bytecode ranges that reference chains may write to.
bool ReadCodeChunk(const FormChunk& chunk, bool newer)
{
    ByteReader r(chunk.body, chunk.length);
    const uint32_t count = r.Count(4);
    const uint8_t* table = r.Bytes(size_t{count} * 4);
    if (!r.Ok() || count > INT32_MAX) {
        Form_LoadError("the code entry count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    std::vector<CodeBlock> blocks(count);
    for (uint32_t i = 0; i < count; ++i)
        if (!ReadCodeBlock(chunk, table, i, newer, blocks[i]))
            return false;

    std::vector<CodeRange> ranges;
    ranges.reserve(blocks.size());
    for (const CodeBlock& block : blocks)
        if (block.length != 0)
            ranges.push_back({block.start, block.start + block.length, 0});
    // Compilers write the entries in file order: the sort is then left out, not run over sorted
    // thousands.
    const auto byStart = [](const CodeRange& a, const CodeRange& b) { return a.start < b.start; };
    if (!std::is_sorted(ranges.begin(), ranges.end(), byStart))
        std::sort(ranges.begin(), ranges.end(), byStart);
    std::vector<CodeRange> merged;
    merged.reserve(ranges.size());
    for (const CodeRange& range : ranges) {
        if (!merged.empty() && range.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, range.end);
        else
            merged.push_back(range);
    }
    uint64_t words = 0;
    for (CodeRange& range : merged) {
        range.firstWord = words;
        words += (range.end - range.start + 3) / 4;
    }

    std::unique_ptr<uint64_t[], CallocFree> met(static_cast<uint64_t*>(std::calloc((words + 63) / 64 + 1, 8)));
    if (met == nullptr) {
        Form_LoadError("no memory to follow the references of %llu bytes of code",
                       static_cast<unsigned long long>(words * 4));
        return false;
    }

    g_CodeTables.codePresent = true;
    g_CodeTables.codeOffsets = table;
    g_CodeTables.codeCount = static_cast<int32_t>(count);
    s_links.codeBody = chunk.body;
    s_links.blocks = std::move(blocks);
    s_links.ranges = std::move(merged);
    s_links.met = std::move(met);
    return true;
}

// Records the first fault of the chain walks: the code it reaches cannot run.
void LinkFault(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LinkFault(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (s_links.failure.empty())
        s_links.failure = text;
}

const char* KindName(ChainKind kind)
{
    return kind == ChainKind::Variable ? "variable" : "function";
}

// What every link of a walk reads, copied out of the load's tables: the writes into the file could
// alias them, and the compiler would read each again at every link.
struct LinkContext {
    uint8_t* file;
    uint64_t size;
    const CodeRange* ranges;
    size_t rangeCount;
    uint64_t* met;
    const uint8_t* linkedWindows;
    bool newer;
    uint32_t fourByteOperands; // bit k: operand type k is 4 bytes long
};

LinkContext MakeLinkContext()
{
    uint32_t fourByteOperands = 0;
    for (uint32_t type = 0; type < 16; ++type)
        if (g_VMOperandSize[type] == 4)
            fourByteOperands |= 1u << type;
    return {s_links.file,
            s_links.size,
            s_links.ranges.data(),
            s_links.ranges.size(),
            s_links.met.get(),
            s_links.linkedWindows.data(),
            g_CodeTables.newerBytecode,
            fourByteOperands};
}

// The bit of the operand word of the instruction at a file offset, when the instruction lies in
// the bytecode with a 4-byte operand; false with a fault otherwise. hint is the range the last
// reference of the chain lay in: the next one is mostly in that range or the next.
bool FindOperand(const LinkContext& context, uint64_t instruction, const char* what, const char* name, uint64_t* bit,
                 size_t* hint)
{
    const CodeRange* const ranges = context.ranges;
    const size_t count = context.rangeCount;
    const auto holds = [&](size_t at) {
        return at < count && instruction >= ranges[at].start && instruction < ranges[at].end;
    };
    size_t at = *hint;
    if (!holds(at) && !holds(++at)) {
        const CodeRange* after =
            std::upper_bound(ranges, ranges + count, instruction,
                             [](uint64_t offset, const CodeRange& range) { return offset < range.start; });
        at = after == ranges ? count : size_t(after - 1 - ranges);
    }
    if (at >= count || instruction >= ranges[at].end || ranges[at].end - instruction < 8 ||
        (instruction - ranges[at].start) % 4 != 0) {
        LinkFault("a reference to %s %s at offset %llu lies outside the bytecode", what, name,
                  static_cast<unsigned long long>(instruction));
        return false;
    }
    const CodeRange& range = ranges[at];
    const uint32_t word = ReadWord(context.file + instruction);
    if ((word & VM_OPERAND_FLAG) == 0 || g_VMOperandSize[(word >> 16) & 0xF] != 4) {
        LinkFault("a reference to %s %s at offset %llu is not an instruction with a 4-byte operand", what, name,
                  static_cast<unsigned long long>(instruction));
        return false;
    }
    *bit = range.firstWord + (instruction + 4 - range.start) / 4;
    *hint = at;
    return true;
}

// Chains are read and linked a window of the file at a time. Reading crosses the bytecode once, in
// file order, a window's lines and pages serving every chain through it while they are in the
// cache; linking writes only the windows whose code is asked for.
constexpr uint64_t kWindowBytes = 256 * 1024;

// The window a reference waits in. A reference outside the file waits in the first, so that its
// fault comes with the first code asked for.
size_t WindowOf(uint64_t reference)
{
    return reference < s_links.size ? size_t(reference / kWindowBytes) : 0;
}

// What a walk over a chain does at each reference: reading checks it and marks it met, linking
// writes the id into it.
enum class Pass { Read, Link };

// The chain's next reference, where the quick loop below stopped at it: checked as every reference
// is, then read or linked, and the chain moves to the one after. Variable references are
// instructions whose operand keeps its flag bits; function references of newer bytecode are the
// operand words themselves. Each operand is met once per load.
template <Pass kPass>
bool TakeLink(const LinkContext& context, Chain& chain)
{
    const bool newer = context.newer;
    const bool variable = chain.kind == ChainKind::Variable;
    const char* what = KindName(chain.kind);
    const bool atOperand = !variable && newer;
    if (atOperand && chain.reference < 4) {
        LinkFault("a reference to %s %s at offset %u lies outside the bytecode", what, chain.name, chain.reference);
        return false;
    }
    const uint64_t instruction = atOperand ? chain.reference - 4 : chain.reference;
    uint64_t bit = 0;
    if (!FindOperand(context, instruction, what, chain.name, &bit, &chain.range))
        return false;
    if constexpr (kPass == Pass::Read) {
        uint64_t& bits = context.met[bit / 64];
        const uint64_t mask = uint64_t{1} << (bit % 64);
        if ((bits & mask) != 0) {
            LinkFault("the references to %s %s reach the instruction at offset %llu twice", what, chain.name,
                      static_cast<unsigned long long>(instruction));
            return false;
        }
        bits |= mask;
    }
    uint8_t* operand = context.file + instruction + 4;
    const uint32_t old = ReadWord(operand);
    uint32_t step = old;
    uint32_t stored = chain.id;
    if (variable) {
        // The link's own high bits are cleared with it: a backward link must not leave its
        // sign in the reference's flags (bit 28 marks a reference for writing).
        const int shift = newer ? 4 : 3;
        const uint32_t linkMask = newer ? kVariableLinkNewer : kVariableLinkOlder;
        const uint32_t link = old & linkMask;
        step = static_cast<uint32_t>(static_cast<int32_t>(link << shift) >> shift);
        stored = (old & ~linkMask) | chain.id;
    }
    if constexpr (kPass == Pass::Link)
        WriteWord(operand, stored);
    chain.reference += step;
    --chain.remaining;
    return true;
}

// The links a chain holds in one window and in the range it last lay in, taken with the checks
// every link needs and no more, up to the first that leaves the range or the window, is not a plain
// instruction with a 4-byte operand there, or (reading) was met already: TakeLink takes that one,
// to find its range or report its fault.
template <bool kVariable, bool kNewer, Pass kPass>
void FollowInRange(const LinkContext& context, Chain& chain, size_t window)
{
    if (chain.range >= context.rangeCount)
        return;
    const CodeRange& range = context.ranges[chain.range];
    if (range.end - range.start < 8)
        return;
    constexpr bool atOperand = !kVariable && kNewer;
    constexpr uint64_t before = atOperand ? 4 : 0; // from the instruction to its reference
    constexpr int shift = kNewer ? 4 : 3;
    constexpr uint32_t linkMask = kNewer ? kVariableLinkNewer : kVariableLinkOlder;
    const uint64_t start = range.start;
    const uint64_t windowStart = uint64_t{window} * kWindowBytes;
    const uint64_t lowest = std::max(start, windowStart >= before ? windowStart - before : 0);
    // The last instruction here: its operand is whole in the range, and its reference in the window.
    const uint64_t highest = std::min(range.end - 8, windowStart + kWindowBytes - 1 - before);
    if (highest < lowest)
        return;
    const uint64_t span = highest - lowest;
    const uint64_t wordBase = range.firstWord + 1 - start / 4;
    const uint32_t fourByteOperands = context.fourByteOperands;
    uint8_t* const file = context.file;
    uint64_t* const met = context.met;
    const uint32_t id = chain.id;
    uint32_t reference = chain.reference;
    uint32_t remaining = chain.remaining;
    while (remaining != 0) {
        const uint64_t instruction = reference - before;
        if (instruction - lowest > span || ((instruction ^ start) & 3) != 0)
            break;
        uint8_t* const operand = file + instruction + 4;
        const uint32_t old = ReadWord(operand);
        if constexpr (kPass == Pass::Read) {
            const uint32_t word = ReadWord(file + instruction);
            if ((word & VM_OPERAND_FLAG) == 0 || ((fourByteOperands >> ((word >> 16) & 0xF)) & 1) == 0)
                break;
            const uint64_t bit = wordBase + instruction / 4;
            const uint64_t mask = uint64_t{1} << (bit % 64);
            uint64_t& bits = met[bit / 64];
            if ((bits & mask) != 0)
                break;
            bits |= mask;
        }
        uint32_t step = old;
        if constexpr (kVariable) {
            if constexpr (kPass == Pass::Link)
                WriteWord(operand, (old & ~linkMask) | id);
            step = static_cast<uint32_t>(static_cast<int32_t>((old & linkMask) << shift) >> shift);
        } else if constexpr (kPass == Pass::Link) {
            WriteWord(operand, id);
        }
        reference += step;
        --remaining;
    }
    chain.reference = reference;
    chain.remaining = remaining;
}

// Sets the chains waiting at their first references; nothing is read yet.
bool StartWalk(const ByteReader& file, std::vector<Chain>&& chains, ChainWalk& walk)
{
    const bool headerPassRead = file.Data() == s_links.file && file.Size() == s_links.size;
    walk = {};
    const size_t windows = s_links.size / kWindowBytes + 1;
    walk.waiting.resize(windows);
    walk.entries.resize(windows);
    s_links.linkedWindows.resize(windows);
    // Each window's list is made once, at the size of the chains that start in it.
    std::vector<uint32_t> starting(walk.waiting.size());
    for (const Chain& chain : chains) {
        if (chain.remaining == 0)
            continue;
        if (!headerPassRead) {
            Form_LoadError("the references to %s %s come before the header pass has read the code",
                           KindName(chain.kind), chain.name);
            return false;
        }
        ++starting[WindowOf(chain.reference)];
    }
    for (size_t window = 0; window < starting.size(); ++window)
        walk.waiting[window].reserve(starting[window]);
    for (size_t i = 0; i < chains.size(); ++i)
        if (chains[i].remaining != 0)
            walk.waiting[WindowOf(chains[i].reference)].push_back(uint32_t(i));
    walk.chains = std::move(chains);
    g_CodeTables.linksPending = true;
    return true;
}

// Reads the chains through the windows up to and including window last, noting where each enters
// each window. A chain that leaves a window forwards waits in the window of its next reference; one
// that steps back is followed on at once (into code already linked it is refused: that code may
// have run), and so is one whose next link leaves the file, so that the fault comes with the code
// that holds the link.
template <bool kVariable, bool kNewer>
bool ReadWalkOf(ChainWalk& walk, size_t last)
{
    const LinkContext context = MakeLinkContext();
    const uint64_t size = context.size;
    Chain* const chains = walk.chains.data();
    for (; walk.nextWindow <= last && walk.nextWindow < walk.waiting.size(); ++walk.nextWindow) {
        const size_t current = walk.nextWindow;
        const std::vector<uint32_t> turns = std::move(walk.waiting[current]);
        for (const uint32_t i : turns) {
            Chain& chain = chains[i];
            size_t window = current;
            walk.entries[window].push_back({i, chain.reference, chain.remaining});
            for (;;) {
                FollowInRange<kVariable, kNewer, Pass::Read>(context, chain, window);
                if (chain.remaining == 0)
                    break;
                const size_t next = chain.reference < size ? size_t(chain.reference / kWindowBytes) : window;
                if (next > current) {
                    walk.waiting[next].push_back(i);
                    break;
                }
                if (next != window) {
                    if (context.linkedWindows[next] != 0) {
                        constexpr uint32_t before = !kVariable && kNewer ? 4 : 0;
                        LinkFault("the references to %s %s step back to offset %u, into code that may have run already",
                                  KindName(chain.kind), chain.name, chain.reference - before);
                        return false;
                    }
                    window = next;
                    walk.entries[window].push_back({i, chain.reference, chain.remaining});
                    continue;
                }
                if (!TakeLink<Pass::Read>(context, chain))
                    return false;
            }
        }
    }
    return true;
}

bool ReadWalk(ChainWalk& walk, size_t last, bool variables)
{
    if (g_CodeTables.newerBytecode)
        return variables ? ReadWalkOf<true, true>(walk, last) : ReadWalkOf<false, true>(walk, last);
    return variables ? ReadWalkOf<true, false>(walk, last) : ReadWalkOf<false, false>(walk, last);
}

// Writes the ids of the chains that enter the window, as the read walk met them, until each leaves
// it again.
template <bool kVariable, bool kNewer>
void LinkWindowOf(ChainWalk& walk, size_t window)
{
    if (window >= walk.entries.size())
        return; // the chunk had no chains
    const LinkContext context = MakeLinkContext();
    for (const WindowEntry& entry : walk.entries[window]) {
        Chain chain = walk.chains[entry.chain];
        chain.reference = entry.reference;
        chain.remaining = entry.remaining;
        for (;;) {
            FollowInRange<kVariable, kNewer, Pass::Link>(context, chain, window);
            if (chain.remaining == 0 || chain.reference >= context.size || chain.reference / kWindowBytes != window)
                break;
            // Every reference here was checked by the read walk: this only finds the next range.
            if (!TakeLink<Pass::Link>(context, chain))
                break;
        }
    }
    walk.entries[window] = {};
}

void LinkWindow(ChainWalk& walk, size_t window, bool variables)
{
    if (g_CodeTables.newerBytecode)
        variables ? LinkWindowOf<true, true>(walk, window) : LinkWindowOf<false, true>(walk, window);
    else
        variables ? LinkWindowOf<true, false>(walk, window) : LinkWindowOf<false, false>(walk, window);
}

// Gives the code of a window pages of its own before the links are written into it.
void PrepareWindow(size_t window)
{
    if (s_links.ranges.empty())
        return;
    const uint64_t from = std::max(uint64_t{window} * kWindowBytes, s_links.ranges.front().start);
    const uint64_t to =
        std::min({(uint64_t{window} + 1) * kWindowBytes, s_links.ranges.back().end, uint64_t{s_links.size}});
    if (from < to)
        host::PrepareWrites(s_links.file + from, to - from);
}

// Reads every chain through the bytes before end, the variables' first as the header pass read
// them before the dispatcher read the functions, then links the windows that hold [start, end).
bool LinkThrough(uint64_t start, uint64_t end)
{
    if (end <= start)
        return true;
    const size_t first = size_t(std::min<uint64_t>(start, s_links.size) / kWindowBytes);
    const size_t last = size_t(std::min<uint64_t>(end - 1, s_links.size) / kWindowBytes);
    bool linked = true;
    for (size_t window = first; window <= last && window < s_links.linkedWindows.size(); ++window)
        linked = linked && s_links.linkedWindows[window] != 0;
    if (linked)
        return true;
    if (!s_links.failure.empty())
        return false;
    // A window is read for both chunks' chains in turn while its bytes are in the cache.
    for (size_t window = std::min(s_links.variables.nextWindow, s_links.functions.nextWindow); window <= last;
         ++window) {
        if (!ReadWalk(s_links.variables, window, true) || !ReadWalk(s_links.functions, window, false))
            return false;
    }
    for (size_t window = first; window <= last && window < s_links.linkedWindows.size(); ++window) {
        if (s_links.linkedWindows[window] != 0)
            continue;
        PrepareWindow(window);
        LinkWindow(s_links.variables, window, true);
        LinkWindow(s_links.functions, window, false);
        s_links.linkedWindows[window] = 1;
    }
    return s_links.failure.empty();
}

// The two load errors whose texts name what the bytecode needs; they stand without a chunk tag.
void UnknownNameError(const char* kind, const char* name)
{
    Form_SetCurrentChunk(0);
    Form_LoadError("Unable to find %s %s", kind, name != nullptr ? name : "");
}

bool ReadName(const ByteReader& file, uint32_t offset, const char* field, const char** name)
{
    return Form_ReadString(file, offset, name, field);
}

bool LoadOlderVariables(const FormChunk& chunk)
{
    // Ids of older bytecode are positions in a list of their own; a load starts it afresh and
    // enters every name in the map too, so that names made while the game runs get other ids.
    Variable_FreeTables();
    Variable_InitTables(0, 0);
    std::unordered_set<int32_t> builtinSlots;
    std::vector<Chain> chains;
    for (uint32_t at = 0; chunk.length - at >= kOldEntryBytes; at += kOldEntryBytes) {
        const uint32_t nameOffset = ReadWord(chunk.body + at);
        const uint32_t count = ReadWord(chunk.body + at + 4);
        const uint32_t first = ReadWord(chunk.body + at + 8);
        const char* name = nullptr;
        if (!ReadName(chunk.File(), nameOffset, "variable name", &name))
            return false;
        if (name == nullptr && count == 0)
            continue; // names nothing and is referred to by nothing
        const int32_t known = g_OldVariableCount;
        const int32_t id = Variable_FindNameIndex(name);
        if (id < 0 || id > static_cast<int32_t>(kVariableIdMask)) {
            UnknownNameError("variable", name);
            return false;
        }
        if (id >= VARIABLE_ID_BASE)
            Variable_AddName(name, id);
        // The older chunk does not say which names are globals: any of them may be one (a built-in
        // variable's name too), so each name is a global slot once, which saved games keep.
        const bool firstUse = id >= VARIABLE_ID_BASE ? g_OldVariableCount > known : builtinSlots.insert(id).second;
        if (firstUse)
            Variable_Global_AddSlot(id);
        chains.push_back({ChainKind::Variable, name, first, count, static_cast<uint32_t>(id)});
    }
    return StartWalk(chunk.File(), std::move(chains), s_links.variables);
}

bool LoadNewerVariables(const FormChunk& chunk)
{
    ByteReader r = chunk.Body();
    const uint32_t globals = r.U32();
    uint32_t instances = r.U32();
    const uint32_t locals = r.U32();
    // Each count is a number of variables, which the chunk must have room to name.
    const uint32_t room = (chunk.length - kVariableHeaderBytes) / kVariableEntryBytes;
    if (globals > room || instances > room || locals > room) {
        Form_LoadError("the variable counts %u, %u and %u exceed the %u variables the chunk has room for", globals,
                       instances, locals, room);
        return false;
    }
    if (instances == 0)
        instances = 2;
    Variable_InitTables(static_cast<int32_t>(globals), static_cast<int32_t>((uint64_t{chunk.length} + 7) / 20));
    g_CodeChunks.globalCount = globals;
    g_CodeChunks.instanceCount = instances;
    g_CodeChunks.localsSlotCount = locals;
    g_LocalsSlotCount = static_cast<int32_t>(locals);

    std::vector<Chain> chains;
    chains.reserve(r.Remaining() / kVariableEntryBytes);
    while (r.Remaining() >= kVariableEntryBytes) {
        const uint32_t nameOffset = r.U32();
        if (nameOffset == 0)
            break;
        const int32_t kind = static_cast<int32_t>(r.U32());
        r.Skip(4); // the variable id: the ids come from the name tables
        const uint32_t count = r.U32();
        const uint32_t first = r.U32();
        const char* name = nullptr;
        if (!ReadName(chunk.File(), nameOffset, "variable name", &name))
            return false;
        const int32_t id = VARI_DeclareVariable(name, kind);
        if (id < 0 || id > static_cast<int32_t>(kVariableIdMask)) {
            UnknownNameError("variable", name);
            return false;
        }
        chains.push_back({ChainKind::Variable, name, first, count, static_cast<uint32_t>(id)});
    }
    return StartWalk(chunk.File(), std::move(chains), s_links.variables);
}
} // namespace

bool Code_Load(uint8_t* data, uint32_t size, void (*masterInit)())
{
    Code_FreeTables();
    Variable_Global_ClearSlots();
    Form_BeginLoad(data, size);
    ByteReader file(data, size);
    uint32_t lengthWord = 0;
    if (!file.ReadAt(4, lengthWord) || lengthWord != size - 8) {
        KKError("Error attempting to load wad file with unexpected size %d\n", static_cast<int32_t>(size));
        return false;
    }
    g_CodeTables.fileBase = data;
    g_CodeTables.fileSize = size;
    s_links.file = data;
    s_links.size = size;
    if (size <= 8)
        return true;

    FormChunk strings, general, code, variables;
    bool newer = false;
    file.Seek(8);
    while (file.Remaining() > 0) {
        const size_t at = file.Position();
        const uint32_t tag = file.U32();
        const uint32_t length = file.U32();
        uint8_t* body = const_cast<uint8_t*>(file.Bytes(length));
        if (body == nullptr) {
            Form_LoadError("the chunk at offset %zu runs past the end of the file", at);
            return false;
        }
        if (length == 0)
            continue;
        FormChunk* slot = nullptr;
        if (tag == Tag("STRG"))
            slot = &strings;
        else if (tag == Tag("GEN7") || tag == Tag("GEN8") || tag == Tag("GENL"))
            slot = &general;
        else if (tag == Tag("CODE"))
            slot = &code;
        else if (tag == Tag("VARI"))
            slot = &variables;
        if (slot == nullptr)
            continue;
        Form_SetCurrentChunk(tag);
        if (slot->body != nullptr) {
            Form_LoadError("the file holds this kind of chunk twice");
            return false;
        }
        *slot = {data, size, body, length};
        if (slot == &strings) {
            ErrorConsole->Output("ID_STRG\n");
            if (!ReadStringTable(strings))
                return false;
        } else if (slot == &general) {
            if (!GEN8_LoadHeader(*slot))
                return false;
            SetSaveDirectoryGame(g_GeneralSettings.gameName, (g_GeneralSettings.flags & GEN8_FLAG_ROAMING_SAVES) != 0);
            newer = g_GeneralSettings.newerBytecode;
            ErrorConsole->Output("InitZVLFunctions\n");
            if (masterInit != nullptr)
                masterInit();
        } else if (slot == &code) {
            ErrorConsole->Output("Code_Load()\n");
        }
        Form_SetCurrentChunk(0);
    }

    // The entries and the variables are read once the general settings have said which form
    // the bytecode has, wherever they stand in the file.
    g_CodeTables.newerBytecode = newer;
    if (code.body != nullptr) {
        Form_SetCurrentChunk(Tag("CODE"));
        if (!ReadCodeChunk(code, newer))
            return false;
        s_links.fromHeaderPass = true;
    }
    if (variables.body != nullptr) {
        ErrorConsole->Output("VARI_Load()\n");
        Form_SetCurrentChunk(Tag("VARI"));
        VARI_Load(variables);
        g_CodeChunks.variables = variables.body;
        g_CodeChunks.variableWords = variables.length / 4;
    }
    Form_SetCurrentChunk(0);
    return !Form_LoadFailed();
}

int32_t VARI_DeclareVariable(const char* name, int32_t kind)
{
    const int32_t id = Variable_FindOrAddName(name);
    if (id >= 0 && kind == VM_SCOPE_GLOBAL)
        Variable_Global_AddSlot(id);
    return id;
}

bool VARI_Load(const FormChunk& chunk)
{
    Variable_Global_ClearSlots();
    g_CodeChunks.globalCount = 0;
    g_CodeChunks.instanceCount = 0;
    g_CodeChunks.localsSlotCount = 0;
    if (!g_CodeTables.newerBytecode)
        return LoadOlderVariables(chunk);
    if (chunk.length < kVariableHeaderBytes + kVariableEntryBytes) {
        Variable_InitTables(0, 0);
        return false;
    }
    return LoadNewerVariables(chunk);
}

bool FUNC_Load(const FormChunk& chunk)
{
    const bool newer = g_CodeTables.newerBytecode;
    ByteReader r = chunk.Body();
    const uint32_t count = newer ? r.Count(kOldEntryBytes) : chunk.length / kOldEntryBytes;
    if (!r.Ok()) {
        Form_LoadError("the function count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    Function_ForgetNamed();
    std::vector<Chain> chains;
    chains.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t nameOffset = r.U32();
        const uint32_t references = r.U32();
        const uint32_t first = r.U32();
        const char* name = nullptr;
        if (!ReadName(chunk.File(), nameOffset, "function name", &name))
            return false;
        if (name == nullptr && references == 0)
            continue; // names nothing and is referred to by nothing
        int32_t id = -1;
        if (!Function_Find(name, &id) || id < 0) {
            UnknownNameError("function", name);
            return false;
        }
        if (id < FUNCTION_SCRIPT_BASE)
            Function_NoteNamed(name);
        chains.push_back({ChainKind::Function, name, first, references, static_cast<uint32_t>(id)});
    }
    if (!StartWalk(chunk.File(), std::move(chains), s_links.functions))
        return false;
    if (newer && !Variable_LoadCodeLocals(chunk.body + r.Position(), r.Remaining())) {
        Form_LoadError("the names of the code locals do not fit the chunk");
        return false;
    }
    return true;
}

bool CODE_Load(const FormChunk& chunk)
{
    if (!s_links.fromHeaderPass || s_links.file != chunk.data || s_links.codeBody != chunk.body) {
        // No header pass has read this file: the entries are read here, before any reference.
        const ByteReader file = chunk.File();
        const bool newer = g_GeneralSettings.formatVersion >= 15;
        Code_FreeTables();
        g_CodeTables.fileBase = chunk.data;
        g_CodeTables.fileSize = file.Size();
        g_CodeTables.newerBytecode = newer;
        s_links.file = chunk.data;
        s_links.size = file.Size();
        if (!ReadCodeChunk(chunk, newer))
            return false;
    }
    s_links.fromHeaderPass = false;
    if (s_links.converted)
        return true;
    s_links.converted = true;
    const bool newer = g_CodeTables.newerBytecode;
    // Each block is walked once, however many entries share it; older bytecode is converted once.
    std::vector<CodeBlock> blocks;
    blocks.reserve(s_links.blocks.size());
    for (const CodeBlock& block : s_links.blocks)
        if (!newer || block.parentOffset == 0)
            blocks.push_back(block);
    const auto inFileOrder = [](const CodeBlock& a, const CodeBlock& b) {
        return a.start != b.start ? a.start < b.start : a.index < b.index;
    };
    if (!std::is_sorted(blocks.begin(), blocks.end(), inFileOrder))
        std::sort(blocks.begin(), blocks.end(), inFileOrder);
    blocks.erase(std::unique(blocks.begin(), blocks.end(),
                             [](const CodeBlock& a, const CodeBlock& b) { return a.start == b.start; }),
                 blocks.end());
    // Newer bytecode stays as it is: the verifier walks each block's instructions at the end of
    // the load and refuses one that runs past its block, so here only whole words are checked.
    for (const CodeBlock& block : blocks) {
        const bool whole = newer ? block.length % 4 == 0 : ConvertOldCode(chunk.data + block.start, block.length);
        if (!whole) {
            Form_LoadError("the last instruction of code entry %u runs past its %u bytes of bytecode", block.index,
                           block.length);
            return false;
        }
    }
    return true;
}

bool Code_LinkEntry(int32_t index, char* message, size_t size)
{
    if (index < 0 || size_t(index) >= s_links.blocks.size())
        return true;
    const CodeBlock& block = s_links.blocks[size_t(index)];
    if (LinkThrough(block.start, block.start + block.length))
        return true;
    if (message != nullptr && size > 0)
        std::snprintf(message, size, "%s", s_links.failure.c_str());
    return false;
}

const uint8_t* OffsetToPointer(uint32_t offset, const uint8_t* base, size_t size)
{
    return offset != 0 && base != nullptr && offset < size ? base + offset : nullptr;
}

void Code_FreeTables()
{
    g_CodeChunks = {};
    g_CodeTables.fileBase = nullptr;
    g_CodeTables.fileSize = 0;
    g_CodeTables.codePresent = false;
    g_CodeTables.codeOffsets = nullptr;
    g_CodeTables.codeCount = 0;
    g_CodeTables.newerBytecode = false;
    g_CodeTables.linksPending = false;
    // What the walk and the verifier learnt belongs to the tables they were learnt from: a game
    // loaded next, even into the same memory, has its chains followed and its code verified anew.
    s_links = {};
    VM_ForgetVerifiedCode();
    s_strings.reset();
    g_ppStrings = nullptr;
    g_StringCount = 0;
}
