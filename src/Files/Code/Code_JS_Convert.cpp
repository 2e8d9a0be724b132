// The language's conversions of values to primitives, numbers, integers, strings and booleans.

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_JS_Compare.h"
#include "Files/Code/Code_TempValue.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VM_Services.h"
#include "Platform/HexDigit.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Code points that count as white space around a number: U+0020, U+0009 to U+000D, U+00A0,
// U+2028 and the Unicode 14 categories Mc, Zs, Zl, Zp, Cc, Cf, Cs and Co. Sorted, inclusive.
struct CodeRange {
    uint32_t first;
    uint32_t last;
};
constexpr CodeRange kWhiteSpace[] = {
    {0x0, 0x20},        {0x7F, 0xA0},       {0xAD, 0xAD},       {0x600, 0x605},       {0x61C, 0x61C},
    {0x6DD, 0x6DD},     {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},       {0x903, 0x903},
    {0x93B, 0x93B},     {0x93E, 0x940},     {0x949, 0x94C},     {0x94E, 0x94F},       {0x982, 0x983},
    {0x9BE, 0x9C0},     {0x9C7, 0x9C8},     {0x9CB, 0x9CC},     {0x9D7, 0x9D7},       {0xA03, 0xA03},
    {0xA3E, 0xA40},     {0xA83, 0xA83},     {0xABE, 0xAC0},     {0xAC9, 0xAC9},       {0xACB, 0xACC},
    {0xB02, 0xB03},     {0xB3E, 0xB3E},     {0xB40, 0xB40},     {0xB47, 0xB48},       {0xB4B, 0xB4C},
    {0xB57, 0xB57},     {0xBBE, 0xBBF},     {0xBC1, 0xBC2},     {0xBC6, 0xBC8},       {0xBCA, 0xBCC},
    {0xBD7, 0xBD7},     {0xC01, 0xC03},     {0xC41, 0xC44},     {0xC82, 0xC83},       {0xCBE, 0xCBE},
    {0xCC0, 0xCC4},     {0xCC7, 0xCC8},     {0xCCA, 0xCCB},     {0xCD5, 0xCD6},       {0xD02, 0xD03},
    {0xD3E, 0xD40},     {0xD46, 0xD48},     {0xD4A, 0xD4C},     {0xD57, 0xD57},       {0xD82, 0xD83},
    {0xDCF, 0xDD1},     {0xDD8, 0xDDF},     {0xDF2, 0xDF3},     {0xF3E, 0xF3F},       {0xF7F, 0xF7F},
    {0x102B, 0x102C},   {0x1031, 0x1031},   {0x1038, 0x1038},   {0x103B, 0x103C},     {0x1056, 0x1057},
    {0x1062, 0x1064},   {0x1067, 0x106D},   {0x1083, 0x1084},   {0x1087, 0x108C},     {0x108F, 0x108F},
    {0x109A, 0x109C},   {0x1680, 0x1680},   {0x1715, 0x1715},   {0x1734, 0x1734},     {0x17B6, 0x17B6},
    {0x17BE, 0x17C5},   {0x17C7, 0x17C8},   {0x180E, 0x180E},   {0x1923, 0x1926},     {0x1929, 0x192B},
    {0x1930, 0x1931},   {0x1933, 0x1938},   {0x1A19, 0x1A1A},   {0x1A55, 0x1A55},     {0x1A57, 0x1A57},
    {0x1A61, 0x1A61},   {0x1A63, 0x1A64},   {0x1A6D, 0x1A72},   {0x1B04, 0x1B04},     {0x1B35, 0x1B35},
    {0x1B3B, 0x1B3B},   {0x1B3D, 0x1B41},   {0x1B43, 0x1B44},   {0x1B82, 0x1B82},     {0x1BA1, 0x1BA1},
    {0x1BA6, 0x1BA7},   {0x1BAA, 0x1BAA},   {0x1BE7, 0x1BE7},   {0x1BEA, 0x1BEC},     {0x1BEE, 0x1BEE},
    {0x1BF2, 0x1BF3},   {0x1C24, 0x1C2B},   {0x1C34, 0x1C35},   {0x1CE1, 0x1CE1},     {0x1CF7, 0x1CF7},
    {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},     {0x3000, 0x3000},
    {0x302E, 0x302F},   {0xA823, 0xA824},   {0xA827, 0xA827},   {0xA880, 0xA881},     {0xA8B4, 0xA8C3},
    {0xA952, 0xA953},   {0xA983, 0xA983},   {0xA9B4, 0xA9B5},   {0xA9BA, 0xA9BB},     {0xA9BE, 0xA9C0},
    {0xAA2F, 0xAA30},   {0xAA33, 0xAA34},   {0xAA4D, 0xAA4D},   {0xAA7B, 0xAA7B},     {0xAA7D, 0xAA7D},
    {0xAAEB, 0xAAEB},   {0xAAEE, 0xAAEF},   {0xAAF5, 0xAAF5},   {0xABE3, 0xABE4},     {0xABE6, 0xABE7},
    {0xABE9, 0xABEA},   {0xABEC, 0xABEC},   {0xD800, 0xF8FF},   {0xFEFF, 0xFEFF},     {0xFFF9, 0xFFFB},
    {0x11000, 0x11000}, {0x11002, 0x11002}, {0x11082, 0x11082}, {0x110B0, 0x110B2},   {0x110B7, 0x110B8},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x1112C, 0x1112C}, {0x11145, 0x11146},   {0x11182, 0x11182},
    {0x111B3, 0x111B5}, {0x111BF, 0x111C0}, {0x111CE, 0x111CE}, {0x1122C, 0x1122E},   {0x11232, 0x11233},
    {0x11235, 0x11235}, {0x112E0, 0x112E2}, {0x11302, 0x11303}, {0x1133E, 0x1133F},   {0x11341, 0x11344},
    {0x11347, 0x11348}, {0x1134B, 0x1134D}, {0x11357, 0x11357}, {0x11362, 0x11363},   {0x11435, 0x11437},
    {0x11440, 0x11441}, {0x11445, 0x11445}, {0x114B0, 0x114B2}, {0x114B9, 0x114B9},   {0x114BB, 0x114BE},
    {0x114C1, 0x114C1}, {0x115AF, 0x115B1}, {0x115B8, 0x115BB}, {0x115BE, 0x115BE},   {0x11630, 0x11632},
    {0x1163B, 0x1163C}, {0x1163E, 0x1163E}, {0x116AC, 0x116AC}, {0x116AE, 0x116AF},   {0x116B6, 0x116B6},
    {0x11720, 0x11721}, {0x11726, 0x11726}, {0x1182C, 0x1182E}, {0x11838, 0x11838},   {0x11930, 0x11935},
    {0x11937, 0x11938}, {0x1193D, 0x1193D}, {0x11940, 0x11940}, {0x11942, 0x11942},   {0x119D1, 0x119D3},
    {0x119DC, 0x119DF}, {0x119E4, 0x119E4}, {0x11A39, 0x11A39}, {0x11A57, 0x11A58},   {0x11A97, 0x11A97},
    {0x11C2F, 0x11C2F}, {0x11C3E, 0x11C3E}, {0x11CA9, 0x11CA9}, {0x11CB1, 0x11CB1},   {0x11CB4, 0x11CB4},
    {0x11D8A, 0x11D8E}, {0x11D93, 0x11D94}, {0x11D96, 0x11D96}, {0x11EF5, 0x11EF6},   {0x13430, 0x13438},
    {0x16F51, 0x16F87}, {0x16FF0, 0x16FF1}, {0x1BCA0, 0x1BCA3}, {0x1D165, 0x1D166},   {0x1D16D, 0x1D17A},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD},
};

bool IsWhiteSpace(uint32_t c)
{
    const CodeRange* end = kWhiteSpace + sizeof(kWhiteSpace) / sizeof(kWhiteSpace[0]);
    const CodeRange* it =
        std::upper_bound(kWhiteSpace, end, c, [](uint32_t value, const CodeRange& r) { return value < r.first; });
    return it != kWhiteSpace && c <= (it - 1)->last;
}

// Decodes one UTF-8 sequence at p; a malformed byte reads as itself (one byte, U+FFFD).
uint32_t DecodeUtf8(const unsigned char* p, int* length)
{
    const unsigned char c = p[0];
    int n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
        *length = 1;
        return c;
    }
    if ((c & 0xE0) == 0xC0) {
        n = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 3;
        cp = c & 0x07;
    } else {
        *length = 1;
        return 0xFFFD;
    }
    for (int i = 1; i <= n; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            *length = 1;
            return 0xFFFD;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    *length = n + 1;
    return cp;
}

const char* SkipWhiteSpace(const char* p)
{
    for (;;) {
        int length = 1;
        const uint32_t c = DecodeUtf8(reinterpret_cast<const unsigned char*>(p), &length);
        if (c == 0 || !IsWhiteSpace(c))
            return p;
        p += length;
    }
}

void SetInt64(RValue* result, int64_t l)
{
    RValue_Free(result);
    result->v64 = l;
    result->flags = 0;
    result->kind = KIND_INT64;
}

double LanguageNaN()
{
    constexpr uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double d;
    std::memcpy(&d, &bits, sizeof(d));
    return d;
}

// The number of a text: white space around a decimal, hexadecimal or infinite number.
void TextToNumber(RValue* result, const char* text, bool wantInt64)
{
    const char* p = SkipWhiteSpace(text != nullptr ? text : "");
    if (*p == '\0') {
        RValue_SetNumber(result, 0.0);
        return;
    }
    double number = 0.0;
    bool isInt64 = false;
    int64_t integer = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        if (HexDigit(*p) < 0) {
            RValue_SetNumber(result, LanguageNaN());
            return;
        }
        // Accumulated with wrap-around: digits past 64 bits keep only the low bits.
        uint64_t bits = 0;
        for (; HexDigit(*p) >= 0; ++p)
            bits = (bits << 4) | static_cast<uint64_t>(HexDigit(*p));
        integer = static_cast<int64_t>(bits);
        isInt64 = wantInt64 || integer < INT32_MIN || integer > INT32_MAX;
        number = static_cast<double>(integer);
    } else if (std::strncmp(p, "Infinity", 8) == 0 || std::strncmp(p, "+Infinity", 9) == 0) {
        number = INFINITY;
        p += p[0] == '+' ? 9 : 8;
    } else if (std::strncmp(p, "-Infinity", 9) == 0) {
        number = -INFINITY;
        p += 9;
    } else if ((*p >= '0' && *p <= '9') || *p == '.' || *p == '+' || *p == '-') {
        char* end = nullptr;
        number = std::strtod(p, &end);
        p = end;
    } else {
        RValue_SetNumber(result, LanguageNaN());
        return;
    }
    if (*SkipWhiteSpace(p) != '\0') {
        RValue_SetNumber(result, LanguageNaN());
        return;
    }
    if (isInt64)
        SetInt64(result, integer);
    else
        RValue_SetNumber(result, number);
}

} // namespace

double JS_NumberOf(const RValue* value)
{
    switch (RValue_Kind(*value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return value->val;
    case KIND_INT32:
    case KIND_REF:
        return value->v32;
    case KIND_INT64:
        return static_cast<double>(value->v64);
    default:
        return LanguageNaN();
    }
}

int JS_DefaultValue(KKObjectBase* object, RValue* result, int hint)
{
    const char* names[2] = {"valueOf", "toString"};
    const bool isDate = object->m_pClassName != nullptr && std::strcmp(object->m_pClassName, "Date") == 0;
    if (hint == JS_HINT_STRING || (hint != JS_HINT_NUMBER && hint != 7 && hint != 10 && isDate))
        std::swap(names[0], names[1]);
    for (const char* name : names) {
        // A copy without a reference of its own.
        RValue method;
        JS_GetProperty(object, &method, name);
        if (!JS_IsCallable(&method))
            continue;
        TempValue answer;
        const int code = JS_CallMethodValue(object, &answer.v, &method, 0, nullptr);
        if (code == JS_EXCEPTION_PENDING)
            return JS_EXCEPTION_PENDING;
        if (JS_IsPrimitiveKind(RValue_Kind(answer.v))) {
            RValue_Free(result);
            *result = answer.v;
            answer.v.kind = KIND_UNDEFINED;
            return JS_DONE;
        }
    }
    return JS_NO_CONVERSION;
}

int F_JS_ToPrimitive(RValue* result, const RValue* value, int hint)
{
    const uint32_t kind = RValue_Kind(*value);
    if (JS_IsPrimitiveKind(kind)) {
        RValue_Copy(result, value);
        return JS_DONE;
    }
    if (kind == KIND_OBJECT)
        return value->pObj != nullptr ? JS_DefaultValue(value->pObj, result, hint) : JS_NO_CONVERSION;
    KKError("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(kind));
    return JS_NO_CONVERSION;
}

int F_JS_ToNumber(RValue* result, const RValue* value, bool wantInt64)
{
    switch (RValue_Kind(*value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        RValue_SetNumber(result, value->val);
        return JS_DONE;
    case KIND_INT32:
    case KIND_REF:
        RValue_SetNumber(result, value->v32);
        return JS_DONE;
    case KIND_INT64:
        RValue_SetNumber(result, static_cast<double>(value->v64));
        return JS_DONE;
    case KIND_UNDEFINED:
    case KIND_NULL:
        RValue_SetNumber(result, 0.0);
        return JS_DONE;
    case KIND_STRING: {
        const RefString* s = value->pRefString;
        TextToNumber(result, s != nullptr ? s->m_pText : nullptr, wantInt64);
        return JS_DONE;
    }
    case KIND_OBJECT: {
        KKObjectBase* object = value->pObj;
        if (object != nullptr && object->m_objectKind == OBJECT_KIND_INSTANCE) {
            RValue_SetNumber(result, g_VMServices.instanceId(object));
            return JS_DONE;
        }
        TempValue primitive;
        const int code = F_JS_ToPrimitive(&primitive.v, value, JS_HINT_NUMBER);
        return code == JS_DONE ? F_JS_ToNumber(result, &primitive.v, wantInt64) : code;
    }
    default:
        return JS_DONE;
    }
}

namespace {
// The integer of a number result: NaN, infinities and zero give 0; magnitudes of 2^63 and more
// give 0 as well.
int64_t IntegerOf(const RValue* number)
{
    if (RValue_Kind(*number) == KIND_INT64)
        return number->v64;
    const double d = JS_NumberOf(number);
    if (!std::isfinite(d) || d == 0.0)
        return 0;
    const double t = std::trunc(d);
    if (std::fabs(t) >= 9223372036854775808.0)
        return 0;
    return static_cast<int64_t>(t);
}
} // namespace

int F_JS_ToInt32(RValue* result, const RValue* value)
{
    TempValue number;
    const int code = F_JS_ToNumber(&number.v, value, false);
    if (code == JS_DONE)
        RValue_SetNumber(result, static_cast<int32_t>(static_cast<uint32_t>(IntegerOf(&number.v))));
    return code;
}

int F_JS_ToUint32(RValue* result, const RValue* value)
{
    TempValue number;
    const int code = F_JS_ToNumber(&number.v, value, false);
    if (code == JS_DONE)
        RValue_SetNumber(result, static_cast<uint32_t>(IntegerOf(&number.v)));
    return code;
}

void JS_NumberToText(double d, char* buffer)
{
    if (std::isnan(d)) {
        std::strcpy(buffer, "NaN");
        return;
    }
    if (std::isinf(d)) {
        std::strcpy(buffer, d < 0 ? "-Infinity" : "Infinity");
        return;
    }
    if (d == 0.0) {
        std::strcpy(buffer, "0");
        return;
    }
    // Shortest round-trip digits d1..dk and exponent n with value = 0.d1...dk x 10^n.
    char sci[40];
    const auto end = std::to_chars(sci, sci + sizeof(sci), std::fabs(d), std::chars_format::scientific).ptr;
    *end = '\0';
    char digits[24];
    int k = 0;
    const char* p = sci;
    for (; *p != 'e'; ++p)
        if (*p != '.')
            digits[k++] = *p;
    const int n = std::atoi(p + 1) + 1;
    char* out = buffer;
    if (d < 0)
        *out++ = '-';
    if (n < -5 || n > k + 20) {
        *out++ = digits[0];
        if (k > 1) {
            *out++ = '.';
            std::memcpy(out, digits + 1, k - 1);
            out += k - 1;
        }
        std::sprintf(out, "e%c%d", n - 1 < 0 ? '-' : '+', std::abs(n - 1));
        return;
    }
    if (n <= 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = 0; i < -n; ++i)
            *out++ = '0';
        std::memcpy(out, digits, k);
        out += k;
    } else if (k > n) {
        std::memcpy(out, digits, n);
        out += n;
        *out++ = '.';
        std::memcpy(out, digits + n, k - n);
        out += k - n;
    } else {
        std::memcpy(out, digits, k);
        out += k;
        for (int i = 0; i < n - k; ++i)
            *out++ = '0';
    }
    *out = '\0';
}

int F_JS_ToString(RValue* result, const RValue* value)
{
    char text[256];
    const uint32_t kind = RValue_Kind(*value);
    switch (kind) {
    case KIND_NUMBER:
        JS_NumberToText(value->val, text);
        break;
    case KIND_INT32:
    case KIND_REF:
        std::snprintf(text, sizeof(text), "%d", value->v32);
        break;
    case KIND_INT64:
        std::snprintf(text, sizeof(text), "%" PRId64, value->v64);
        break;
    case KIND_STRING:
        RValue_Copy(result, value);
        return JS_DONE;
    case KIND_UNDEFINED:
        std::strcpy(text, "undefined");
        break;
    case KIND_NULL:
        std::strcpy(text, "null");
        break;
    case KIND_BOOL:
        std::strcpy(text, value->val == 0.0 ? "false" : "true");
        break;
    case KIND_OBJECT: {
        TempValue primitive;
        const int code = F_JS_ToPrimitive(&primitive.v, value, JS_HINT_STRING);
        return code == JS_DONE ? F_JS_ToString(result, &primitive.v) : code;
    }
    default:
        std::strcpy(text, "[[unknown]]");
        break;
    }
    KKSetString(result, text);
    return JS_DONE;
}

bool JS_ToBoolean(const RValue* value)
{
    const uint32_t kind = RValue_Kind(*value);
    switch (kind) {
    case KIND_NUMBER:
        return value->val != 0.0 && !std::isnan(value->val);
    case KIND_INT32:
    case KIND_REF:
        return value->v32 != 0;
    case KIND_INT64:
        return value->v64 != 0;
    case KIND_BOOL:
        return value->val != 0.0;
    case KIND_STRING:
        return value->pRefString != nullptr && value->pRefString->m_pText != nullptr &&
               value->pRefString->m_pText[0] != '\0';
    case KIND_UNDEFINED:
    case KIND_NULL:
        return false;
    case KIND_OBJECT:
        return true;
    default:
        KKError("unhandled type (%d) for JS_ToBoolean", static_cast<int>(kind));
        return false;
    }
}
