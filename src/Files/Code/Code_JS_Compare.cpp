// The language's equality and ordering of values.

#include "Files/Code/Code_JS_Compare.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_TempValue.h"
#include "Files/Code/Code_Value.h"

#include <cmath>
#include <cstring>

namespace {
// Numbers and the integer kinds are all numbers to the comparisons: an int32, int64 or ref equals
// another numeric value of the same value, whatever the two kinds.
bool IsNumeric(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_REF;
}

bool IsIntegerKind(uint32_t kind)
{
    return kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_REF;
}

int64_t IntegerOf(const RValue& v)
{
    return RValue_Kind(v) == KIND_INT64 ? v.v64 : v.v32;
}

// Exact numeric equality; NaN equals nothing; +0 equals -0.
bool NumericEqual(const RValue& a, const RValue& b)
{
    const bool aInt = IsIntegerKind(RValue_Kind(a));
    const bool bInt = IsIntegerKind(RValue_Kind(b));
    if (aInt && bInt)
        return IntegerOf(a) == IntegerOf(b);
    if (!aInt && !bInt)
        return JS_NumberOf(&a) == JS_NumberOf(&b);
    const double d = aInt ? JS_NumberOf(&b) : JS_NumberOf(&a);
    const int64_t i = aInt ? IntegerOf(a) : IntegerOf(b);
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || std::trunc(d) != d)
        return false;
    return static_cast<int64_t>(d) == i;
}

const char* TextOf(const RValue& v)
{
    const RefString* s = v.pRefString;
    return (s != nullptr && s->m_pText != nullptr) ? s->m_pText : "";
}

bool SameText(const RValue& a, const RValue& b)
{
    return std::strcmp(TextOf(a), TextOf(b)) == 0;
}

// Decodes the next code point of well-formed or malformed UTF-8 (a stray byte is itself).
uint32_t NextCodePoint(const unsigned char*& p)
{
    const unsigned char c = *p;
    int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (n <= 0) {
        ++p;
        return c;
    }
    uint32_t cp = c & (0x3F >> n);
    for (int i = 1; i <= n; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            ++p;
            return c;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += n + 1;
    return cp;
}

void SetUndefined(RValue* result)
{
    RValue_Free(result);
    result->v64 = 0;
    result->flags = 0;
    result->kind = KIND_UNDEFINED;
}

// Converts *side into a fresh value held by temp and points *side at it.
int ToNumberInto(const RValue** side, TempValue* temp, const char* failText)
{
    const int code = F_JS_ToNumber(&temp->v, *side, false);
    if (code == JS_NO_CONVERSION)
        KKError("%s", failText);
    *side = &temp->v;
    return code;
}
} // namespace

int JS_AbstractEquals(double* out, const RValue* left, const RValue* right)
{
    // Every conversion step replaces one side; at most a few steps happen before the kinds agree.
    TempValue temps[4];
    int used = 0;
    *out = 0.0;
    for (;;) {
        const uint32_t l = RValue_Kind(*left);
        const uint32_t r = RValue_Kind(*right);
        if (IsNumeric(l) && IsNumeric(r)) {
            *out = NumericEqual(*left, *right) ? 1.0 : 0.0;
            return JS_DONE;
        }
        if (l == r) {
            bool equal = false;
            switch (l) {
            case KIND_UNDEFINED:
            case KIND_NULL:
                equal = true;
                break;
            case KIND_BOOL:
                equal = left->val == right->val;
                break;
            case KIND_STRING:
                equal = SameText(*left, *right);
                break;
            case KIND_OBJECT:
            case KIND_ARRAY:
            case KIND_PTR:
                // The same object, array or pointer.
                equal = left->ptr == right->ptr;
                break;
            default:
                break;
            }
            *out = equal ? 1.0 : 0.0;
            return JS_DONE;
        }
        if (used == 4)
            return JS_DONE;
        int code = JS_DONE;
        const bool lUndef = l == KIND_UNDEFINED || l == KIND_NULL;
        const bool rUndef = r == KIND_UNDEFINED || r == KIND_NULL;
        if (lUndef && rUndef) {
            *out = 1.0;
            return JS_DONE;
        }
        if (IsNumeric(l) && r == KIND_STRING)
            code = ToNumberInto(&right, &temps[used++], "Failed to convert right-hand-side of == to a number.");
        else if (l == KIND_STRING && IsNumeric(r))
            code = ToNumberInto(&left, &temps[used++], "Failed to convert left-hand-side of == to a number.");
        else if (l == KIND_BOOL)
            code = ToNumberInto(&left, &temps[used++], "Failed to convert left-hand-side of == to a number.");
        else if (r == KIND_BOOL)
            code = ToNumberInto(&right, &temps[used++], "Failed to convert right-hand-side of == to a number.");
        else if ((IsNumeric(l) || l == KIND_STRING) && r == KIND_OBJECT) {
            TempValue* t = &temps[used++];
            code = F_JS_ToPrimitive(&t->v, right, JS_HINT_NUMBER);
            if (code == JS_NO_CONVERSION)
                KKError("Failed to convert right-hand-side of == to a primitive.");
            right = &t->v;
        } else if (l == KIND_OBJECT && (IsNumeric(r) || r == KIND_STRING)) {
            TempValue* t = &temps[used++];
            code = F_JS_ToPrimitive(&t->v, left, JS_HINT_NUMBER);
            if (code == JS_NO_CONVERSION)
                code = F_JS_ToPrimitive(&t->v, left, JS_HINT_NUMBER);
            if (code == JS_NO_CONVERSION)
                KKError("Failed to convert left-hand-side of == to a primitive.");
            left = &t->v;
        } else
            return JS_DONE;
        if (code != JS_DONE)
            return code;
    }
}

bool JS_StrictEquals(const RValue* left, const RValue* right)
{
    const uint32_t l = RValue_Kind(*left);
    const uint32_t r = RValue_Kind(*right);
    const bool lNumber = IsNumeric(l) || l == KIND_BOOL;
    const bool rNumber = IsNumeric(r) || r == KIND_BOOL;
    if (l != r && !(lNumber && rNumber))
        return false;
    if (lNumber) {
        if (l == KIND_BOOL || r == KIND_BOOL) {
            const double a = JS_NumberOf(left);
            const double b = JS_NumberOf(right);
            return a == b;
        }
        return NumericEqual(*left, *right);
    }
    switch (l) {
    case KIND_UNDEFINED:
    case KIND_NULL:
        return true;
    case KIND_STRING:
        return SameText(*left, *right);
    case KIND_OBJECT:
    case KIND_ARRAY:
    case KIND_PTR:
        return left->ptr == right->ptr;
    default:
        return false;
    }
}

bool JS_SameValue(const RValue* left, const RValue* right)
{
    const uint32_t l = RValue_Kind(*left);
    if (l != RValue_Kind(*right))
        return false;
    switch (l) {
    case KIND_NUMBER:
        return left->val == right->val;
    case KIND_INT32:
    case KIND_REF:
        return left->v32 == right->v32;
    case KIND_INT64:
        return left->v64 == right->v64;
    case KIND_STRING:
        return SameText(*left, *right);
    case KIND_UNDEFINED:
    case KIND_NULL:
        return true;
    case KIND_OBJECT:
        return left->pObj == right->pObj;
    default:
        return false;
    }
}

int JS_AbstractLessThan(RValue* result, const RValue* left, const RValue* right, bool leftFirst)
{
    // Both sides become primitives, then numbers, in the order leftFirst asks.
    TempValue lp;
    TempValue rp;
    const RValue* in[2] = {leftFirst ? left : right, leftFirst ? right : left};
    TempValue* out[2] = {leftFirst ? &lp : &rp, leftFirst ? &rp : &lp};
    for (int i = 0; i < 2; ++i) {
        const int code = F_JS_ToPrimitive(&out[i]->v, in[i], JS_HINT_NUMBER);
        if (code == JS_NO_CONVERSION)
            KKError("Comparison failed to convert left argument to primitive value.");
        if (code != JS_DONE)
            return code;
    }
    if (RValue_Kind(lp.v) == KIND_STRING && RValue_Kind(rp.v) == KIND_STRING) {
        const char* a = TextOf(lp.v);
        const char* b = TextOf(rp.v);
        const size_t la = std::strlen(a);
        const size_t lb = std::strlen(b);
        if (std::strncmp(a, b, lb) == 0 && la >= lb) {
            RValue_SetNumber(result, 0.0);
            return JS_DONE;
        }
        if (std::strncmp(a, b, la) == 0) {
            RValue_SetNumber(result, 1.0);
            return JS_DONE;
        }
        auto* pa = reinterpret_cast<const unsigned char*>(a);
        auto* pb = reinterpret_cast<const unsigned char*>(b);
        for (;;) {
            const uint32_t ca = NextCodePoint(pa);
            const uint32_t cb = NextCodePoint(pb);
            if (ca != cb) {
                RValue_SetNumber(result, ca < cb ? 1.0 : 0.0);
                return JS_DONE;
            }
            // Texts that differ only in malformed bytes can decode alike to the end.
            if (ca == 0) {
                KKError("I don't think we should get here...");
                RValue_SetNumber(result, 1.0);
                return JS_DONE;
            }
        }
    }
    TempValue ln;
    TempValue rn;
    const RValue* primitives[2] = {&out[0]->v, &out[1]->v};
    TempValue* numbers[2] = {leftFirst ? &ln : &rn, leftFirst ? &rn : &ln};
    for (int i = 0; i < 2; ++i) {
        const int code = F_JS_ToNumber(&numbers[i]->v, primitives[i], false);
        if (code == JS_NO_CONVERSION)
            KKError("Comparison failed to convert left argument to primitive value.");
        if (code != JS_DONE)
            return code;
    }
    const double a = JS_NumberOf(&ln.v);
    const double b = JS_NumberOf(&rn.v);
    if (std::isnan(a) || std::isnan(b))
        SetUndefined(result);
    else
        RValue_SetNumber(result, a < b ? 1.0 : 0.0);
    return JS_DONE;
}
