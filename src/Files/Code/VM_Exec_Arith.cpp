// add, sub, mul, div, rem and mod. Typed words work on raw slots, selected once by the type pair;
// the generic modes take whole values through the language's conversions.

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JS_Compare.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_RealArith.h"
#include "Files/Code/VM_TypeLetters.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstring>

namespace {
using namespace VMTypeLetters;

// Longest text a string operation may build (the record keeps its length in 32 bits).
constexpr uint64_t kMaxStringBytes = 0x7FFFFFFF;

template <uint32_t T> auto LoadSlot(const uint8_t* p)
{
    if constexpr (T == D)
        return VM_Load<double>(p);
    else if constexpr (T == I)
        return VM_Load<int32_t>(p);
    else
        return VM_Load<int64_t>(p);
}

// The operation as a policy type: one form for each result kind that Numeric and NumericPair
// choose between. SubOp and MulOp have the same three names, so one set of templates serves all
// three handlers.
struct AddOp {
    static double Real(double a, double b) { return VM_AddReal(a, b); }
    static int32_t Int32(int32_t a, int32_t b) { return VM_Add32(a, b); }
    static int64_t Int64(int64_t a, int64_t b) { return VM_Add64(a, b); }
};

struct SubOp {
    static double Real(double a, double b) { return a - b; }
    static int32_t Int32(int32_t a, int32_t b) { return VM_Sub32(a, b); }
    static int64_t Int64(int64_t a, int64_t b) { return VM_Sub64(a, b); }
};

struct MulOp {
    static double Real(double a, double b) { return VM_MulReal(a, b); }
    static int32_t Int32(int32_t a, int32_t b) { return VM_Mul32(a, b); }
    static int64_t Int64(int64_t a, int64_t b) { return VM_Mul64(a, b); }
};

// Two whole number values: the result replaces the left payload, whose kind is already number.
template <class Op> inline uint8_t* NumberValues(uint8_t* sp)
{
    // The stack grows downwards, so the right operand lies at sp and the left one 16 bytes above
    // it. Just the 8 payload bytes are written; the left value keeps its kind field, which is why
    // both must be known to be numbers before this is called.
    VM_Store<double>(sp + 16, Op::Real(VM_Load<double>(sp + 16), VM_Load<double>(sp)));
    return sp + 16;
}

// A typed pair of .d, .i and .l slots: a double when either side is a double, an int32 for two
// int32s, else an int64 (the int32 sign-extended).
template <class Op, uint32_t LT, uint32_t RT> inline uint8_t* Numeric(uint8_t* sp)
{
    // The right operand is on top, so the left one starts rw bytes higher. For a double left and
    // an int32 right, rw is 4 and lw is 8: base is sp + 12 and the double result goes to sp + 4.
    constexpr uint32_t rw = g_VMSlotSize[RT];
    constexpr uint32_t lw = g_VMSlotSize[LT];
    // Both operands are loaded before anything is stored, because the result can overlap them.
    // With an int32 left and an int64 right the result covers sp + 4 to sp + 11, which includes
    // half of the right slot.
    const auto r = LoadSlot<RT>(sp);
    const auto l = LoadSlot<LT>(sp + rw);
    uint8_t* base = sp + rw + lw;
    // An int64 paired with a double is converted to double, so magnitudes above 2^53 may be
    // rounded.
    if constexpr (LT == D || RT == D) {
        VM_Store<double>(base - 8, Op::Real(static_cast<double>(l), static_cast<double>(r)));
        return base - 8;
    } else if constexpr (LT == I && RT == I) {
        VM_Store<int32_t>(base - 4, Op::Int32(l, r));
        return base - 4;
    } else {
        VM_Store<int64_t>(base - 8, Op::Int64(l, r));
        return base - 8;
    }
}

inline double AsReal(const VMOperand& op)
{
    return op.type == D ? op.d : op.type == I ? static_cast<double>(op.i) : static_cast<double>(op.l);
}

inline int64_t AsInt64(const VMOperand& op)
{
    return op.type == I ? op.i : op.l;
}

// Payload and type are set together, since the type is what tells VM_WriteResult which member
// holds the result. The two setters below keep the same rule.
inline void SetReal(VMOperand* op, double d)
{
    op->d = d;
    op->type = D;
}
inline void SetInt32(VMOperand* op, int32_t i)
{
    op->i = i;
    op->type = I;
}
inline void SetInt64(VMOperand* op, int64_t l)
{
    op->l = l;
    op->type = L;
}

// The same pairs on effective operands; false for any other pair.
template <class Op> bool NumericPair(const VMOperand& l, const VMOperand& r, VMOperand* out)
{
    // On a false return out has not been touched, so AddTyped and MulTyped can go on to fill the
    // same operand from their string pairs.
    switch (VM_Pair(l.type, r.type)) {
    case VM_Pair(D, D):
    case VM_Pair(D, I):
    case VM_Pair(I, D):
    case VM_Pair(D, L):
    case VM_Pair(L, D):
        SetReal(out, Op::Real(AsReal(l), AsReal(r)));
        return true;
    case VM_Pair(I, I):
        SetInt32(out, Op::Int32(l.i, r.i));
        return true;
    case VM_Pair(I, L):
    case VM_Pair(L, I):
    case VM_Pair(L, L):
        SetInt64(out, Op::Int64(AsInt64(l), AsInt64(r)));
        return true;
    default:
        return false;
    }
}

// sub, div, rem and mod read every string operand as a double first.
bool StringsToReal(VMBinary* b, VMExec* frame, const char* fatalText, const char* rightVarFatalText)
{
    // The right operand is converted first, and a failure there stops before the left one is
    // looked at. The caller then returns the popped stack without a result. After a true return
    // neither operand is a string any more.
    if (b->right.type == S && !VM_StringOperandToReal(&b->right, frame, b->rightVar ? rightVarFatalText : fatalText))
        return false;
    return b->left.type != S || VM_StringOperandToReal(&b->left, frame, fatalText);
}

// A string record over a new text of length bytes, filled by fill(text); the text is allocated
// once, uncleared, and handed to the record without a second copy. A failed allocation gives the
// record a null text, as a failed copy does.
template <typename Fill> RefString* BuildString(uint64_t length, Fill fill)
{
    auto* record = new RefString(nullptr);
    // The tag covers just this allocation and is popped before the null test, so both ways out
    // leave the tag stack balanced.
    MemoryManager::PushTag("string copy");
    auto* text = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
    MemoryManager::PopTag();
    if (text == nullptr)
        return record;
    // fill must write exactly length bytes, as the block is not cleared; the terminator then goes
    // into the extra byte that was allocated. fill does not run when the allocation fails.
    fill(text);
    text[length] = '\0';
    record->m_pText = text;
    // The cast loses nothing because both callers reject lengths above kMaxStringBytes first.
    record->m_length = static_cast<uint32_t>(length);
    return record;
}

// Returns a new record and leaves both inputs as they are. An over-long result raises an error
// and, if that returns, gives an empty string record rather than null, so callers can store the
// pointer without a test.
RefString* Concatenate(const RefString* leftString, const RefString* rightString)
{
    const char* left = VM_StringText(leftString);
    const char* right = VM_StringText(rightString);
    const uint64_t leftLength = VM_StringLength(leftString);
    const uint64_t rightLength = VM_StringLength(rightString);
    // The lengths are added in 64 bits, so two texts near the 32-bit limit cannot wrap round to a
    // small sum and pass this test.
    if (leftLength + rightLength > kMaxStringBytes) {
        KKError("DoAdd :: joined string of %llu bytes is too long",
                static_cast<unsigned long long>(leftLength + rightLength));
        return new RefString("");
    }
    return BuildString(leftLength + rightLength, [&](char* text) {
        std::memcpy(text, left, leftLength);
        std::memcpy(text + leftLength, right, rightLength);
    });
}

// count copies of the text; a count of zero or less gives the empty text.
RefString* Repeat(int32_t count, const RefString* s)
{
    const char* text = VM_StringText(s);
    const uint64_t length = VM_StringLength(s);
    // This test has to come before the casts below: a negative count turned into uint64_t would
    // become a huge number of copies.
    if (count <= 0 || length == 0)
        return new RefString("");
    if (length * static_cast<uint64_t>(count) > kMaxStringBytes) {
        KKError("DoMul :: string of %d copies of %llu bytes is too long", count,
                static_cast<unsigned long long>(length));
        return new RefString("");
    }
    // Copy n starts at n * length. Three bytes repeated four times fill offsets 0, 3, 6 and 9, for
    // 12 bytes and the terminator.
    return BuildString(length * static_cast<uint64_t>(count), [&](char* out) {
        for (int32_t n = 0; n < count; ++n)
            std::memcpy(out + length * static_cast<uint64_t>(n), text, length);
    });
}

// The rows are matched by position: array, pointer, undefined and malformed, each with one text
// per operand. VM_ReadBinary picks from them, so a reordered row would report the wrong cause.
const VMOperandTexts kAddTexts = {{"DoAdd :1: illegal array use", "DoAdd :2: illegal array use"},
                                  {"DoAdd :1: illegal pointer use", "DoAdd :2: illegal pointer use"},
                                  {"DoAdd :1: undefined value", "DoAdd :2: undefined value"},
                                  {"DoAdd :1: Malformed variable", "DoAdd :2: Malformed variable"}};
const VMOperandTexts kSubTexts = {{"DoSub :1: illegal array use", "DoSub :2: illegal array use"},
                                  {"DoSub :1: illegal pointer use", "DoSub :2: illegal pointer use"},
                                  {"DoSub :1: undefined value", "DoSub :2: undefined value"},
                                  {"DoSub :1: Malformed variable", "DoSub :2: Malformed variable"}};
const VMOperandTexts kMulTexts = {{"illegal array use", "Variable is malformed"},
                                  {"illegal pointer use", "illegal pointer use"},
                                  {"undefined value", "undefined value"},
                                  {"Variable is malformed", "Variable is malformed"}};

[[gnu::cold]] uint8_t* Fatal(VMExec* frame, const char* text, uint8_t* base)
{
    // The text is passed as an argument and not as the format, so a percent sign in it would be
    // printed as it stands. Returning base leaves both operands popped and no result pushed.
    VM_FatalError(frame, "%s", text);
    return base;
}

// Typed paths of the pairs that the fast switches leave out (.v, .s, .f, .b and the rest).

[[gnu::noinline]] uint8_t* AddTyped(uint32_t word, uint8_t* sp, VMExec* frame)
{
    VMBinary b;
    // VM_ReadBinary sets b.base even when it fails, and returning it drops both operands. The
    // other typed paths rely on this too.
    if (!VM_ReadBinary(word, sp, kAddTexts, frame, &b))
        return b.base;
    VMOperand res;
    if (!NumericPair<AddOp>(b.left, b.right, &res)) {
        bool ok = false;
        switch (VM_Pair(b.left.type, b.right.type)) {
        case VM_Pair(D, S):
            // The string is parsed as a real but cut to a 32-bit integer before the addition: 1.5
            // + "2.7" adds 2 and gives 3.5. The double on the left keeps its fraction.
            SetReal(&res, b.left.d + static_cast<double>(VM_Trunc32(VM_ParseReal(b.right.s, &ok))));
            break;
        case VM_Pair(I, S):
            // The text is parsed as an int64 and then narrowed, so the sum stays an int32 like
            // that of two int32 operands.
            SetInt32(&res, VM_Add32(b.left.i, static_cast<int32_t>(VM_ParseInt64(b.right.s, &ok))));
            break;
        case VM_Pair(L, S):
            SetInt64(&res, VM_Add64(b.left.l, VM_ParseInt64(b.right.s, &ok)));
            break;
        case VM_Pair(S, S):
            // Two strings are the only pair joined here. A string on the left with a number on the
            // right falls to the default and is a fatal error, unlike in AddGeneric.
            res.s = Concatenate(b.left.s, b.right.s);
            res.type = S;
            break;
        default:
            return Fatal(frame, "DoAdd :: Execution Error", b.base);
        }
    }
    return VM_WriteResult(b.base, res, b.asValue);
}

[[gnu::noinline]] uint8_t* SubTyped(uint32_t word, uint8_t* sp, VMExec* frame)
{
    VMBinary b;
    if (!VM_ReadBinary(word, sp, kSubTexts, frame, &b))
        return b.base;
    static const char* const kStringFatal = "DoSub :: Execution Engine - Cannot operate on string type";
    if (!StringsToReal(&b, frame, kStringFatal, kStringFatal))
        return b.base;
    VMOperand res;
    if (!NumericPair<SubOp>(b.left, b.right, &res))
        return Fatal(frame, "DoSub:: Execution Error", b.base);
    return VM_WriteResult(b.base, res, b.asValue);
}

[[gnu::noinline]] uint8_t* MulTyped(uint32_t word, uint8_t* sp, VMExec* frame)
{
    VMBinary b;
    if (!VM_ReadBinary(word, sp, kMulTexts, frame, &b))
        return b.base;
    VMOperand res;
    if (!NumericPair<MulOp>(b.left, b.right, &res)) {
        // A string operand is not read as a number here: a number on the left is a repeat count
        // for the text on the right. A string on the left, or an int64 count, ends in the default
        // case.
        switch (VM_Pair(b.left.type, b.right.type)) {
        case VM_Pair(D, S):
            // The count is truncated, so 2.9 * "ab" gives "abab", and any count below 1 gives the
            // empty text.
            res.s = Repeat(VM_Trunc32(b.left.d), b.right.s);
            break;
        case VM_Pair(I, S):
            res.s = Repeat(b.left.i, b.right.s);
            break;
        default:
            return Fatal(frame, "DoMul :: Execution Error", b.base);
        }
        res.type = S;
    }
    return VM_WriteResult(b.base, res, b.asValue);
}

// What tells div, rem and mod apart in DivisionTyped besides the Op type. pairFatal reports a type
// pair its switch has no case for; rightVarStringFatal replaces stringFatal for a right string
// flagged by rightVar.
struct DivisionTexts {
    VMOperandTexts operands;
    const char* stringFatal;
    const char* rightVarStringFatal;
    const char* divideByZero;
    const char* pairFatal;
};

const DivisionTexts kDivTexts = {{{"DoDiv :1: illegal array use", "DoDiv :2: illegal array use"},
                                  {"DoDiv :1: illegal pointer use", "DoDiv :2: illegal pointer use"},
                                  {"DoDiv :1: undefined value", "DoDiv :2: undefined value"},
                                  {"DoDiv :1: Malformed variable", "DoDiv :2: Malformed variable"}},
                                 "DoDiv :: Execution Engine - Cannot operate on string type",
                                 "DoDiv :1: Execution Engine - Cannot operate on string type",
                                 "DoDiv :: Divide by zero",
                                 "DoDiv :: Execution Error"};
const DivisionTexts kRemTexts = {{{"DoRem :1: illegal array use", "DoRem :2: illegal array use"},
                                  {"DoRem :1: illegal pointer use", "DoRem :2: illegal pointer use"},
                                  {"DoRem :1: undefined value", "DoRem :2: undefined value"},
                                  {"DoRem :1: Malformed variable", "DoRem :2: Malformed variable"}},
                                 "DoRem :: Execution Engine - Cannot operate on string type",
                                 "DoRem :1: Execution Engine - Cannot operate on string type",
                                 "DoRem :: Divide by zero",
                                 "DoRem :: Execution Error"};
const DivisionTexts kModTexts = {{{"DoMod :1: illegal array use", "DoMod :2: illegal array use"},
                                  {"DoMod :1: illegal pointer use", "DoMod :2: illegal pointer use"},
                                  {"DoMod :1: undefined value", "DoMod :2: undefined value"},
                                  {"DoMod :1: Malformed variable", "DoMod :2: Malformed variable"}},
                                 "DoMod :: Execution Engine - Cannot operate on string type",
                                 "DoMod :: Execution Engine - Cannot operate on string type",
                                 "DoMod :: Divide by zero",
                                 "DoMod :: Execution Error"};

// The pairs with a double side: ByRealDivisor where the right side is a double (after
// RealDivisorIsZero), OfReal for a double divided by an integer (checked for zero where
// kIntegerDivisorChecked).

// div: a double whenever either side is a double, with no zero check.
struct DivOp {
    // With a double on the left, an integer zero on the right is let through and gives an infinity
    // or NaN by floating-point rules. Pairs of integers are still checked by the callers, so Int32
    // and Int64 do not see a zero divisor.
    static constexpr bool kIntegerDivisorChecked = false;
    static int32_t Int32(int32_t a, int32_t b) { return VM_Div32(a, b); }
    static int64_t Int64(int64_t a, int64_t b) { return VM_Div64(a, b); }
    static bool RealDivisorIsZero(double) { return false; }
    static void ByRealDivisor(const VMOperand& l, const VMOperand& r, VMOperand* res) { SetReal(res, AsReal(l) / r.d); }
    static void OfReal(const VMOperand& l, const VMOperand& r, VMOperand* res) { SetReal(res, l.d / AsReal(r)); }
};

// rem is the quotient of the integer division. A double divisor whose magnitude is below 1 counts
// as zero; any other one truncates to a non-zero integer (NaN and huge values to the smallest).
struct RemOp {
    static constexpr bool kIntegerDivisorChecked = true;
    static int32_t Int32(int32_t a, int32_t b) { return VM_Div32(a, b); }
    static int64_t Int64(int64_t a, int64_t b) { return VM_Div64(a, b); }
    static bool RealDivisorIsZero(double r) { return VM_Trunc32(std::fabs(r)) == 0; }
    static void ByRealDivisor(const VMOperand& l, const VMOperand& r, VMOperand* res)
    {
        // Both sides become integers before dividing and the quotient is stored as a double: 7 rem
        // 2.5 is 7 / 2, giving 3.0. An int32 left divides in 32 bits, the others in 64.
        if (l.type == I)
            SetReal(res, VM_Div32(l.i, VM_Trunc32(r.d)));
        else
            SetReal(res, static_cast<double>(VM_Div64(l.type == D ? VM_Trunc64(l.d) : l.l, VM_Trunc64(r.d))));
    }
    static void OfReal(const VMOperand& l, const VMOperand& r, VMOperand* res)
    {
        // The result type depends on the divisor: 7.9 rem 2 gives the double 3.0 for an int32
        // divisor, but the int64 3 for an int64 one.
        if (r.type == I)
            SetReal(res, static_cast<double>(VM_Div64(VM_Trunc64(l.d), r.i)));
        else
            SetInt64(res, VM_Div64(VM_Trunc64(l.d), r.l));
    }
};

// mod is the remainder, where rem above is the quotient. With a double on either side std::fmod
// keeps the fraction and the sign of the left operand: -7.5 mod 2 is -1.5.
struct ModOp {
    static constexpr bool kIntegerDivisorChecked = true;
    static int32_t Int32(int32_t a, int32_t b) { return VM_Rem32(a, b); }
    static int64_t Int64(int64_t a, int64_t b) { return VM_Rem64(a, b); }
    // The same limit is written out in DoMod for two raw doubles; change both together, or a mod
    // by a tiny number would depend on how its operands were stored. NaN is not below the limit
    // and goes on to std::fmod.
    static bool RealDivisorIsZero(double r) { return std::fabs(r) < 1e-10; }
    static void ByRealDivisor(const VMOperand& l, const VMOperand& r, VMOperand* res)
    {
        SetReal(res, std::fmod(AsReal(l), r.d));
    }
    static void OfReal(const VMOperand& l, const VMOperand& r, VMOperand* res)
    {
        SetReal(res, std::fmod(l.d, AsReal(r)));
    }
};

// div, rem and mod on the pairs that the fast switches leave out: strings read as doubles, integer
// pairs checked for a zero divisor.
template <class Op>
[[gnu::noinline]] uint8_t* DivisionTyped(uint32_t word, uint8_t* sp, VMExec* frame, const DivisionTexts& texts)
{
    VMBinary b;
    if (!VM_ReadBinary(word, sp, texts.operands, frame, &b))
        return b.base;
    // String divisors become doubles here and so reach the double cases below. 10 div "0" then
    // gives infinity, while 10 div 0 with two integers is a fatal error.
    if (!StringsToReal(&b, frame, texts.stringFatal, texts.rightVarStringFatal))
        return b.base;
    const VMOperand& l = b.left;
    const VMOperand& r = b.right;
    VMOperand res;
    switch (VM_Pair(l.type, r.type)) {
    case VM_Pair(I, I):
        // Integer division by zero is undefined in C++, so the test must come before Op::Int32 for
        // every Op, whatever its kIntegerDivisorChecked says.
        if (r.i == 0)
            return Fatal(frame, texts.divideByZero, b.base);
        SetInt32(&res, Op::Int32(l.i, r.i));
        break;
    case VM_Pair(I, L):
    case VM_Pair(L, I):
    case VM_Pair(L, L):
        if (AsInt64(r) == 0)
            return Fatal(frame, texts.divideByZero, b.base);
        SetInt64(&res, Op::Int64(AsInt64(l), AsInt64(r)));
        break;
    case VM_Pair(D, D):
    case VM_Pair(I, D):
    case VM_Pair(L, D):
        // Each Op decides what counts as zero: nothing for div, a magnitude below 1 for rem, one
        // below 1e-10 for mod.
        if (Op::RealDivisorIsZero(r.d))
            return Fatal(frame, texts.divideByZero, b.base);
        Op::ByRealDivisor(l, r, &res);
        break;
    case VM_Pair(D, I):
    case VM_Pair(D, L):
        // An exact comparison is enough here, since a non-zero integer divisor has a magnitude of
        // at least 1.
        if (Op::kIntegerDivisorChecked && AsInt64(r) == 0)
            return Fatal(frame, texts.divideByZero, b.base);
        Op::OfReal(l, r, &res);
        break;
    default:
        return Fatal(frame, texts.pairFatal, b.base);
    }
    return VM_WriteResult(b.base, res, b.asValue);
}

// The int32 pair of div, rem and mod on raw slots.
template <class Op> inline uint8_t* Int32Division(uint8_t* sp, VMExec* frame, const DivisionTexts& texts)
{
    const int32_t r = VM_Load<int32_t>(sp);
    // On a zero divisor both 4-byte slots are dropped, hence sp + 8. Otherwise the result takes
    // the left slot and just the right one is popped.
    if (r == 0) [[unlikely]]
        return Fatal(frame, texts.divideByZero, sp + 8);
    VM_Store<int32_t>(sp + 4, Op::Int32(VM_Load<int32_t>(sp + 4), r));
    return sp + 4;
}

// Generic paths.

struct GenericTexts {
    const char* before; // ReferenceError for an unset left operand
    const char* after;  // and for an unset right one
    // Error texts for an operand that VM_ToReal cannot turn into a number.
    const char* leftNumber;
    const char* rightNumber;
};

// Both operands through the number conversion (left first); false when the handler must stop.
bool GenericNumbers(uint32_t word, uint8_t* sp, const GenericTexts& texts, VMGenericBinary* g, double* l, double* r)
{
    // The operands leave the stack before any check, so even after a false return g.base is valid
    // and the caller still has to push a result. Both sides are tested for being unset before
    // either is converted, and a failed left conversion skips the right one.
    VM_PopBinary(word, sp, g);
    if (VM_ReferenceErrorIfUnset(g->left.v, texts.before, g->right.v, texts.after))
        return false;
    return VM_ToReal(&g->left.v, l, texts.leftNumber) && VM_ToReal(&g->right.v, r, texts.rightNumber);
}

template <class Compute> uint8_t* GenericArith(uint32_t word, uint8_t* sp, const GenericTexts& texts, Compute compute)
{
    VMGenericBinary g;
    double l = 0.0;
    double r = 0.0;
    // A failure still pushes a number value, so the stack has the same depth as after a successful
    // operation if the error returns.
    if (!GenericNumbers(word, sp, texts, &g, &l, &r))
        return VM_PushNumberValue(g.base, VM_NaN());
    return VM_PushNumberValue(g.base, compute(l, r));
}

// The language's + on any values: strings concatenate when either primitive is a string.
[[gnu::noinline]] uint8_t* AddGeneric(uint32_t word, uint8_t* sp)
{
    VMGenericBinary g;
    VM_PopBinary(word, sp, &g);
    // After a run-time error that returns, the number slot every add leaves.
    const auto failed = [&g] { return VM_PushNumberValue(g.base, VM_NaN()); };
    if (VM_ReferenceErrorIfUnset(g.left.v, "could not find variable before '+' operator", g.right.v,
                                 "could not find variable after '+' operator"))
        return failed();
    VMPopped lp;
    VMPopped rp;
    // Both operands are made primitive, left first, before anyone asks whether this is a join or a
    // sum. JS_NO_CONVERSION is the outcome reported here; any other code but JS_DONE just ends the
    // add with the NaN slot.
    int code = F_JS_ToPrimitive(&lp.v, &g.left.v, JS_HINT_NUMBER);
    if (code == JS_NO_CONVERSION)
        KKError("Could not convert left-hand-side of add operator to a primitive");
    if (code != JS_DONE)
        return failed();
    code = F_JS_ToPrimitive(&rp.v, &g.right.v, JS_HINT_NUMBER);
    if (code == JS_NO_CONVERSION)
        KKError("Could not convert right-hand-side of add operator to a primitive");
    if (code != JS_DONE)
        return failed();
    // One string is enough to turn the add into a join: 1 + "2" gives "12", while 1 + 2 goes on to
    // the numeric path and gives 3.
    if (RValue_Kind(lp.v) == KIND_STRING || RValue_Kind(rp.v) == KIND_STRING) {
        VMPopped ls;
        VMPopped rs;
        code = F_JS_ToString(&ls.v, &lp.v);
        if (code == JS_NO_CONVERSION)
            KKError("Could not convert left-hand-side of add operator to a string");
        if (code != JS_DONE)
            return failed();
        code = F_JS_ToString(&rs.v, &rp.v);
        if (code == JS_NO_CONVERSION)
            KKError("Could not convert right-hand-side of add operator to a string");
        if (code != JS_DONE)
            return failed();
        // Concatenate makes a new record, so the popped operands are no longer needed once it
        // returns, and the pointer goes straight into the result slot.
        RefString* s = Concatenate(ls.v.pRefString, rs.v.pRefString);
        uint8_t* slot = g.base - 16;
        VM_Store<RefString*>(slot, s);
        // The slot reuses stack memory that held operands, so the whole 16-byte value is written:
        // pointer, cleared middle word, then the kind.
        VM_Store<uint32_t>(slot + 8, 0);
        VM_Store<uint32_t>(slot + 12, KIND_STRING);
        return slot;
    }
    double l = 0.0;
    double r = 0.0;
    if (!VM_ToReal(&lp.v, &l, "Could not convert left-hand-side of add operator to a number") ||
        !VM_ToReal(&rp.v, &r, "Could not convert right-hand-side of add operator to a number"))
        return failed();
    return VM_PushNumberValue(g.base, VM_AddReal(l, r));
}

double GenericMod(double l, double r)
{
    // These tests must come before the next one: infinity % infinity and 0 % 0 are NaN, and the
    // shortcut below would return the left operand for both.
    if (std::isnan(l) || std::isnan(r) || std::isinf(l) || r == 0.0)
        return VM_NaN();
    // Returning l itself also keeps the sign of a negative zero.
    if (std::isinf(r) || l == 0.0)
        return l;
    // There is no lower limit on the divisor as in the typed mod: 1 % 1e-11 is computed here but
    // is a divide-by-zero error there.
    return std::fmod(l, r);
}

// For mode 2 of add, which goes through GenericArith: strings are converted to numbers and not
// joined. The "# 2" tells its conversion errors from those of AddGeneric.
const GenericTexts kAddNumberTexts = {"could not find variable before '+'", "could not find variable after '+'",
                                      "Could not convert left-hand-side of add operator to a number # 2",
                                      "Could not convert right-hand-side of add operator to a number # 2"};
const GenericTexts kSubGenericTexts = {"could not find variable before '-'", "could not find variable after '-'",
                                       "Could not convert left-hand-side of subtraction operator to a number",
                                       "Could not convert right-hand-side of subtraction operator to a number"};
const GenericTexts kMulGenericTexts = {"could not find lhs variable on multiply",
                                       "could not find lhs variable on multiply",
                                       "Could not convert left-hand-side of '*' operator to a number",
                                       "Could not convert right-hand-side of '*' operator to a number"};
const GenericTexts kDivGenericTexts = {"could not find lhs variable on div", "could not find lhs variable on div",
                                       "Could not convert left-hand-side of '/' operator to a number",
                                       "Could not convert right-hand-side of '/' operator to a number"};
const GenericTexts kModGenericTexts = {"could not find lhs variable on mod", "could not find lhs variable on mod",
                                       "Could not convert left-hand-side of '%' operator to a number",
                                       "Could not convert right-hand-side of '%' operator to a number"};

// The typed pairs of add, sub and mul on raw slots; add also takes the mixed int64 pairs.
template <class Op, uint8_t* (*Typed)(uint32_t, uint8_t*, VMExec*), bool MixedInt64>
inline uint8_t* FastArith(uint32_t word, uint8_t* sp, VMExec* frame)
{
    // Bits 16 to 23 of the word hold the type pair, left and right, so one switch fixes both slot
    // widths. Pairs that do not match a raw form go to Typed, which reads the operands from the
    // same untouched sp.
    switch ((word >> 16) & 0xFF) {
    case VM_Pair(I, I):
        return Numeric<Op, I, I>(sp);
    case VM_Pair(D, D):
        return Numeric<Op, D, D>(sp);
    case VM_Pair(D, I):
        return Numeric<Op, D, I>(sp);
    case VM_Pair(I, D):
        return Numeric<Op, I, D>(sp);
    case VM_Pair(L, L):
        return Numeric<Op, L, L>(sp);
    case VM_Pair(I, L):
        // With MixedInt64 off, the mixed pairs take the slower path but follow the same result
        // rules there, through NumericPair.
        if constexpr (MixedInt64)
            return Numeric<Op, I, L>(sp);
        return Typed(word, sp, frame);
    case VM_Pair(L, I):
        if constexpr (MixedInt64)
            return Numeric<Op, L, I>(sp);
        return Typed(word, sp, frame);
    case VM_Pair(D, L):
        if constexpr (MixedInt64)
            return Numeric<Op, D, L>(sp);
        return Typed(word, sp, frame);
    case VM_Pair(L, D):
        if constexpr (MixedInt64)
            return Numeric<Op, L, D>(sp);
        return Typed(word, sp, frame);
    case VM_Pair(V, V):
        // Whole values carry their kind at run time, so it must be checked before the payloads are
        // used as doubles in place.
        if (VM_BothNumberValues(sp))
            return NumberValues<Op>(sp);
        return Typed(word, sp, frame);
    default:
        return Typed(word, sp, frame);
    }
}
} // namespace

uint8_t* DoAdd(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    // The mode is tested before the type pair because the generic modes take whole values, while
    // the pair switch would step over raw slots.
    const uint32_t mode = VM_Mode(word);
    if (mode == 1) [[unlikely]]
        return AddGeneric(word, sp);
    if (mode == 2) [[unlikely]]
        return GenericArith(word, sp, kAddNumberTexts, VM_AddReal);
    return FastArith<AddOp, AddTyped, true>(word, sp, frame);
}

uint8_t* DoSub(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    // Only mode 1 is generic for sub, mul, div and mod; mode 2 has a meaning of its own only in
    // DoAdd.
    if (VM_Mode(word) == 1) [[unlikely]]
        return GenericArith(word, sp, kSubGenericTexts, [](double l, double r) { return l - r; });
    return FastArith<SubOp, SubTyped, false>(word, sp, frame);
}

uint8_t* DoMul(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    if (VM_Mode(word) == 1) [[unlikely]]
        return GenericArith(word, sp, kMulGenericTexts, VM_MulReal);
    return FastArith<MulOp, MulTyped, false>(word, sp, frame);
}

uint8_t* DoDiv(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    // Generic division has no zero test: 1 / 0 gives infinity and 0 / 0 gives NaN.
    if (VM_Mode(word) == 1) [[unlikely]]
        return GenericArith(word, sp, kDivGenericTexts, [](double l, double r) { return l / r; });
    switch ((word >> 16) & 0xFF) {
    case VM_Pair(D, D):
        // No zero test here either, in line with DivOp::RealDivisorIsZero, so raw doubles and the
        // slower path agree.
        VM_Store<double>(sp + 8, VM_Load<double>(sp + 8) / VM_Load<double>(sp));
        return sp + 8;
    case VM_Pair(I, I):
        // Two int32s stay an int32: 7 div 2 gives 3, whereas 7.0 div 2 takes the typed path and
        // gives 3.5.
        return Int32Division<DivOp>(sp, frame, kDivTexts);
    default:
        return DivisionTyped<DivOp>(word, sp, frame, kDivTexts);
    }
}

uint8_t* DoRem(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    // rem has no generic mode, and two doubles need the truncating rules of RemOp, so just the
    // int32 pair is handled in place.
    if (((word >> 16) & 0xFF) == VM_Pair(I, I))
        return Int32Division<RemOp>(sp, frame, kRemTexts);
    return DivisionTyped<RemOp>(word, sp, frame, kRemTexts);
}

uint8_t* DoMod(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    if (VM_Mode(word) == 1) [[unlikely]]
        return GenericArith(word, sp, kModGenericTexts, GenericMod);
    switch ((word >> 16) & 0xFF) {
    case VM_Pair(I, I):
        return Int32Division<ModOp>(sp, frame, kModTexts);
    case VM_Pair(D, D): {
        const double r = VM_Load<double>(sp);
        // Both 8-byte slots are dropped on a zero divisor, hence sp + 16, where a normal result
        // returns sp + 8.
        if (std::fabs(r) < 1e-10) [[unlikely]]
            return Fatal(frame, kModTexts.divideByZero, sp + 16);
        VM_Store<double>(sp + 8, std::fmod(VM_Load<double>(sp + 8), r));
        return sp + 8;
    }
    default:
        return DivisionTyped<ModOp>(word, sp, frame, kModTexts);
    }
}
