#pragma once
// The operands of a fused form (VM_FastOps.h), decoded once by the preparation: the fast loop reads
// them from one record instead of decoding the sequence's words each time it runs.

#include "Files/Code/VM_RealArith.h"

#include <bit>
#include <cstdint>

class CCode;
struct RValue;

// A variable access site's memory of its last lookup: the cell stamp of the object it read or wrote
// and the map cell it found there. A matching stamp means the same object with the same cells, so
// the cell is used without a lookup; the object itself is neither held nor kept alive.
struct VMFieldCache {
    uint64_t stamp; // 0: nothing remembered (no object carries 0)
    RValue* cell;
};

// The record of a single self or stack-target variable instruction that runs inline.
struct VMFieldSite {
    mutable VMFieldCache cache;
};

// A fused test's outcome as one comparison: the difference, with its sign flipped or its magnitude
// taken, above epsilon, or (inverted) not above it.
struct VMDecision {
    uint64_t flip; // the sign bit, to test the negated difference; 0 otherwise
    uint64_t keep; // the bits kept: all, or all but the sign for the magnitude
    bool inverted;
};

constexpr uint64_t VM_SIGN_BIT = uint64_t(1) << 63;

// The decision that gives VM_DecideMasked's outcome for the comparison mask (VM_ComparisonMask or
// its opposite) and every difference that is not NaN, with a positive epsilon, the only kind a game
// can set.
constexpr VMDecision VM_DecisionOf(uint8_t mask)
{
    switch (mask) {
    case 0b0001: // below: -d > eps
        return {VM_SIGN_BIT, ~uint64_t(0), false};
    case 0b0011: // below or within: not d > eps
        return {0, ~uint64_t(0), true};
    case 0b0010: // within: not |d| > eps
        return {0, ~VM_SIGN_BIT, true};
    case 0b1001: // below or above: |d| > eps
        return {0, ~VM_SIGN_BIT, false};
    case 0b1010: // within or above: not -d > eps
        return {VM_SIGN_BIT, ~uint64_t(0), true};
    case 0b1000: // above: d > eps
        return {0, ~uint64_t(0), false};
    default: // no place (never: 0 is not above eps) or every place (always)
        return {0, 0, mask != 0};
    }
}

inline bool VM_Decide(const VMDecision& decision, double d, double eps)
{
    const double tested = std::bit_cast<double>((std::bit_cast<uint64_t>(d) ^ decision.flip) & decision.keep);
    return (tested > eps) != decision.inverted;
}

enum VMFusedArith : uint8_t { VM_FUSED_ADD, VM_FUSED_SUB, VM_FUSED_MUL };

enum VMRepeats : uint8_t { VM_REPEATS_NEVER, VM_REPEATS_WHEN_TAKEN, VM_REPEATS_WHEN_NOT_TAKEN };

enum VMReturnsArgument : uint8_t {
    VM_RETURNS_ARGUMENT_NEVER,
    VM_RETURNS_ARGUMENT_WHEN_TAKEN,
    VM_RETURNS_ARGUMENT_WHEN_NOT_TAKEN
};

struct VMFusedSite {
    double constant;   // the sequence's push.i / pushi.e / push.d constant as a number
    uint32_t local;    // inline index of the local (slot id - VARIABLE_ID_BASE, wrapping below it)
    int32_t other;     // the second slot id: argumentN's, the field's, the array local's; the string index;
                       // the built-in id
    uint32_t index;    // inline index of the local that indexes an accumulated item; a method or script call's argc;
                       // a built-in call's second local (UINT32_MAX when it has one argument); the local
                       // combined into another; the struct local whose field is accumulated
    uint32_t argument; // argumentN's n (argscope's k); UINT32_MAX when the slot names no argument
    int32_t next;      // pc after the sequence (after the branch when it is not taken)
    int32_t target;    // pc the sequence's branch or jump goes to; past the popz.v that drops a call's result
    uint8_t operation; // VMFusedArith
    // An argument's add/sub/mul with the constant as one multiply and add: argument × factor + addend
    // (VM_ArithAsMultiplyAdd), the same number the operation gives, without a branch on it.
    double factor;
    double addend;
    // The test's outcome when the branch is taken (VM_DecisionOf the mask of the comparison that
    // holds then: the test's own for bt, its opposite for bf), the same for every difference but
    // NaN, which the forms leave to the handlers.
    VMDecision decision;
    bool resetsAccess;      // the first instruction is push.v (pushlocal.v leaves the access globals alone)
    bool indexResetsAccess; // an accumulated item's index (a built-in call's second local, the local combined
                            // into another) is pushed with push.v
    // The site forms at `next` and at a branch's `target`: their VMFastOp (VM_FAST_NONE when the
    // instruction there has no site record), their record's byte offset in the table, and whether
    // that record is the one right after this (records are in code order).
    uint8_t nextForm;
    uint8_t targetForm;
    bool nextAdjacent;
    bool targetAdjacent;
    bool dropsResult;             // a built-in, script or method call followed by popz.v: a result holding no reference
                                  // is dropped with it (a script or method call's quick return goes on at `target`)
    bool accumulatorResetsAccess; // the accumulating local is pushed with push.v
    // A loop's step and test (VM_FAST_LOCAL_STEP_TEST) that make its whole body, or its body with
    // one local combined into another before them (`bodySite`): the test's outcome that goes back.
    uint8_t repeats;
    // An argument's test (VM_FAST_ARGUMENT_COMPARE_BRANCH) whose branch, taken or not, goes straight
    // on to returning the argument it tested (VM_FAST_ARGUMENT_RETURN, the same access reset): the
    // outcome that does.
    uint8_t returnsArgument;
    // A built-in call's form pushes a local with push.v (resetsAccess, indexResetsAccess or
    // accumulatorResetsAccess): the access globals are reset before the call, tested once.
    bool callResetsAccess;
    // A loop's step and test (VM_FAST_LOCAL_STEP_TEST): the branch instructions one round runs, 2
    // when the step jumps to the test, 1 when the test follows it.
    uint8_t roundBranches;
    int32_t nextSite;
    int32_t targetSite;
    // A repeating step's loop body (VM_FAST_LOCAL_ARITH_LOCAL) before it: its record's byte offset;
    // 0 when the step and its test are the whole body.
    int32_t bodySite;
    uint32_t accumulator; // inline index of the local a built-in call's result is combined into
    // The higher of a built-in call's two argument locals (UINT32_MAX for a call of one argument):
    // both lie inside a level whose local count is above it.
    uint32_t callLocalsBound;
    int32_t at; // pc of the sequence's first instruction, for a form that runs it alone after a call
    // A call.i of a script (`other` holds its index), or a local method call (the method's code):
    // the callee's code as last looked up, good while the script table keeps the version it had
    // then. When the call may enter it quickly (VM_IsQuickScriptCallee, VM_IsQuickCallee),
    // `quickVersion` holds that version too (0 when it may not), with how the level gets its
    // locals (VM_QuickLocalsOf) and the callee's first form and, for a site form, its record: the
    // callee's tables stay while its code does.
    mutable CCode* callee;
    mutable uint32_t calleeVersion;
    mutable uint32_t quickVersion;
    mutable const VMFusedSite* calleeEntrySite;
    mutable int32_t calleeLocals;
    mutable uint8_t calleeEntryForm;
    // The callee's first form tests its first argument against a constant (its record is
    // calleeEntrySite), and the call passes one argument: the one the call's own form pushed.
    mutable bool calleeTestsArgument;
    // A struct local's field form or a self variable's: the cell as last found.
    mutable VMFieldCache field;
};

// The code a script call site calls: its cached callee, looked up again after the script table changed.
CCode* VM_ResolveCallSite(const VMFusedSite& site);

// The per-word table that the preparation makes for a code with fused forms or variable sites: at
// each fused form's first word, and at each variable instruction with a VMFieldSite, the byte
// offset of its record from the table's start.
inline const VMFusedSite& VM_FusedSiteAt(const int32_t* table, int32_t pc)
{
    return *reinterpret_cast<const VMFusedSite*>(reinterpret_cast<const char*>(table) + table[pc >> 2]);
}

inline const VMFieldSite& VM_FieldSiteAt(const int32_t* table, int32_t pc)
{
    return *reinterpret_cast<const VMFieldSite*>(reinterpret_cast<const char*>(table) + table[pc >> 2]);
}

inline const VMFusedSite& VM_FusedSiteAtOffset(const int32_t* table, int32_t offset)
{
    return *reinterpret_cast<const VMFusedSite*>(reinterpret_cast<const char*>(table) + offset);
}

// The factor and addend that make VM_MultiplyAddReal(x, factor, addend) the operation's x op
// constant for every x, NaNs included: x × 1 is x, x - c is x + (-c), and adding -0 keeps every
// number, a zero's sign too. A NaN x stays the left operand throughout; x - NaN gives the constant's
// NaN, so a NaN constant is added as it is, not negated.
inline void VM_ArithAsMultiplyAdd(uint8_t operation, double constant, double* factor, double* addend)
{
    *factor = operation == VM_FUSED_MUL ? constant : 1.0;
    const double subtrahend = constant != constant ? constant : -constant;
    *addend = operation == VM_FUSED_ADD ? constant : operation == VM_FUSED_SUB ? subtrahend : -0.0;
}

inline double VM_FusedArith(uint8_t operation, double l, double r)
{
    return operation == VM_FUSED_ADD ? VM_AddReal(l, r) : operation == VM_FUSED_SUB ? l - r : VM_MulReal(l, r);
}
