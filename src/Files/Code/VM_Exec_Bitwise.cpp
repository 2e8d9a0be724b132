// and, or, xor, shl, shr, neg and not. Shift counts keep only their low bits (modulo the operand
// width), negative counts included, as a hardware shift does; shifts run on unsigned values so that
// no count or sign is undefined.

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JS_Compare.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_TypeLetters.h"

#include <cmath>

namespace {
using namespace VMTypeLetters;

// Chosen at compile time through Apply, LogicPair, LogicGeneric and Logic, so one body serves the
// three operators and the choice costs nothing at run time.
enum class BitOp { And, Or, Xor };

// T is int32_t or int64_t here. Both sides must already have the same width, so callers widen with
// AsInt64 first when the operands differ.
template <BitOp Op, class T> inline T Apply(T a, T b)
{
    if constexpr (Op == BitOp::And)
        return a & b;
    else if constexpr (Op == BitOp::Or)
        return a | b;
    else
        return a ^ b;
}

inline int64_t Shl64(int64_t value, uint64_t count)
{
    // Going through uint64_t lets bits move into and past the sign bit without signed overflow.
    // The mask keeps the count in 0 to 63, so a count of 64 shifts by 0 and leaves the value as it
    // was.
    return static_cast<int64_t>(static_cast<uint64_t>(value) << (count & 63));
}
inline int32_t Shl32(int32_t value, uint64_t count)
{
    // A count of -1 arrives with its low bits all set, so the mask makes it 31: 1 shifted by -1
    // gives 0x80000000, which reads as -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(value) << (count & 31));
}
// Arithmetic shifts: the sign bit is copied in (well defined for signed values since C++20).
inline int64_t Sar64(int64_t value, uint64_t count)
{
    return value >> (count & 63);
}
inline int32_t Sar32(int32_t value, uint64_t count)
{
    // Count 33 becomes 1, so -8 gives -4. Without the mask, a count of 32 or more would be
    // undefined for a 32-bit value.
    return value >> (count & 31);
}

// The messages of one operator, so that the shared paths can report errors under the operator's
// own name. The tables below fill it by position: a field added or moved here must be added or
// moved in each of them.
struct BitTexts {
    // Goes to VM_ReadBinary for operands it cannot read. The texts come in pairs, one for each
    // side.
    VMOperandTexts operands;
    // Used by TypedPath when a string operand does not convert to a number.
    const char* stringFatal;
    // Used by TypedPath when both operands were read but the operator has no rule for their pair
    // of types, such as a bool with an int32.
    const char* pairFatal;
    const char* before; // generic: ReferenceError for an unset left operand
    const char* after;
    const char* leftNumber; // generic: failed conversions
    const char* rightNumber;
};

const BitTexts kAndTexts = {{{"DoAnd :1: illegal array use", "DoAnd :2: illegal array use"},
                             {"DoAnd :1: illegal pointer use", "DoAnd :2: illegal pointer use"},
                             {"DoAnd :1: undefined value", "DoAnd :2: undefined value"},
                             {"DoAnd :1: Malformed variable", "DoAnd :2: Malformed variable"}},
                            "DoAnd :: Execution Engine - Cannot operate on string type",
                            "DoAnd :: Execution Error",
                            "could not find variable before '&'",
                            "could not find variable after '&'",
                            "DoAnd - could not convert lhs expr to a number",
                            "DoAnd - could not convert rhs expr to a number"};
const BitTexts kOrTexts = {{{"DoOr :1: illegal array use", "DoOr :2: illegal array use"},
                            {"DoOr :1: illegal pointer use", "DoOr :2: illegal pointer use"},
                            {"DoOr :1: undefined value", "DoOr :2: undefined value"},
                            {"DoOr :1: Malformed variable", "DoOr :2: Malformed variable"}},
                           "DoOr :: Execution Engine - Cannot operate on string type",
                           "DoOr :: Execution Error",
                           "could not find variable before '|'",
                           "could not find variable after '|'",
                           "DoOr - could not convert lhs expr to a number",
                           "DoOr - could not convert rhs expr to a number"};
const BitTexts kXorTexts = {{{"DoXor :1: illegal array use", "DoXor :2: illegal array use"},
                             {"DoXor :1: illegal pointer use", "DoXor :2: illegal pointer use"},
                             {"DoXor :1: undefined value", "DoXor :2: undefined value"},
                             {"DoXor :1: Malformed variable", "DoXor :2: Malformed variable"}},
                            "DoXor :: Execution Engine - Cannot operate on string type",
                            "DoXor :: Execution Error",
                            "could not find variable before '^'",
                            "could not find variable after '^'",
                            "DoXor - could not convert lhs expr to a number",
                            "DoXor - could not convert rhs expr to a number"};
const BitTexts kShlTexts = {{{"DoShl :: illegal array use", "DoShl :2: illegal array use"},
                             {"DoShl :: illegal pointer use", "DoShl :2: illegal pointer use"},
                             {"DoShl :: undefined value", "DoShl :2: undefined value"},
                             {"DoShl :: Malformed variable", "DoShl :2: Malformed variable"}},
                            "DoShl :: Execution Engine - Cannot operate on string type",
                            "DoShl :: Execution Error",
                            "could not find variable before '<<'",
                            "could not find variable after '<<'",
                            "DoShl - could not convert lhs expr to a number",
                            "DoShl - could not convert rhs expr to a number"};
const BitTexts kShrTexts = {{{"DoShr :1: illegal array use", "DoShr :2: illegal array use"},
                             {"DoShr :1: illegal pointer use", "DoShr :2: illegal pointer use"},
                             {"DoShr :1: undefined value", "DoShr :2: undefined value"},
                             {"DoShr :1: Malformed variable", "DoShr :2: Malformed variable"}},
                            "DoShr :: Execution Engine - Cannot operate on string type",
                            "DoShr :: Execution Error",
                            "could not find variable before '>>'",
                            "could not find variable after '>>'",
                            "DoShr - could not convert lhs expr to a number",
                            "DoShr - could not convert rhs expr to a number"};

[[gnu::cold]] uint8_t* Fatal(VMExec* frame, const char* text, uint8_t* base)
{
    // The text goes through "%s" so that it is never read as a format string. If the error call
    // returns, the caller gets base back: both operands are gone and no result has been written.
    VM_FatalError(frame, "%s", text);
    return base;
}

// The operand as a 64-bit integer: doubles truncated, int32s and bools sign-extended.
inline int64_t AsInt64(const VMOperand& op)
{
    switch (op.type) {
    case D:
        return VM_Trunc64(op.d);
    case L:
        return op.l;
    default:
        return op.i;
    }
}

// The typed path of a pair that the fast switches leave out: reads both operands, turns string
// operands into doubles and lets pair(l, r, &res) compute; false from it is the pair error.
template <class Pair>
[[gnu::noinline]] uint8_t* TypedPath(uint32_t word, uint8_t* sp, VMExec* frame, const BitTexts& texts, Pair pair)
{
    VMBinary b;
    // Besides the two operands, this fills base, the stack position from which the result is
    // written, and asValue, which VM_WriteResult needs to choose the form of the result. Each
    // failure below returns base without writing a result.
    if (!VM_ReadBinary(word, sp, texts.operands, frame, &b))
        return b.base;
    // The right string is converted before the left one, so when neither is a number the error is
    // raised for the right. After this step the pair function meets such an operand as a double
    // and needs no string cases.
    if (b.right.type == S && !VM_StringOperandToReal(&b.right, frame, texts.stringFatal))
        return b.base;
    if (b.left.type == S && !VM_StringOperandToReal(&b.left, frame, texts.stringFatal))
        return b.base;
    VMOperand res;
    // The pair function must set both the value and the type of res when it returns true, since
    // VM_WriteResult works from them.
    if (!pair(b.left, b.right, &res))
        return Fatal(frame, texts.pairFatal, b.base);
    return VM_WriteResult(b.base, res, b.asValue);
}

// Computes and, or and xor for operands already read by TypedPath. The types of both sides pick
// the width of the operation and the type of the result; a pair without a rule returns false and
// becomes the pair error.
template <BitOp Op> bool LogicPair(const VMOperand& l, const VMOperand& r, VMOperand* res)
{
    switch (VM_Pair(l.type, r.type)) {
    case VM_Pair(D, D):
    case VM_Pair(I, D):
    case VM_Pair(D, I):
    case VM_Pair(L, D):
    case VM_Pair(D, L):
        // A double on either side means both are cut to 64-bit integers and the result goes back
        // to a double: 6.9 & 3 becomes 6 & 3, which is 2.0. Results beyond 2^53 in size may be
        // rounded by the conversion back.
        res->d = static_cast<double>(Apply<Op>(AsInt64(l), AsInt64(r)));
        res->type = D;
        return true;
    case VM_Pair(I, I):
        res->i = Apply<Op>(l.i, r.i);
        res->type = I;
        return true;
    case VM_Pair(I, L):
    case VM_Pair(L, I):
    case VM_Pair(L, L):
        // The int32 side is sign-extended, so -1 becomes 64 set bits and leaves the other side of
        // an and unchanged, its high half included.
        res->l = Apply<Op>(AsInt64(l), AsInt64(r));
        res->type = L;
        return true;
    case VM_Pair(B, B): {
        // Two bools are combined as truth values, not as bits: integers 2 and 1 both count as true
        // and their and is 1, where 2 & 1 on bits would be 0.
        const bool a = l.i != 0;
        const bool c = r.i != 0;
        res->i = (Op == BitOp::And ? (a && c) : Op == BitOp::Or ? (a || c) : (a != c)) ? 1 : 0;
        res->type = B;
        return true;
    }
    case VM_Pair(B, D):
    case VM_Pair(D, B): {
        // xor has no rule for a bool with a double, so the pair is refused. As strings were turned
        // into doubles earlier, a bool with a numeric string is refused too.
        if constexpr (Op == BitOp::Xor)
            return false;
        // The bool may stand on either side. Picking it out here is harmless to the result,
        // because and and or give the same bits in both orders.
        const VMOperand& flag = l.type == B ? l : r;
        const int64_t number = VM_Trunc64(l.type == B ? r.d : l.d);
        // and takes the bool's integer as it is; or only a bool that is exactly 1.
        const int64_t bit = Op == BitOp::And ? flag.i : (flag.i == 1 ? 1 : 0);
        // With a bool of 1, and on 7.5 gives 1 & 7 = 1.0, and or on 6.2 gives 1 | 6 = 7.0.
        res->d = static_cast<double>(Apply<Op>(bit, number));
        res->type = D;
        return true;
    }
    default:
        return false;
    }
}

// Bit 15 of the word selects the form whose mask clears the top bit.
inline uint64_t ShrMask64(uint32_t word)
{
    // The mask is applied after the arithmetic shift. All ones leave the shifted value alone; the
    // other mask clears the top bit and nothing below it.
    return (word & 0x8000) != 0 ? 0x7FFFFFFFFFFFFFFFull : ~0ull;
}
inline uint32_t ShrMask32(uint32_t word)
{
    return (word & 0x8000) != 0 ? 0x7FFFFFFFu : ~0u;
}

// shl and shr by operand width; Real32 and Real64 give the result of a pair with a double side.
struct ShlOp {
    // The last parameter is the instruction word. A left shift has no use for it, but ShiftPair
    // calls ShlOp and ShrOp in the same way, so the signatures must match.
    static int32_t Int32(int32_t v, uint64_t n, uint32_t) { return Shl32(v, n); }
    static int64_t Int64(int64_t v, uint64_t n, uint32_t) { return Shl64(v, n); }
    // The shifted bits are read as signed here, unlike in ShrOp: 1 shifted by 31 gives
    // -2147483648.0.
    static double Real32(int32_t v, uint64_t n, uint32_t) { return static_cast<double>(Shl32(v, n)); }
    static double Real64(int64_t v, uint64_t n, uint32_t) { return static_cast<double>(Shl64(v, n)); }
};

// The shifted bits of a double result read as an unsigned number.
struct ShrOp {
    static int32_t Int32(int32_t v, uint64_t n, uint32_t word)
    {
        // For -8 and a count of 1 the arithmetic shift gives 0xFFFFFFFC. With bit 15 clear that is
        // returned as -4; with it set the mask leaves 0x7FFFFFFC, which is 2147483644.
        return static_cast<int32_t>(static_cast<uint32_t>(Sar32(v, n)) & ShrMask32(word));
    }
    static int64_t Int64(int64_t v, uint64_t n, uint32_t word)
    {
        return static_cast<int64_t>(static_cast<uint64_t>(Sar64(v, n)) & ShrMask64(word));
    }
    static double Real32(int32_t v, uint64_t n, uint32_t word)
    {
        // The uint32_t must be converted straight to double: -8 shifted by 1 with bit 15 clear
        // gives 4294967292.0, where Int32 returns -4 for the same bits. A cast to int32_t in
        // between would bring the sign back.
        return static_cast<double>(static_cast<uint32_t>(Sar32(v, n)) & ShrMask32(word));
    }
    static double Real64(int64_t v, uint64_t n, uint32_t word)
    {
        return static_cast<double>(static_cast<uint64_t>(Sar64(v, n)) & ShrMask64(word));
    }
};

// Computes shl or shr for operands already read by TypedPath, with Op supplying the arithmetic.
// The pair of types decides whether 32 or 64 bits are shifted, and so whether the count is taken
// modulo 32 or 64. Bools have no rule in either position and give the pair error.
template <class Op> bool ShiftPair(const VMOperand& l, const VMOperand& r, VMOperand* res, uint32_t word)
{
    switch (VM_Pair(l.type, r.type)) {
    case VM_Pair(D, D):
    case VM_Pair(D, I):
    case VM_Pair(D, L):
    case VM_Pair(L, D):
        // Shifts 64 bits even where the left side is a double holding a small number. A fractional
        // count is truncated, so 2.9 shifts by 2.
        res->d = Op::Real64(AsInt64(l), static_cast<uint64_t>(AsInt64(r)), word);
        res->type = D;
        return true;
    case VM_Pair(I, D):
        // An int32 on the left keeps its 32-bit width when the count is a double: 1 shl 40.0 uses
        // 40 & 31 = 8 and gives 256.0.
        res->d = Op::Real32(l.i, static_cast<uint64_t>(AsInt64(r)), word);
        res->type = D;
        return true;
    case VM_Pair(I, I):
        res->i = Op::Int32(l.i, static_cast<uint64_t>(r.i), word);
        res->type = I;
        return true;
    case VM_Pair(L, I):
    case VM_Pair(I, L):
    case VM_Pair(L, L):
        // One int64 on either side is enough for a 64-bit shift: an int32 1 shifted left by an
        // int64 40 gives 2^40, where an int32 count of 40 would give 256.
        res->l = Op::Int64(AsInt64(l), static_cast<uint64_t>(AsInt64(r)), word);
        res->type = L;
        return true;
    default:
        return false;
    }
}

// Generic paths: the language's operators on 32-bit integers, the result a number.

enum class Shift { Left, Signed, Unsigned };

template <BitOp Op> [[gnu::noinline]] uint8_t* LogicGeneric(uint32_t word, uint8_t* sp, const BitTexts& texts)
{
    VMGenericBinary g;
    VM_PopBinary(word, sp, &g);
    // The unset check comes before the conversions, so an unset variable is reported as a
    // ReferenceError and not as a failed conversion. If the error call returns, a number slot is
    // still pushed.
    if (VM_ReferenceErrorIfUnset(g.left.v, texts.before, g.right.v, texts.after))
        return VM_PushNumberValue(g.base, 0.0);
    int32_t l = 0;
    int32_t r = 0;
    // The left side is converted first, and a failure there skips the right side. Both the order
    // and the skip can matter, as a conversion may raise an error.
    if (!VM_ToInt32(&g.left.v, &l, texts.leftNumber) || !VM_ToInt32(&g.right.v, &r, texts.rightNumber))
        return VM_PushNumberValue(g.base, 0.0);
    return VM_PushNumberValue(g.base, static_cast<double>(Apply<Op>(l, r)));
}

// The three shifts of the generic path. They differ in how the left operand is converted and
// whether sign bits are copied in; each uses the low five bits of the count and pushes a number.
[[gnu::noinline]] uint8_t* ShiftGeneric(uint32_t word, uint8_t* sp, const BitTexts& texts, Shift shift)
{
    VMGenericBinary g;
    VM_PopBinary(word, sp, &g);
    // After a run-time error that returns, the number slot every shift leaves.
    const auto failed = [&g] { return VM_PushNumberValue(g.base, 0.0); };
    if (VM_ReferenceErrorIfUnset(g.left.v, texts.before, g.right.v, texts.after))
        return failed();
    double result = 0.0;
    if (shift == Shift::Unsigned) {
        uint32_t l = 0;
        uint32_t r = 0;
        if (!VM_ToUint32(&g.left.v, &l, texts.leftNumber) || !VM_ToUint32(&g.right.v, &r, texts.rightNumber))
            return failed();
        // The left side is unsigned, so zeros come in from the top and the result lies between 0
        // and 4294967295: -1 shifted by 0 gives 4294967295.0.
        result = static_cast<double>(l >> (r & 31));
    } else {
        int32_t l = 0;
        if (!VM_ToInt32(&g.left.v, &l, texts.leftNumber))
            return failed();
        if (shift == Shift::Left) {
            int32_t r = 0;
            if (!VM_ToInt32(&g.right.v, &r, texts.rightNumber))
                return failed();
            // Sign extension of a negative count does no harm, since Shl32 keeps its low five
            // bits. The product wraps at 32 bits: 1 shifted by 31 is negative.
            result = static_cast<double>(Shl32(l, static_cast<uint64_t>(r)));
        } else {
            uint32_t r = 0;
            if (!VM_ToUint32(&g.right.v, &r, texts.rightNumber))
                return failed();
            result = static_cast<double>(Sar32(l, r));
        }
    }
    return VM_PushNumberValue(g.base, result);
}

// Common body of the three operators. Non-zero modes take the generic path; equal int32, int64 or
// double pairs are computed on the stack, and other pairs go to TypedPath. The in-place cases must
// give the same results as LogicPair does for those types.
template <BitOp Op> inline uint8_t* Logic(uint32_t word, uint8_t* sp, VMExec* frame, const BitTexts& texts)
{
    if (VM_Mode(word) != 0) [[unlikely]]
        return LogicGeneric<Op>(word, sp, texts);
    switch ((word >> 16) & 0xFF) {
    case VM_Pair(I, I):
        // The right operand is on top at sp and the left one above it in memory. The result
        // overwrites the left slot, and returning its address drops the right one.
        VM_Store<int32_t>(sp + 4, Apply<Op>(VM_Load<int32_t>(sp + 4), VM_Load<int32_t>(sp)));
        return sp + 4;
    case VM_Pair(L, L):
        VM_Store<int64_t>(sp + 8, Apply<Op>(VM_Load<int64_t>(sp + 8), VM_Load<int64_t>(sp)));
        return sp + 8;
    case VM_Pair(D, D):
        VM_Store<double>(sp + 8, static_cast<double>(
                                     Apply<Op>(VM_Trunc64(VM_Load<double>(sp + 8)), VM_Trunc64(VM_Load<double>(sp)))));
        return sp + 8;
    default:
        return TypedPath(word, sp, frame, texts, LogicPair<Op>);
    }
}

// neg and not on a string: its number replaces the 8-byte slot by a whole value 8 bytes lower.
[[gnu::noinline]] uint8_t* UnaryString(uint8_t* sp, VMExec* frame, const char* fatalText, bool complement)
{
    VMStringRef s;
    s.s = VM_Load<RefString*>(sp);
    // The string is now held by s, and the slot is emptied before anything can fail or be written
    // over it.
    VM_EmptySlot(sp, VMTYPE_STRING);
    VMOperand op;
    op.s = s.s;
    // On failure the 8-byte string slot is popped and nothing replaces it.
    if (!VM_StringOperandToReal(&op, frame, fatalText))
        return sp + 8;
    const double d = complement ? static_cast<double>(~VM_Trunc64(op.d)) : -op.d;
    // The value takes 16 bytes and must end where the string slot ended, at sp + 8, so it starts
    // at sp - 8. Its last two words, zero and the kind, land on the old string slot. "5.9" becomes
    // -6.0 for not and -5.9 for neg.
    uint8_t* slot = sp - 8;
    VM_Store<double>(slot, d);
    VM_Store<uint32_t>(slot + 8, 0);
    VM_Store<uint32_t>(slot + 12, KIND_NUMBER);
    return slot;
}

// A ".v" operand of neg or not, changed in place.
[[gnu::noinline]] uint8_t* UnaryVariable(uint8_t* sp, VMExec* frame, bool complement)
{
    RValue v = VM_Load<RValue>(sp);
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        if (complement)
            v.val = static_cast<double>(~VM_Trunc64(v.val));
        else
            v.v64 = static_cast<int64_t>(static_cast<uint64_t>(v.v64) ^ 0x8000000000000000ull);
        break;
    case KIND_INT32:
        // Subtracting from an unsigned zero wraps, so the smallest int32, -2147483648, negates to
        // itself without signed overflow.
        v.v32 = complement ? ~v.v32 : static_cast<int32_t>(0u - static_cast<uint32_t>(v.v32));
        break;
    case KIND_INT64:
        v.v64 = complement ? ~v.v64 : static_cast<int64_t>(0ull - static_cast<uint64_t>(v.v64));
        break;
    case KIND_STRING: {
        VMStringRef s;
        s.s = v.pRefString;
        VM_EmptySlot(sp, VMTYPE_VARIABLE);
        VMOperand op;
        op.s = s.s;
        if (!VM_StringOperandToReal(&op, frame,
                                    complement ? "DoNot :: Execution Engine - Cannot operate on string type"
                                               : "DoNeg :: Execution Engine - Cannot operate on string type"))
            return sp + 16;
        v.val = complement ? static_cast<double>(~VM_Trunc64(op.d)) : -op.d;
        // The converted number replaces the string, so the kind has to change with it before v is
        // stored back.
        v.kind = KIND_NUMBER;
        break;
    }
    default: {
        const uint32_t kind = RValue_Kind(v);
        const char* text = nullptr;
        if (complement)
            text = kind == KIND_ARRAY ? "DoNot :: illegal array use" : "DoNot :: Malformed variable";
        else if (kind == KIND_ARRAY)
            text = "DoNeg :1: illegal array use";
        else if (kind == KIND_PTR)
            text = "DoNeg :1: illegal pointer use";
        else if (kind == KIND_UNDEFINED)
            text = "DoNeg :1: undefined value";
        else
            text = "DoNeg :1: Malformed variable";
        VM_FatalError(frame, "%s", text);
        // If the error call returns, the value is released here and its 16-byte slot is popped, so
        // nothing later on the stack path would free it.
        RValue_Free(&v);
        return sp + 16;
    }
    }
    VM_Store<RValue>(sp, v);
    return sp;
}
} // namespace

// Like the other operators here, it takes the instruction word and the stack pointer and returns
// the new stack pointer.
uint8_t* DoAnd(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    return Logic<BitOp::And>(word, sp, frame, kAndTexts);
}

uint8_t* DoOr(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    return Logic<BitOp::Or>(word, sp, frame, kOrTexts);
}

uint8_t* DoXor(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    return Logic<BitOp::Xor>(word, sp, frame, kXorTexts);
}

uint8_t* DoShl(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    // The generic path is split off first, because the typed code below assumes operands that
    // follow the typed rules.
    if (VM_Mode(word) != 0) [[unlikely]]
        return ShiftGeneric(word, sp, kShlTexts, Shift::Left);
    if (((word >> 16) & 0xFF) == VM_Pair(I, I)) {
        VM_Store<int32_t>(sp + 4,
                          ShlOp::Int32(VM_Load<int32_t>(sp + 4), static_cast<uint32_t>(VM_Load<int32_t>(sp)), word));
        return sp + 4;
    }
    // TypedPath passes three arguments to its pair function, so the word reaches ShiftPair through
    // the capture.
    return TypedPath(word, sp, frame, kShlTexts, [word](const VMOperand& l, const VMOperand& r, VMOperand* res) {
        return ShiftPair<ShlOp>(l, r, res, word);
    });
}

uint8_t* DoShr(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    if (VM_Mode(word) != 0) [[unlikely]]
        return ShiftGeneric(word, sp, kShrTexts, (word & 0x8000) != 0 ? Shift::Unsigned : Shift::Signed);
    if (((word >> 16) & 0xFF) == VM_Pair(I, I)) {
        VM_Store<int32_t>(sp + 4,
                          ShrOp::Int32(VM_Load<int32_t>(sp + 4), static_cast<uint32_t>(VM_Load<int32_t>(sp)), word));
        return sp + 4;
    }
    return TypedPath(word, sp, frame, kShrTexts, [word](const VMOperand& l, const VMOperand& r, VMOperand* res) {
        return ShiftPair<ShrOp>(l, r, res, word);
    });
}

uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    const uint32_t mode = VM_Mode(word);
    // Both modes convert the operand to a number. Mode 1 then negates it, while mode 2 pushes the
    // converted number as it is. An operand that is unset or fails to convert leaves NaN.
    if (mode == 1 || mode == 2) [[unlikely]] {
        VMPopped v;
        uint8_t* base = VM_TypedSlotToRValue(sp, VM_FirstType(word), &v.v);
        if (RValue_Kind(v.v) == KIND_UNSET) {
            VM_ThrowReferenceError("%s", mode == 1 ? "could not find lhs variable in unary-"
                                                   : "could not find lhs variable in unary - #2");
            return VM_PushNumberValue(base, VM_NaN());
        }
        double d = 0.0;
        if (!VM_ToReal(&v.v, &d, "Unary - could not convert expr to a number"))
            return VM_PushNumberValue(base, VM_NaN());
        if (mode == 1)
            d = std::isnan(d) ? VM_NaN() : -d;
        return VM_PushNumberValue(base, d);
    }
    switch (VM_FirstType(word)) {
    case D:
        VM_Store<uint64_t>(sp, VM_Load<uint64_t>(sp) ^ 0x8000000000000000ull);
        return sp;
    case F:
        VM_Store<uint32_t>(sp, VM_Load<uint32_t>(sp) ^ 0x80000000u);
        return sp;
    case I:
    case B:
        // Unsigned subtraction wraps, so -2147483648 stays as it is. A bool slot is treated as its
        // integer, so 1 becomes -1.
        VM_Store<uint32_t>(sp, 0u - VM_Load<uint32_t>(sp));
        return sp;
    case L:
        VM_Store<uint64_t>(sp, 0ull - VM_Load<uint64_t>(sp));
        return sp;
    case V:
        return UnaryVariable(sp, frame, false);
    case S:
        // The returned pointer is 8 bytes lower than sp on success, since the result is a whole
        // value and no longer a string slot.
        return UnaryString(sp, frame, "DoNeg :: Execution Engine - Cannot operate on string type", false);
    default:
        return sp;
    }
}

uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    const uint32_t mode = VM_Mode(word);
    // Mode 1 is the logical not and leaves a bool slot; mode 2 is the 32-bit complement and leaves
    // a number.
    if (mode == 1 || mode == 2) [[unlikely]] {
        VMPopped v;
        uint8_t* base = VM_TypedSlotToRValue(sp, VM_FirstType(word), &v.v);
        if (RValue_Kind(v.v) == KIND_UNSET) {
            VM_ThrowReferenceError("%s", mode == 1 ? "could not find lhs variable in logical not"
                                                   : "could not find lhs variable in binary not");
            // The slot pushed after an error must have the layout of the mode's normal result, so
            // that the code after it finds the size it expects.
            return mode == 1 ? VM_PushBoolSlot(base, false) : VM_PushNumberValue(base, 0.0);
        }
        if (mode == 1)
            return VM_PushBoolSlot(base, !JS_ToBoolean(&v.v));
        int32_t i = 0;
        if (!VM_ToInt32(&v.v, &i, "Unary ~ could not convert expr to a number"))
            return VM_PushNumberValue(base, 0.0);
        return VM_PushNumberValue(base, static_cast<double>(~i));
    }
    switch (VM_FirstType(word)) {
    case D:
        // The fraction is dropped before the complement: 2.7 becomes 2 and then -3.0.
        VM_Store<double>(sp, static_cast<double>(~VM_Trunc64(VM_Load<double>(sp))));
        return sp;
    case F:
        VM_Store<float>(sp, static_cast<float>(~VM_Trunc32(VM_Load<float>(sp))));
        return sp;
    case I:
        VM_Store<int32_t>(sp, ~VM_Load<int32_t>(sp));
        return sp;
    case L:
        VM_Store<int64_t>(sp, ~VM_Load<int64_t>(sp));
        return sp;
    case B:
        // A bool slot gets a logical not: zero becomes 1 and any other integer becomes 0. A
        // bitwise complement would turn 1 into -2, which still counts as true.
        VM_Store<int32_t>(sp, VM_Load<int32_t>(sp) == 0 ? 1 : 0);
        return sp;
    case V:
        return UnaryVariable(sp, frame, true);
    case S:
        return UnaryString(sp, frame, "DoNot :: Execution Engine - Cannot operate on string type", true);
    default:
        return sp;
    }
}
