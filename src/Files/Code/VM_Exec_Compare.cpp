// set: compares the two values on top of the stack and leaves a bool slot. Kinds 1 to 6 compare
// typed slots, numbers within the math epsilon; kinds 7 to 15 are the language's comparisons.

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JS_Compare.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_MathEpsilon.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_TypeLetters.h"

#include <cmath>

namespace {
using namespace VMTypeLetters;
// Classes of the typed comparison beyond the slot types.
constexpr uint32_t REF = 10;   // array, pointer or object: compared by address
constexpr uint32_t UNDEF = 11; // undefined
// Given by ReadOperand to slot types it has no case for. CompareTyped has no pair with it, so such
// an operand is unequal to everything. These classes share one field with the slot types and must
// not reuse their numbers.
constexpr uint32_t OTHER = 12; // a nibble that holds no value

// The comparison asked for, as taken from the instruction's mode. DoSet splits typed from language
// comparisons with a single test against KIND_JS_LT, so the typed ones must stay below it. Value
// kinds such as KIND_STRING share the prefix but are a separate set.
enum Kind : uint32_t {
    KIND_LT = 1,
    KIND_LE = 2,
    KIND_EQ = 3,
    KIND_NE = 4,
    KIND_GE = 5,
    KIND_GT = 6,
    KIND_JS_LT = 7,
    KIND_JS_GT = 8,
    KIND_JS_LE = 9,
    KIND_JS_GE = 10,
    KIND_IN = 11,
    KIND_JS_EQ = 12,
    KIND_JS_NE = 13,
    KIND_STRICT_EQ = 14,
    KIND_STRICT_NE = 15,
};

// One side of a typed comparison. cls tells which union member is valid. A string or address here
// is borrowed: the VMPopped filled alongside must outlive the comparison.
struct Operand {
    union {
        double d;
        float f;
        int32_t i;
        int64_t l;
        RefString* s;
        void* p;
    };
    uint32_t cls;
    // Arrays, pointers and objects all get class REF, so this flag is what lets SetTyped tell an
    // array apart.
    bool isArray;
};

// An ordering outcome (-1, 0, 1) for the pairs compared exactly.
inline bool DecideOrder(uint32_t kind, int order)
{
    switch (kind) {
    case KIND_LT:
        return order < 0;
    case KIND_LE:
        return order <= 0;
    case KIND_EQ:
        return order == 0;
    case KIND_NE:
        return order != 0;
    case KIND_GE:
        return order >= 0;
    case KIND_GT:
        return order > 0;
    default:
        return false;
    }
}

// The difference of two 64-bit integers as a double. When the exact difference overflows, the
// double difference keeps the right sign (and is far outside any epsilon).
inline double IntegerDifference(int64_t l, int64_t r)
{
    int64_t d = 0;
    // Subtracting as integers keeps differences that doubles lose: 9007199254740993 -
    // 9007199254740992 is 1 here, but both round to the same double. The fallback is for opposite
    // signs far apart, where the integer result would wrap to the wrong sign.
    if (__builtin_sub_overflow(l, r, &d))
        return static_cast<double>(l) - static_cast<double>(r);
    return static_cast<double>(d);
}

inline double RealDifference(double l, double r)
{
    const double d = l - r;
    // Infinity minus infinity of the same sign is NaN; it is turned into 0 so that the two compare
    // as equal. Infinities of opposite sign give an infinite difference and keep their order.
    if (std::isnan(d) && std::isinf(l) && std::isinf(r))
        return 0.0;
    return d;
}

inline double AsReal(const Operand& op)
{
    switch (op.cls) {
    case D:
        return op.d;
    case F:
        return op.f;
    case L:
        return static_cast<double>(op.l);
    default:
        return op.i;
    }
}

inline int64_t AsInt64(const Operand& op)
{
    return op.cls == L ? op.l : op.i;
}

// Reads one operand; a ".v" one is classed by its kind and kept in `held` for release. False after
// the fatal error for a kind that cannot be compared.
bool ReadOperand(uint8_t* slot, uint32_t type, Operand* op, VMPopped* held, int side, VMExec* frame)
{
    // Clears the whole union first. An undefined slot stores nothing else in it, so its i is 0
    // when two undefined operands are compared.
    op->l = 0;
    op->isArray = false;
    op->cls = type;
    switch (type) {
    case D:
        op->d = VM_Load<double>(slot);
        return true;
    case F:
        op->f = VM_Load<float>(slot);
        return true;
    case I:
    case B:
        op->i = VM_Load<int32_t>(slot);
        return true;
    case L:
        op->l = VM_Load<int64_t>(slot);
        return true;
    case S:
        op->s = VM_Load<RefString*>(slot);
        held->v.pRefString = op->s;
        held->v.kind = KIND_STRING;
        // The reference has moved to held; emptying the slot keeps the string from having two
        // owners.
        VM_EmptySlot(slot, S);
        return true;
    case VMTYPE_UNDEFINED:
        op->cls = UNDEF;
        return true;
    case V:
        break;
    default:
        op->cls = OTHER;
        return true;
    }
    held->v = VM_Load<RValue>(slot);
    VM_EmptySlot(slot, V);
    const RValue& v = held->v;
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    // A bool inside a value holds a double and is classed as one, so it takes the double rules of
    // CompareTyped and not those for B slots.
    case KIND_BOOL:
        op->d = v.val;
        op->cls = D;
        return true;
    case KIND_STRING:
        op->s = v.pRefString;
        op->cls = S;
        return true;
    case KIND_INT32:
    // A value of KIND_REF is compared by its 32-bit integer, as an int32 would be.
    case KIND_REF:
        op->i = v.v32;
        op->cls = I;
        return true;
    case KIND_INT64:
        op->l = v.v64;
        op->cls = L;
        return true;
    case KIND_ARRAY:
        op->isArray = true;
        [[fallthrough]];
    case KIND_PTR:
    case KIND_OBJECT:
        op->p = v.ptr;
        op->cls = REF;
        return true;
    case KIND_UNDEFINED:
        op->i = v.v32;
        op->cls = UNDEF;
        return true;
    default:
        VM_FatalError(frame, side == 0 ? "DoSet :1: Malformed variable" : "DoSet :2: Malformed variable");
        return false;
    }
}

// Decides kinds 1 to 6 for two operands already read. Most numeric pairs are reduced to a
// difference, left minus right, for VM_DecideComparison; strings and addresses are ordered exactly
// by DecideOrder.
bool CompareTyped(uint32_t kind, const Operand& l, const Operand& r)
{
    const bool quiet = kind == KIND_EQ || kind == KIND_NE;
    // Equal is false and not-equal true when a string does not read as the other side's type.
    const bool unreadable = kind == KIND_NE;
    switch (VM_Pair(l.cls, r.cls)) {
    case VM_Pair(D, D): {
        double d = l.d - r.d;
        // NaN arises from two equal infinities, which count as equal, or from a NaN operand. Two
        // NaNs are given a positive difference of twice the epsilon, so that they do not count as
        // equal.
        if (std::isnan(d)) {
            if (std::isinf(l.d) && std::isinf(r.d))
                d = 0.0;
            else if (std::isnan(l.d) && std::isnan(r.d))
                d = 2.0 * g_MathEpsilon;
        }
        return VM_DecideComparison(kind, d);
    }
    case VM_Pair(D, I):
    case VM_Pair(I, D):
    case VM_Pair(D, L):
    case VM_Pair(L, D):
        return VM_DecideComparison(kind, AsReal(l) - AsReal(r));
    case VM_Pair(I, I):
    case VM_Pair(I, L):
    case VM_Pair(L, I):
    case VM_Pair(L, L):
    case VM_Pair(I, B):
    case VM_Pair(B, I):
    case VM_Pair(B, B):
        return VM_DecideComparison(kind, IntegerDifference(AsInt64(l), AsInt64(r)));
    case VM_Pair(D, B):
    case VM_Pair(B, D):
        // The difference is truncated before it is judged, so a double less than 1 away from the
        // bool matches it: 1.9 against 1 gives 0.9, then 0.
        return VM_DecideComparison(kind, static_cast<double>(VM_Trunc32(AsReal(l) - AsReal(r))));
    case VM_Pair(D, S):
    case VM_Pair(S, D):
    case VM_Pair(F, S):
    case VM_Pair(S, F): {
        const Operand& str = l.cls == S ? l : r;
        double parsed = 0.0;
        if (quiet) {
            if (!VM_TryParseReal(str.s, &parsed))
                return unreadable;
        } else {
            bool ok = false;
            parsed = VM_ParseReal(str.s, &ok);
        }
        // The string may be on either side, but the difference must stay left minus right or the
        // orderings would be reversed: "10" against 9.5 gives 0.5, and 9.5 against "10" gives
        // -0.5.
        return VM_DecideComparison(kind,
                                   l.cls == S ? RealDifference(parsed, AsReal(r)) : RealDifference(AsReal(l), parsed));
    }
    case VM_Pair(I, S):
    case VM_Pair(S, I):
    case VM_Pair(L, S):
    case VM_Pair(S, L): {
        const Operand& str = l.cls == S ? l : r;
        // Against an integer the string is parsed as a 64-bit integer, so large values are not
        // rounded through a double.
        int64_t parsed = 0;
        if (quiet) {
            if (!VM_TryParseInt64(str.s, &parsed))
                return unreadable;
        } else {
            bool ok = false;
            parsed = VM_ParseInt64(str.s, &ok);
        }
        return VM_DecideComparison(kind, l.cls == S ? IntegerDifference(parsed, AsInt64(r))
                                                    : IntegerDifference(AsInt64(l), parsed));
    }
    case VM_Pair(B, S):
    case VM_Pair(S, B): {
        const Operand& str = l.cls == S ? l : r;
        bool parsed = false;
        if (quiet) {
            if (!VM_TryParseBool(VM_StringText(str.s), &parsed))
                return unreadable;
        } else
            parsed = VM_ParseBool(VM_StringText(str.s));
        const int64_t value = parsed ? 1 : 0;
        return VM_DecideComparison(kind,
                                   l.cls == S ? static_cast<double>(value - r.i) : static_cast<double>(l.i - value));
    }
    case VM_Pair(S, S): {
        // Two strings are compared as text even when both look like numbers: "10" comes before
        // "9".
        const int order = std::strcmp(VM_StringText(l.s), VM_StringText(r.s)); // strcmp compares as unsigned bytes
        return DecideOrder(kind, order < 0 ? -1 : order > 0 ? 1 : 0);
    }
    case VM_Pair(REF, REF): {
        const int64_t a = static_cast<int64_t>(reinterpret_cast<uintptr_t>(l.p));
        const int64_t b = static_cast<int64_t>(reinterpret_cast<uintptr_t>(r.p));
        return DecideOrder(kind, a < b ? -1 : a > b ? 1 : 0);
    }
    case VM_Pair(UNDEF, UNDEF):
        return VM_DecideComparison(kind, static_cast<double>(static_cast<int64_t>(l.i) - r.i));
    default:
        // Classes with no rule between them, such as a string and an array, are simply not equal:
        // not-equal is true and the other kinds are false.
        return kind == KIND_NE;
    }
}

[[gnu::noinline]] uint8_t* SetTyped(uint32_t word, uint8_t* sp, VMExec* frame, uint32_t kind)
{
    const uint32_t rt = VM_FirstType(word);
    const uint32_t lt = VM_SecondType(word);
    // The right operand is on top, so the left slot starts after the right one's size and base
    // lies past both.
    uint8_t* leftSlot = sp + g_VMSlotSize[rt];
    uint8_t* base = leftSlot + g_VMSlotSize[lt];
    VMPopped rightHeld;
    VMPopped leftHeld;
    Operand r;
    Operand l;
    if (!ReadOperand(sp, rt, &r, &rightHeld, 0, frame)) {
        // The left operand has not been read yet and still owns its value, so it is freed here.
        // When the left read fails below, both values are already in their holders.
        VM_FreeSlot(leftSlot, lt);
        return base;
    }
    if (!ReadOperand(leftSlot, lt, &l, &leftHeld, 1, frame))
        return base;
    // Tested after both reads, so that the operands have left the stack and are released even
    // though no comparison is made.
    if (kind == 0)
        return VM_PushBoolSlot(base, false);
    // An array on the left can be tested for equality with anything, but ordering it needs an
    // array or undefined on the right.
    if (l.isArray && !r.isArray && r.cls != UNDEF && kind != KIND_EQ && kind != KIND_NE) {
        VM_FatalError(frame, "illegal array use");
        return base;
    }
    return VM_PushBoolSlot(base, CompareTyped(kind, l, r));
}

// The outcome of a language comparison; false after a run-time error it raised, so that an error
// handler that returns finds the bool slot every comparison leaves.
bool CompareGeneric(uint32_t kind, const RValue& left, const RValue& right)
{
    switch (kind) {
    case KIND_JS_LT:
    case KIND_JS_GT:
    case KIND_JS_LE:
    case KIND_JS_GE: {
        if (VM_ReferenceErrorIfUnset(left, "could not find lhs variable on assignment", right,
                                     "could not find lhs variable on assignment"))
            return false;
        // < and >= ask left < right; > and <= ask right < left, still converting the left first.
        const bool leftFirst = kind == KIND_JS_LT || kind == KIND_JS_GE;
        VMPopped r;
        const int code = leftFirst ? JS_AbstractLessThan(&r.v, &left, &right, true)
                                   : JS_AbstractLessThan(&r.v, &right, &left, false);
        if (code != JS_DONE)
            return false;
        // An undefined outcome means that a side was NaN, and then all four orderings are false.
        // That is why <= cannot be just the opposite of >.
        const bool defined = RValue_Kind(r.v) != KIND_UNDEFINED;
        const double n = JS_NumberOf(&r.v);
        if (kind == KIND_JS_LT || kind == KIND_JS_GT)
            return defined && n != 0.0;
        // For <= the question was right < left, so the answer is true when that is false: 3 <= 5
        // asks 5 < 3, gets 0 and yields true.
        return defined && n != 1.0;
    }
    case KIND_IN: {
        if (VM_ReferenceErrorIfUnset(left, "could not find variable before 'in'", right,
                                     "could not find variable after 'in'"))
            return false;
        if (RValue_Kind(right) != KIND_OBJECT || right.pObj == nullptr) {
            KKError("right-hand side of in operator must be an object");
            return false;
        }
        VMPopped key;
        const int code = F_JS_ToString(&key.v, &left);
        // This code gets its message here; for other codes than JS_DONE the function just returns
        // false. If the error call returns, the check below still stops the lookup, as there is no
        // key.
        if (code == JS_NO_CONVERSION)
            KKError("could not convert left-hand side of in operator to a string");
        if (code != JS_DONE)
            return false;
        // The looked-up value is a copy without a reference of its own: nothing to release.
        RValue found;
        JS_GetProperty(right.pObj, &found, VM_StringText(key.v.pRefString));
        // Only an unset result means the property is absent. A property that holds undefined is
        // still found.
        return RValue_Kind(found) != KIND_UNSET;
    }
    case KIND_JS_EQ:
    case KIND_JS_NE: {
        if (VM_ReferenceErrorIfUnset(left, "could not find variable before comparison", right,
                                     "could not find variable after comparison"))
            return false;
        double equal = 0.0;
        if (JS_AbstractEquals(&equal, &left, &right) != JS_DONE)
            return false;
        // Flips the answer for !=. A failed comparison has already returned false above, for both
        // == and !=.
        return (equal != 0.0) == (kind == KIND_JS_EQ);
    }
    default: {
        const bool strictEqual = kind == KIND_STRICT_EQ;
        if (VM_ReferenceErrorIfUnset(
                left, strictEqual ? "could not find variable before '==='" : "could not find variable before '!=='",
                right, strictEqual ? "could not find variable after '==='" : "could not find variable after '!=='"))
            return false;
        // Covers === and !==, the latter being the negated result.
        return JS_StrictEquals(&left, &right) == strictEqual;
    }
    }
}

[[gnu::noinline]] uint8_t* SetGeneric(uint32_t word, uint8_t* sp, uint32_t kind)
{
    VMGenericBinary g;
    // Both operands are moved off the stack into g first, so the bool slot can be written over
    // their old place.
    VM_PopBinary(word, sp, &g);
    return VM_PushBoolSlot(g.base, CompareGeneric(kind, g.left.v, g.right.v));
}
} // namespace

uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    const uint32_t kind = VM_Mode(word);
    if (kind >= KIND_JS_LT) [[unlikely]]
        return SetGeneric(word, sp, kind);
    const uint32_t pair = (word >> 16) & 0xFF;
    if (pair == VM_Pair(I, I)) {
        const int32_t r = VM_Load<int32_t>(sp);
        const int32_t l = VM_Load<int32_t>(sp + 4);
        // Widening to 64 bits before subtracting avoids overflow: -2147483648 minus 1 keeps its
        // sign, and the difference converts to a double exactly.
        return VM_PushBoolSlot(sp + 8, VM_DecideComparison(kind, static_cast<double>(static_cast<int64_t>(l) - r)));
    }
    if (pair == VM_Pair(D, D) && kind != 0) {
        const double r = VM_Load<double>(sp);
        const double l = VM_Load<double>(sp + 8);
        const double d = l - r;
        // A NaN difference falls through to SetTyped, which sorts out infinities and NaNs. Nothing
        // has been popped yet, so it reads the same slots again.
        if (!std::isnan(d)) [[likely]]
            return VM_PushBoolSlot(sp + 16, VM_DecideComparison(kind, d));
    }
    // With both values known to be numbers there is nothing to release, so the two 16-byte slots
    // can be dropped by moving the pointer 32 bytes.
    if (pair == VM_Pair(V, V) && VM_BothNumberValues(sp)) {
        const double d = VM_Load<double>(sp + 16) - VM_Load<double>(sp);
        if (!std::isnan(d)) [[likely]]
            return VM_PushBoolSlot(sp + 32, VM_DecideComparison(kind, d));
    }
    return SetTyped(word, sp, frame, kind);
}
