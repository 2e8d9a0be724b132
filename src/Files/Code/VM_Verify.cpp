// The verifier's walk: every path from the first instruction, with the stack each instruction is
// reached with; where paths meet, their stacks must agree.
#include "Files/Code/VM_Verify.h"

#include "Files/Code/VM_Format.h"
#include "Files/Code/VM_Verify_State.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {
enum class SlotClass { Four, Eight, Value, String, With };

SlotClass ClassOf(VSlot kind)
{
    switch (kind) {
    case VSlot::Float:
    case VSlot::Int32:
    case VSlot::Bool:
    case VSlot::Scalar4:
        return SlotClass::Four;
    case VSlot::Double:
    case VSlot::Int64:
    case VSlot::Scalar8:
        return SlotClass::Eight;
    case VSlot::Value:
        return SlotClass::Value;
    case VSlot::String:
        return SlotClass::String;
    case VSlot::With:
        break;
    }
    return SlotClass::With;
}

enum class MergeResult { Same, Changed, Depth, Layout };

// Joins incoming into have: numbers whose types differ keep only their width, constants that
// differ are forgotten; anything else that differs cannot be joined.
MergeResult Merge(VStack& have, const VStack& incoming)
{
    if (have.size() != incoming.size())
        return MergeResult::Depth;
    bool changed = false;
    for (size_t i = 0; i < have.size(); ++i) {
        VStackSlot& a = have[i];
        const VStackSlot& b = incoming[i];
        if (a == b)
            continue;
        const SlotClass kind = ClassOf(a.kind);
        if (kind != ClassOf(b.kind))
            return MergeResult::Layout;
        VStackSlot joined = a;
        if (a.kind != b.kind)
            joined.kind = kind == SlotClass::Four ? VSlot::Scalar4 : VSlot::Scalar8;
        joined.known = a.known && b.known && a.value == b.value;
        if (!joined.known)
            joined.value = 0;
        if (!(joined == a)) {
            a = joined;
            changed = true;
        }
    }
    return changed ? MergeResult::Changed : MergeResult::Same;
}

uint32_t WordAt(const uint32_t* words, int32_t pc)
{
    uint32_t word;
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(words) + pc, 4);
    return word;
}

// Stack slots the walk may keep at join points in all; code that needs more is refused rather
// than let its verification take the memory of the process.
constexpr size_t kMaxKeptSlots = size_t(1) << 23;

// What a walk keeps per word and per join point; kept from one walk to the next, so that a game's
// thousands of entries do not each allocate it afresh.
struct WalkScratch {
    std::vector<int32_t> length;               // per word: the length of the instruction starting there, or 0
    std::vector<int32_t> slot;                 // per word: the join point at the instruction starting there, or -1
    std::vector<std::optional<VStack>> states; // per join point: the stack paths bring there
    std::vector<bool> queued;                  // per join point
    std::vector<VEdge> jumps;
    std::vector<int32_t> work;
};

// Stacks are kept only where paths can meet (the first instruction and branch targets); the
// straight runs between them are walked with one stack.
class Walk {
public:
    Walk(const uint32_t* words, int32_t size, const VMVerifyLimits& limits, VMVerifyFault* fault, WalkScratch& scratch)
        : m_words(words), m_size(size > 0 ? size & ~3 : 0), m_limits(limits), m_fault(fault), m_length(scratch.length),
          m_slot(scratch.slot), m_states(scratch.states), m_queued(scratch.queued), m_jumps(scratch.jumps),
          m_work(scratch.work)
    {
    }

    // The walk keeps the stack the instruction at pc is first reached with in layout.
    void CaptureAt(int32_t pc, VStack* layout)
    {
        m_capturePc = pc;
        m_capture = layout;
    }

    bool Captured() const { return m_captured; }

    bool Run(int32_t entry)
    {
        if (!FindInstructions())
            return false;
        if (m_size == 0 && entry == 0)
            return true;
        if (entry >= 0 && entry < m_size && entry % 4 == 0)
            JoinAt(entry);
        // A catch target found on the way that is no join point yet becomes one, and the walk
        // starts again so that every path into it meets there.
        do {
            m_restart = false;
            for (std::optional<VStack>& state : m_states)
                state.reset();
            m_queued.assign(m_queued.size(), false);
            m_work.clear();
            m_keptSlots = 0;
            m_captured = false;
            if (!Reach(entry, entry, VStack{}))
                return false;
            while (!m_work.empty()) {
                const int32_t pc = m_work.back();
                m_work.pop_back();
                m_queued[size_t(m_slot[size_t(pc / 4)])] = false;
                if (!WalkFrom(pc))
                    return false;
            }
        } while (m_restart);
        return true;
    }

private:
    bool Fail(int32_t pc, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        m_fault->pc = pc;
        va_list args;
        va_start(args, format);
        std::vsnprintf(m_fault->reason, sizeof m_fault->reason, format, args);
        va_end(args);
        return false;
    }

    // Makes the instruction at pc a join point: it gets a place for the stack paths bring there.
    int32_t JoinAt(int32_t pc)
    {
        int32_t& slot = m_slot[size_t(pc / 4)];
        if (slot < 0) {
            slot = int32_t(m_states.size());
            m_states.emplace_back();
            m_queued.push_back(false);
        }
        return slot;
    }

    // Instruction starts, as the interpreter decodes them from offset 0, and the targets of the
    // branch instructions among them.
    bool FindInstructions()
    {
        const int32_t wordCount = m_size / 4;
        m_length.assign(size_t(wordCount), 0);
        m_slot.assign(size_t(wordCount), -1);
        m_states.clear();
        m_queued.clear();
        // The walk below waits on each word before it knows where the next instruction starts:
        // the code's lines are asked for all at once first.
        for (int32_t at = 0; at < m_size; at += 64)
            __builtin_prefetch(reinterpret_cast<const uint8_t*>(m_words) + at);
        for (int32_t pc = 0; pc < m_size;) {
            const uint32_t word = WordAt(m_words, pc);
            const int32_t length = VM_InstructionSize(word);
            if (length > m_size - pc)
                return Fail(pc, "the instruction runs past the end of the code");
            m_length[size_t(pc / 4)] = length;
            const uint32_t opcode = word >> 24;
            if (opcode == 0xB6 || opcode == 0xB7 || opcode == 0xB8 || opcode == 0xBA || opcode == 0xBB) {
                const int64_t to = int64_t(pc) + 4 * int64_t(VM_BranchOffset(word));
                if (to >= 0 && to < m_size && to % 4 == 0)
                    JoinAt(int32_t(to));
            }
            pc += length;
        }
        return true;
    }

    // The value the frame hands back is the top of the stack when the code ends: a whole value
    // or nothing.
    bool CheckEnd(int32_t from, const VStack& stack)
    {
        if (!stack.empty() && stack.back().kind != VSlot::Value)
            return Fail(from, "the code ends with a %s on top of the stack instead of a value",
                        VM_VerifySlotName(stack.back().kind));
        return true;
    }

    // A path arrives at a join point with its stack.
    bool Reach(int32_t from, int64_t to, VStack stack)
    {
        if (to < 0 || to > m_size)
            return Fail(from, "the branch to %lld leaves the code", static_cast<long long>(to));
        if (to == m_size)
            return CheckEnd(from, stack);
        if (to % 4 != 0 || m_length[size_t(to / 4)] == 0)
            return Fail(from, "the branch to %lld lands inside an instruction", static_cast<long long>(to));
        if (m_slot[size_t(to / 4)] < 0)
            m_restart = true;
        const auto slot = size_t(JoinAt(int32_t(to)));
        std::optional<VStack>& have = m_states[slot];
        if (!have) {
            m_keptSlots += stack.size() + 1;
            if (m_keptSlots > kMaxKeptSlots)
                return Fail(int32_t(to), "the code is too large to verify");
            have = std::move(stack);
        } else {
            switch (Merge(*have, stack)) {
            case MergeResult::Same:
                return true;
            case MergeResult::Changed:
                break;
            case MergeResult::Depth:
                return Fail(int32_t(to), "paths meet with different stack depths (%zu and %zu slots)", have->size(),
                            stack.size());
            case MergeResult::Layout:
                return Fail(int32_t(to), "paths meet with different slot types");
            }
        }
        if (!m_queued[slot]) {
            m_queued[slot] = true;
            m_work.push_back(int32_t(to));
        }
        return true;
    }

    // Walks the straight run from the join point pc up to the next join point or the run's end.
    bool WalkFrom(int32_t pc)
    {
        VStack stack = *m_states[size_t(m_slot[size_t(pc / 4)])];
        std::vector<VEdge>& jumps = m_jumps;
        const VRun run{m_words, m_size, m_length.data(), m_slot.data(), &m_limits, m_captured ? -1 : m_capturePc};
        for (;;) {
            if (pc == m_capturePc && !m_captured) [[unlikely]] {
                *m_capture = stack;
                m_captured = true;
            }
            jumps.clear();
            bool falls = true;
            if (!VM_VerifyRun(run, &pc, stack, jumps, falls, m_fault->reason, sizeof m_fault->reason)) {
                m_fault->pc = pc;
                return false;
            }
            for (VEdge& edge : jumps)
                if (!Reach(pc, edge.to, std::move(edge.stack)))
                    return false;
            if (!falls)
                return true;
            const int32_t next = pc + m_length[size_t(pc / 4)];
            if (next == m_size || m_slot[size_t(next / 4)] >= 0)
                return Reach(pc, next, std::move(stack));
            pc = next;
        }
    }

    const uint32_t* m_words;
    int32_t m_size;
    const VMVerifyLimits& m_limits;
    VMVerifyFault* m_fault;
    std::vector<int32_t>& m_length;
    std::vector<int32_t>& m_slot;
    std::vector<std::optional<VStack>>& m_states;
    std::vector<bool>& m_queued;
    std::vector<VEdge>& m_jumps;
    std::vector<int32_t>& m_work;
    size_t m_keptSlots = 0;
    bool m_restart = false;
    int32_t m_capturePc = -1;
    VStack* m_capture = nullptr;
    bool m_captured = false;
};
} // namespace

bool VM_Verify(const uint32_t* words, int32_t size, const VMVerifyLimits& limits, VMVerifyFault* fault, int32_t entry)
{
    *fault = VMVerifyFault{};
    thread_local WalkScratch scratch;
    return Walk(words, size, limits, fault, scratch).Run(entry);
}

bool VM_StackLayoutAt(const uint32_t* words, int32_t size, int32_t pc, VStack* layout)
{
    VMVerifyFault fault;
    const VMVerifyLimits unchecked;
    WalkScratch scratch;
    Walk walk(words, size, unchecked, &fault, scratch);
    walk.CaptureAt(pc, layout);
    // A fault on a path the walk takes after pc leaves the stack reaching pc as it was.
    walk.Run(0);
    return walk.Captured();
}
