/*
 * Puts two script values in order by their kinds. KKCompareVal rejects unset pairs, then hands the
 * pair to helpers in turn: number-like pairs first, then a text against a number, a text against
 * an integer or bool, and two texts. Pointers, objects, arrays and undefined values are settled
 * last, in the function itself. CompareNumbers and CompareIntegerWithText return false for a pair
 * that is not theirs, which lets the chain go on. The stored precision is not read here: callers
 * pass their tolerance as epsilon.
 */
#include "Files/Support/Support_Data_Structures_Compare.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <strings.h>

double g_DsPrecision = 1e-8;

void SetDsPrecision(double precision)
{
    // A negative tolerance would fail the test in Sign even for a difference of 0, so equal
    // numbers would answer 1.
    g_DsPrecision = std::fabs(precision);
}

namespace {
bool IsInt32OrRef(uint32_t kind)
{
    return kind == KIND_INT32 || kind == KIND_REF;
}

bool IsNumberOrBool(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_BOOL;
}

// Kinds against which undefined answers -2 and an array is illegal.
bool IsScalarOrObject(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_OBJECT || kind == KIND_INT32 || kind == KIND_INT64 ||
           kind == KIND_BOOL || kind == KIND_REF;
}

bool IsComparableWithUnset(uint32_t kind)
{
    return IsScalarOrObject(kind) || kind == KIND_ARRAY || kind == KIND_UNSET;
}

int Sign(double d, double epsilon)
{
    // The tolerance is inclusive: with epsilon 0.5, a difference of exactly 0.5 counts as equal. A
    // NaN difference fails both tests and answers 1.
    if (epsilon >= std::fabs(d))
        return 0;
    return d < 0 ? -1 : 1;
}

int DoubleRule(double a, double b, double epsilon)
{
    double d = a - b;
    // Infinities of the same sign subtract to NaN but count as equal. When an operand is itself
    // NaN, twice a positive epsilon lies just outside the tolerance, so Sign answers 1.
    if (std::isnan(d))
        d = std::isinf(a) && std::isinf(b) ? 0.0 : 2 * epsilon;
    return Sign(d, epsilon);
}

int SingleRule(float a, float b, double epsilon)
{
    // The subtraction stays in single precision, so integers beyond 24 bits lose their low digits:
    // int32 16777217 becomes 16777216 as a float and equals the number 16777216.
    const float d = a - b;
    return Sign(static_cast<double>(d), epsilon);
}

template <typename T> int IntegerRule(T a, T b)
{
    // Comparing rather than subtracting avoids overflow when the operands lie at opposite ends of
    // the range.
    return a < b ? -1 : (a == b ? 0 : 1);
}

const char* TextOf(const RValue* v)
{
    return v->pRefString != nullptr && v->pRefString->m_pText != nullptr ? v->pRefString->m_pText : "";
}

// The string conversions: false when nothing could be read, with the error when raise is set.
bool TextToDouble(const RValue* v, bool raise, double* out)
{
    const char* text = TextOf(v);
    char* end = nullptr;
    *out = std::strtod(text, &end);
    // strtod leaves end at the start only when it read nothing. Trailing characters are ignored,
    // so "12abc" succeeds as 12.
    if (end != text)
        return true;
    if (raise)
        KKError("unable to convert string \"%s\" to float", text);
    return false;
}

bool TextToInt64(const RValue* v, bool raise, int64_t* out)
{
    const char* text = TextOf(v);
    char* end = nullptr;
    *out = std::strtoll(text, &end, 10);
    // Only leading decimal digits count, so "3.7" reads as 3 and "1e3" as 1. strtoll clamps a
    // value out of range to the nearest int64 limit, and that still counts as read.
    if (end != text)
        return true;
    if (raise)
        KKError("unable to convert string \"%s\" to int64", text);
    return false;
}

bool TextToBool(const RValue* v, bool raise, int32_t* out)
{
    const char* text = TextOf(v);
    char* end = nullptr;
    const double d = std::strtod(text, &end);
    // A number is tried before the words and must exceed 0.5 to be true: "0.5" gives 0 and "0.6"
    // gives 1.
    if (end != text) {
        *out = d > 0.5 ? 1 : 0;
        return true;
    }
    if (strcasecmp(text, "true") == 0 || strcasecmp(text, "false") == 0) {
        *out = strcasecmp(text, "true") == 0 ? 1 : 0;
        return true;
    }
    if (raise)
        KKError("unable to convert string \"%s\" to bool", text);
    return false;
}

int CompareTexts(const RValue* a, const RValue* b)
{
    const char* ta = a->pRefString != nullptr ? a->pRefString->m_pText : nullptr;
    const char* tb = b->pRefString != nullptr ? b->pRefString->m_pText : nullptr;
    if (ta == nullptr && tb == nullptr)
        return 0;
    // A missing text equals an empty one. Against anything longer the answer is 1 whichever side
    // is missing, so swapping the arguments does not flip the sign.
    if (ta == nullptr || tb == nullptr) {
        const char* other = ta == nullptr ? tb : ta;
        return other[0] == '\0' ? 0 : 1;
    }
    // Bytes are compared unsigned so that those from 0x80 up, as in UTF-8 sequences, order after
    // ASCII. For "ab" against "abc" the loop stops at the terminator against 'c' and the answer is
    // -1.
    const auto* pa = reinterpret_cast<const unsigned char*>(ta);
    const auto* pb = reinterpret_cast<const unsigned char*>(tb);
    while (*pa != 0 && *pa == *pb) {
        ++pa;
        ++pb;
    }
    return *pa < *pb ? -1 : (*pa == *pb ? 0 : 1);
}

int CompareNumberWithText(double number, const RValue* text, bool textFirst, bool raise)
{
    double converted = 0;
    if (!TextToDouble(text, raise, &converted))
        return 1;
    const double a = textFirst ? converted : number;
    const double b = textFirst ? number : converted;
    // Subtracting equal infinities would give NaN, which falls through to 1 below. No epsilon
    // applies to texts: the number 1 and "1.000000001" differ here, though two numbers that close
    // are equal at a tolerance of 1e-8.
    if (std::isinf(a) && std::isinf(b))
        return 0;
    const double d = a - b;
    if (d == 0)
        return 0;
    return d < 0 ? -1 : 1;
}

int64_t Int32Of(const RValue* v)
{
    return v->v32;
}

// A bool's or number's value truncated to an integer.
int64_t TruncatedOf(const RValue* v)
{
    const double d = v->val;
    // Converting a double that does not fit int64 is undefined behaviour, so such values become 0.
    // The negated form catches NaN too, since every comparison with it is false.
    if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0))
        return 0;
    return static_cast<int64_t>(d);
}

// The pairs with a string on one side and an integer, int64 or bool on the other; false when the
// pair is not one of them.
bool CompareIntegerWithText(const RValue* a, const RValue* b, bool raise, int* result)
{
    const uint32_t ka = RValue_Kind(*a);
    const bool textFirst = ka == KIND_STRING;
    // One side must be a string. If neither is, b is taken for the text and its pRefString is
    // read, which is why KKCompareVal tests the kinds before calling.
    const RValue* text = textFirst ? a : b;
    const RValue* other = textFirst ? b : a;
    const uint32_t ko = RValue_Kind(*other);
    int64_t t = 0;
    int64_t o = 0;
    bool wide = false;
    if (IsInt32OrRef(ko)) {
        int64_t read = 0;
        if (!TextToInt64(text, raise, &read)) {
            *result = 1;
            return true;
        }
        // Only the low 32 bits of the text's value are kept, so "4294967297" equals the int32 1.
        t = static_cast<int32_t>(static_cast<uint32_t>(read));
        o = Int32Of(other);
    } else if (ko == KIND_INT64) {
        if (!TextToInt64(text, raise, &t)) {
            *result = 1;
            return true;
        }
        o = other->v64;
        wide = true;
    } else if (ko == KIND_BOOL) {
        int32_t read = 0;
        if (!TextToBool(text, raise, &read)) {
            *result = 1;
            return true;
        }
        t = read;
        o = static_cast<int32_t>(TruncatedOf(other));
    } else {
        return false;
    }
    // Puts the operands back in argument order so the sign describes a against b. For "5" against
    // int32 3, t is 5 and o is 3, so x > y and the result is 1.
    const int64_t x = textFirst ? t : o;
    const int64_t y = textFirst ? o : t;
    *result =
        wide ? IntegerRule<int64_t>(x, y) : IntegerRule<int32_t>(static_cast<int32_t>(x), static_cast<int32_t>(y));
    return true;
}

// The pairs of number-like kinds; false when the pair is not one of them.
bool CompareNumbers(const RValue* a, const RValue* b, double epsilon, int* result)
{
    // Pairs of integers compare exactly, while pairs with a number use epsilon. An int64 against a
    // number is converted to double, so neighbouring integers beyond 2^53 can look the same. A
    // bool against an integer is truncated first, so a bool holding 0.7 counts as 0.
    const uint32_t ka = RValue_Kind(*a);
    const uint32_t kb = RValue_Kind(*b);
    if (IsNumberOrBool(ka) && IsNumberOrBool(kb))
        *result = DoubleRule(a->val, b->val, epsilon);
    else if (ka == KIND_NUMBER && IsInt32OrRef(kb))
        *result = SingleRule(static_cast<float>(a->val), static_cast<float>(b->v32), epsilon);
    else if (IsInt32OrRef(ka) && kb == KIND_NUMBER)
        *result = SingleRule(static_cast<float>(a->v32), static_cast<float>(b->val), epsilon);
    else if (ka == KIND_NUMBER && kb == KIND_INT64)
        *result = Sign(a->val - static_cast<double>(b->v64), epsilon);
    else if (ka == KIND_INT64 && kb == KIND_NUMBER)
        *result = Sign(static_cast<double>(a->v64) - b->val, epsilon);
    else if (ka == KIND_INT32 && kb == KIND_INT32)
        *result = IntegerRule(a->v32, b->v32);
    else if (ka == KIND_INT64 && IsInt32OrRef(kb))
        *result = IntegerRule<int64_t>(a->v64, b->v32);
    else if (IsInt32OrRef(ka) && kb == KIND_INT64)
        *result = IntegerRule<int64_t>(a->v32, b->v64);
    else if ((ka == KIND_INT64 && kb == KIND_INT64) || (ka == KIND_REF && kb == KIND_REF))
        *result = IntegerRule(a->v64, b->v64);
    else if (ka == KIND_BOOL && IsInt32OrRef(kb))
        *result = IntegerRule(static_cast<int32_t>(TruncatedOf(a)), b->v32);
    else if (IsInt32OrRef(ka) && kb == KIND_BOOL)
        *result = IntegerRule(a->v32, static_cast<int32_t>(TruncatedOf(b)));
    else if (ka == KIND_BOOL && kb == KIND_INT64)
        *result = IntegerRule(TruncatedOf(a), b->v64);
    else if (ka == KIND_INT64 && kb == KIND_BOOL)
        *result = IntegerRule(a->v64, TruncatedOf(b));
    else
        return false;
    return true;
}
} // namespace

int KKCompareVal(const RValue* a, const RValue* b, double epsilon, bool raise)
{
    const uint32_t ka = RValue_Kind(*a);
    const uint32_t kb = RValue_Kind(*b);
    // Strings, pointers and undefined are not in this test, so unset against one of them raises
    // nothing and runs on to the last line.
    if ((ka == KIND_UNSET && IsComparableWithUnset(kb)) || (kb == KIND_UNSET && IsComparableWithUnset(ka))) {
        KKError("Cannot compare unset variables");
        return 0;
    }
    int result = 0;
    if (CompareNumbers(a, b, epsilon, &result))
        return result;
    if (ka == KIND_NUMBER && kb == KIND_STRING)
        return CompareNumberWithText(a->val, b, false, raise);
    if (ka == KIND_STRING && kb == KIND_NUMBER)
        return CompareNumberWithText(b->val, a, true, raise);
    if ((ka == KIND_STRING) != (kb == KIND_STRING) && CompareIntegerWithText(a, b, raise, &result))
        return result;
    if (ka == KIND_STRING && kb == KIND_STRING)
        return CompareTexts(a, b);
    // Identity decides here, not contents. The lower address answers 1, so the order holds only
    // for the present run.
    if ((ka == KIND_PTR && kb == KIND_PTR) || (ka == KIND_OBJECT && kb == KIND_OBJECT)) {
        if (a->ptr == b->ptr)
            return 0;
        return reinterpret_cast<uintptr_t>(a->ptr) < reinterpret_cast<uintptr_t>(b->ptr) ? 1 : -1;
    }
    // Arrays match only when both share the same storage; two arrays with equal elements answer 1.
    if (ka == KIND_ARRAY && kb == KIND_ARRAY)
        return a->pArray != nullptr && a->pArray == b->pArray ? 0 : 1;
    if (ka == KIND_ARRAY && kb == KIND_UNDEFINED)
        return a->pArray != nullptr ? 1 : 0;
    if (ka == KIND_UNDEFINED && kb == KIND_ARRAY)
        return b->pArray != nullptr ? 1 : 0;
    if (ka == KIND_UNDEFINED && kb == KIND_UNDEFINED)
        return 0;
    // The answer is -2 in both argument orders, so a caller that looks only at the sign sees
    // whichever value came first as the lower.
    if ((ka == KIND_UNDEFINED && IsScalarOrObject(kb)) || (kb == KIND_UNDEFINED && IsScalarOrObject(ka)))
        return -2;
    if ((ka == KIND_ARRAY && IsScalarOrObject(kb)) || (kb == KIND_ARRAY && IsScalarOrObject(ka))) {
        if (raise)
            KKError("Illegal array use");
        return 1;
    }
    // Leftover pairs have no real order. A number in front answers -1 and any other kind 1, so a
    // number orders before a pointer from either side.
    return ka != KIND_NUMBER ? 1 : -1;
}
