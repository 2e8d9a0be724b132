#include "Files/Runner/Runner_CodeLinks.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/VM_Format.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Host/Os/WholeFile.h"
#include "Platform/ByteReader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// Bits of a variable reference that hold the chain link before loading.
constexpr uint32_t kVariableLinkNewer = 0x0FFFFFFFu;
constexpr uint32_t kVariableLinkOlder = 0x1FFFFFFFu;

uint32_t ReadLinkWord(const uint8_t* at)
{
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

void WriteLinkWord(uint8_t* at, uint32_t word)
{
    std::memcpy(at, &word, 4);
}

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

// What the walks know of the loaded file.
struct CodeLinks {
    uint8_t* file = nullptr;
    size_t size = 0;
    std::vector<CodeRange> ranges;
    std::unique_ptr<uint64_t[], CallocFree> met; // one bit per word: an operand a chain has reached
    // The variable chunk's chains, then the function chunk's, in the order the loads met them.
    ChainWalk variables;
    ChainWalk functions;
    // One flag per window: its references hold their ids, and its code may have run.
    std::vector<uint8_t> linkedWindows;
    // The first fault a walk met; the walks stop there, and code past it cannot be linked.
    std::string failure;
};

CodeLinks s_links;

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
    const uint32_t word = ReadLinkWord(context.file + instruction);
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
    const uint32_t old = ReadLinkWord(operand);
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
        WriteLinkWord(operand, stored);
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
        const uint32_t old = ReadLinkWord(operand);
        if constexpr (kPass == Pass::Read) {
            const uint32_t word = ReadLinkWord(file + instruction);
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
                WriteLinkWord(operand, (old & ~linkMask) | id);
            step = static_cast<uint32_t>(static_cast<int32_t>((old & linkMask) << shift) >> shift);
        } else if constexpr (kPass == Pass::Link) {
            WriteLinkWord(operand, id);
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

// The bit of the word at a file offset in the marks of the references met; an offset between
// ranges takes the first bit of the next range.
uint64_t MetBitAt(uint64_t offset)
{
    const std::vector<CodeRange>& ranges = s_links.ranges;
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), offset,
                                        [](uint64_t at, const CodeRange& range) { return at < range.start; });
    if (after == ranges.begin())
        return 0;
    const CodeRange& range = *(after - 1);
    return range.firstWord + (std::min(offset, range.end) - range.start) / 4;
}

// Gives the marks the read walk sets in the windows from first to last their pages in one call,
// before it crosses them: the marks are fresh pages, each of which would otherwise stop the walk
// twice (a read maps the shared zero page, the first write then gives the page one of its own).
void PrepareMarks(size_t first, size_t last)
{
    if (s_links.ranges.empty() || first > last)
        return;
    const uint64_t from = std::max(uint64_t{first} * kWindowBytes, s_links.ranges.front().start);
    const uint64_t to = std::min((uint64_t{last} + 1) * kWindowBytes, s_links.ranges.back().end);
    if (from >= to)
        return;
    const uint64_t firstMark = MetBitAt(from) / 64, lastMark = MetBitAt(to) / 64;
    host::PrepareWrites(reinterpret_cast<uint8_t*>(s_links.met.get() + firstMark), (lastMark - firstMark + 1) * 8);
}
} // namespace

// Reads every chain through the bytes before end, the variables' first as the header pass read
// them before the dispatcher read the functions, then links the windows that hold [start, end).
bool CodeLinks_LinkThrough(uint64_t start, uint64_t end)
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
    const size_t unread = std::min(s_links.variables.nextWindow, s_links.functions.nextWindow);
    PrepareMarks(unread, last);
    for (size_t window = unread; window <= last; ++window) {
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

void CodeLinks_Forget()
{
    s_links = {};
}

void CodeLinks_SetFile(uint8_t* file, size_t size)
{
    s_links.file = file;
    s_links.size = size;
}

bool CodeLinks_SetRanges(std::vector<CodeRange> ranges)
{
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
    s_links.ranges = std::move(merged);
    s_links.met = std::move(met);
    return true;
}

bool CodeLinks_StartVariables(const ByteReader& file, std::vector<Chain>&& chains)
{
    return StartWalk(file, std::move(chains), s_links.variables);
}

bool CodeLinks_StartFunctions(const ByteReader& file, std::vector<Chain>&& chains)
{
    return StartWalk(file, std::move(chains), s_links.functions);
}

const std::string& CodeLinks_Failure()
{
    return s_links.failure;
}
